#include "digitizing/SegmentDrawing.h"

#include <algorithm>
#include <limits>

int PenWidthFor(std::uint8_t penSize)
{
    return std::max(1, static_cast<int>(penSize));
}

void DrawStartMarker(DrawingSurface &canvas, std::int32_t x, std::int32_t y, std::uint8_t penSize)
{
    // Held to the int range: a damaged journal's point may lie at its very ends, far off the
    // picture, where the marker shows nothing anyway.
    const auto held = [](std::int64_t value) {
        return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    };
    const std::int64_t p = penSize;
    canvas.Rectangle(held(x - p - 1), held(y - p), held(x + p), held(y + p + 1));
}
