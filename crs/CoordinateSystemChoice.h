#pragma once
// What the user answered when asked for the coordinate system of the typed co-ordinates.

#include <optional>
#include <string>

struct CoordinateSystemChoice {
    bool Accepted = false; // false: cancelled, nothing changes
    // The definition chosen, "EPSG:27700" or one the user gave; none: an unknown grid.
    std::optional<std::string> Definition;
};
