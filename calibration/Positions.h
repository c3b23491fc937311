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

// The figures a calibration derives from its corners and typed positions. Stored as they are
// (in the recovery record and the companion file) for a calibration taken from a picture's own
// georeferencing, which its corners alone do not give back.
struct DerivedFigures {
    std::int32_t WidthSum = 1;
    std::int32_t HeightSum = 1;
    bool Upright = true;
    double dXdY = 0;
    double dYdX = 0;
    double XScale = 0;
    double YScale = 0;
};
