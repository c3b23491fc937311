#pragma once
// One point line of a boundary file, as Save writes it: "X,Y" in kilometres (easting first),
// "Y+X" in degrees (latitude first; the "+" only separates). Any decimal number with an
// optional exponent is read, "." whatever the locale, so the scientific form of the largest
// figures ("1.500000E+0040") reads like the rest. No blanks: the program writes none.

#include "gisexport/MapSegments.h"

#include <string_view>

enum class BoundaryUnits { Kilometres, Degrees };

enum class PointLineReading { Kilometres, Degrees, NotAPoint, OutOfRange };

// Reads `line` into `point` (X easting or longitude, Y northing or latitude). OutOfRange for a
// figure a double cannot hold, whether too large or too small; NotAPoint for anything else
// that is not two finite numbers around "," or "+".
PointLineReading ReadPointLine(std::string_view line, MapPoint &point);
