#pragma once
// What the ink field says of a line at one place: where its centre lies across it, how wide it
// is, which way it runs, and which ways lead on from a point. Positions are in pixel units,
// pixel (x, y) covering x to x + 1 and y to y + 1.

#include "tracing/InkField.h"

#include <QPointF>

#include <optional>
#include <utility>
#include <vector>

// The ink a cut across the line meets: the centre of the run of ink nearest the cut's middle,
// as an offset along the cut, and the run's width.
struct LineCut {
    double Offset = 0;
    double Width = 0;
    // The run reaches an end of the cut: ink wider than the cut can tell.
    bool TouchesEnd = false;
};

// Cuts across the line at `middle` along the unit vector `across`, `reach` pixels each way, and
// returns the run of ink whose centre lies nearest the middle, if it lies within `within`.
// With `strip`, each sample across is the mean over a strip `strip` pixels each way along the
// line. With `expected`, the width of the line looked for, the centre of a run wider than that
// is the centre of its core, the stretch of that width holding most ink.
std::optional<LineCut> CutAcross(InkField &field, QPointF middle, QPointF across, double reach, double within,
                                 double strip = 0, double expected = 0);

// The direction of the line through `centre`: the way the ink lies along for `length` pixels
// either side, a unit vector (either way round).
QPointF LineDirection(InkField &field, QPointF centre, double length);

// The mean of `points` and the direction they spread along most, a unit vector.
std::pair<QPointF, QPointF> PrincipalAxis(const std::vector<QPointF> &points);

// A way on from a point: its direction and how much of the ray that way is ink (0 to 1).
struct WayOn {
    QPointF Direction;
    double Strength = 0;
};

// The ways on from `from` within `spread` radians of `heading` (a unit vector): the directions
// in which rays of `length` pixels run most through ink, strongest first.
std::vector<WayOn> WaysOn(InkField &field, QPointF from, QPointF heading, double spread, double length);

QPointF Rotated(QPointF vector, double radians);
QPointF Unit(QPointF vector);
double Dot(QPointF a, QPointF b);
double Length(QPointF vector);
// The angle from `a` to `b`, both unit vectors, from -pi to pi.
double AngleBetween(QPointF a, QPointF b);
