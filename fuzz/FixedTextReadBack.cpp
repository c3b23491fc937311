#include "FixedTextReadBack.h"

#include "calibration/MapCoordinateText.h"
#include "errors/Errors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

std::string FixedTextReadBackFault(std::string_view text, double value, int width, int decimals)
{
    const std::string quoted = "\"" + std::string(text) + "\" (for " + std::to_string(value) + ")";
    const double magnitude = std::fabs(value);
    // From about 1e36 FixedText turns to scientific form with width - 8 significant digits,
    // 2 to 18 of them; below, fixed form rounds at `decimals`. Either way it keeps 18 digits
    // after the leading one of a magnitude scaled below 16, so a figure is exact to 1e-17
    // of that scale (absolute below 16, relative above), and reading back rounds once more to
    // a double.
    const int significant = std::clamp(width - 8, 2, 18);
    const double scientificError = std::pow(10.0, 1 - significant) / 2;
    double read = 0;
    try {
        if (!ReadMapCoordinate(text, read))
            return quoted + " is not a valid co-ordinate";
    } catch (const FloatingPointError &) {
        // Rounded up past the largest double: only a figure that close to it may overflow.
        if (magnitude >= DBL_MAX / (1 + scientificError + 1e-15))
            return {};
        return quoted + " overflows when read back";
    }
    const double allowed = std::pow(10.0, -decimals) / 2 * (1 + 1e-12) + 1e-17 + magnitude * 4e-16
                           + (magnitude >= 1e35 ? magnitude * scientificError : 0) + DBL_TRUE_MIN;
    if (!(std::fabs(read - value) <= allowed))
        return quoted + " reads back as " + std::to_string(read);
    if (read != 0 && std::signbit(read) != std::signbit(value))
        return quoted + " reads back with the other sign";
    return {};
}
