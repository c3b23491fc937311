#pragma once
// From a traced centre line to the points a press journals: the centre smoothed over its
// neighbours (the scatter of one pixel's worth of jagged edge is no bend), simplified to the
// fewest vertices that stay within the tolerance of it, and put on the pixels nearest the line.

#include <QPoint>
#include <QPointF>

#include <optional>
#include <vector>

// The pixel a position lies in (pixel (x, y) covers x to x + 1 and y to y + 1).
QPoint PixelOf(QPointF position);
// The middle of a pixel.
QPointF MiddleOf(QPoint pixel);

// The pixel about `vertex` whose middle lies nearest `line` (a polyline through it): the pixel
// holding a point may lie 0.7 pixels off the line, a neighbour's middle less.
QPoint PixelNearest(QPointF vertex, const std::vector<QPointF> &line);

// The vertices of `path` after its first point (which is journalled already), in order. The
// last is always the pixel of the path's end; none repeats the pixel before it. Each inner
// vertex lies on the curve fitted through the path `span` pixels either side of it, where the
// path runs smoothly there.
std::vector<QPoint> JournalVertices(const std::vector<QPointF> &path, double tolerance, double span);
