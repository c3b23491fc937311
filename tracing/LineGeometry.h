#pragma once
// What the ink field says of a line at one place: where its centre lies across it, how wide it
// is, which way it runs, and which ways lead on from a point. Positions are in pixel units,
// pixel (x, y) covering x to x + 1 and y to y + 1.

#include "tracing/InkField.h"

#include <QPointF>

#include <optional>
#include <vector>

// The ink a cut across the line meets: the centre of the run of ink nearest the cut's middle,
// as an offset along the cut, and the run's width.
struct LineCut {
    double Offset = 0;
    double Width = 0;
    // Where the run begins and ends along the cut.
    double From = 0;
    double To = 0;
};

// Cuts across the line at `middle` along the unit vector `across`, `reach` pixels each way, and
// returns the run of ink whose centre lies nearest the middle, if it lies within `within`.
std::optional<LineCut> CutAcross(InkField &field, QPointF middle, QPointF across, double reach, double within);

// The direction the ink around `centre` runs in, within `radius` pixels: the main axis of the
// ink there, a unit vector (either way round).
QPointF InkDirection(InkField &field, QPointF centre, double radius);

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
