#include "digitizing/SnapRadius.h"

#include <algorithm>

namespace {

constexpr int ScreenReach = 8;
constexpr int Fewest = 3;
constexpr int Most = 64;

} // namespace

int SnapRadius(const Zoom &zoom)
{
    // ScreenReach * image pixels per screen pixel, rounded to the nearest whole pixel.
    const int in = zoom.ScreenPixelsPerImagePixel();
    const int out = zoom.ImagePixelsPerScreenPixel();
    return std::clamp((ScreenReach * out + in / 2) / in, Fewest, Most);
}
