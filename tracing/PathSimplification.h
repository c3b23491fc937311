#pragma once
// From a traced centre line to the points a press journals: the centre smoothed over its
// neighbours (the scatter of one pixel's worth of jagged edge is no bend), simplified to the
// fewest vertices that stay within the tolerance of it, and put on the pixels nearest the line.

#include <QPoint>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

// The pixel a position lies in (pixel (x, y) covers x to x + 1 and y to y + 1).
QPoint PixelOf(QPointF position);
// The middle of a pixel.
QPointF MiddleOf(QPoint pixel);

// The pixel about `vertex` whose middle lies nearest `line` (a polyline through it): the pixel
// holding a point may lie 0.7 pixels off the line, a neighbour's middle less.
QPoint PixelNearest(QPointF vertex, const std::vector<QPointF> &line);

// Measures the centre of the line afresh at a vertex where the line runs straight through it
// along the unit vector `direction`: the centre, or nothing when it cannot tell.
using Recentre = std::function<std::optional<QPointF>(QPointF vertex, QPointF direction)>;

// The vertices of `path` after its first point (which is journalled already), in order. The
// last is always the pixel of the path's end; none repeats the pixel before it. With
// `recentre`, each inner vertex is moved onto the centre it measures, where it can.
std::vector<QPoint> JournalVertices(const std::vector<QPointF> &path, double tolerance, const Recentre &recentre = {});
