#pragma once
// The drawing over a picture reduced for a zoomed-out level. A mean would fade a one-pixel red
// line to pink and then to nothing, so a level pixel instead takes the colour of a drawn pixel
// of its square (the last one in row order) and stays transparent where nothing is drawn.

#include <QRect>
#include <QRgb>

#include <cstddef>

class Overlay;

// The drawing at level `level` (0..6, reduced by 2^level) over `area` (level co-ordinates) into
// `out`, `stride` pixels a row: the overlay tile's own (premultiplied) value, or 0. Only the
// tiles where something is drawn are read. Raises std::out_of_range for another level.
void ReduceOverlay(const Overlay &overlay, int level, const QRect &area, QRgb *out,
                   std::ptrdiff_t stride);
