#pragma once
// The positions calibration relates: image pixels and map co-ordinates, as the shared state and
// the recovery record hold them.

#include <cstdint>

struct PixelPosition {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const PixelPosition &, const PixelPosition &) = default;
};

struct MapPosition {
    double X = 0;
    double Y = 0;
};

struct MapSWPosition {
    double E0 = 0;
    double N0 = 0;
};

struct MapNEPosition {
    double E1 = 0;
    double N1 = 0;
};
