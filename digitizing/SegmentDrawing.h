#pragma once
// How digitized points are drawn on the picture, shared by the digitizing commands and by
// recovery, which redraws a journal exactly as the commands drew it.

#include "picture/DrawingSurface.h"

#include <cstdint>

// A pen of width 0 draws one pixel wide, as the narrowest pen does.
int PenWidthFor(std::uint8_t penSize);

// The square of 2P + 1 pixels centred on column x - 1, row y, outlined with the pen and
// filled white; drawn again in yellow by Undo, it covers the red one exactly.
void DrawStartMarker(DrawingSurface &canvas, std::int32_t x, std::int32_t y, std::uint8_t penSize);
