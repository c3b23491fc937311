#pragma once
// From a traced centre line to the points a press journals: the centre smoothed over its
// neighbours (the scatter of one pixel's worth of jagged edge is no bend), simplified to the
// fewest vertices that stay within the tolerance of it, and put on pixels.

#include <QPoint>
#include <QPointF>

#include <vector>

// The pixel a position lies in (pixel (x, y) covers x to x + 1 and y to y + 1).
QPoint PixelOf(QPointF position);
// The middle of a pixel.
QPointF MiddleOf(QPoint pixel);

// The vertices of `path` after its first point (which is journalled already), in order. The
// last is always the pixel of the path's end; none repeats the pixel before it.
std::vector<QPoint> JournalVertices(const std::vector<QPointF> &path, double tolerance);
