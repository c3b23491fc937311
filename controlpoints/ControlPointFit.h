#pragma once
// A calibration from many control points: the fit of one kind of transformation to the
// switched-on points, every point's residual, the leave-one-out residuals that say how well the
// fit predicts a point it was not given, and which points look wrong.

#include "controlpoints/ControlPoint.h"
#include "controlpoints/FittedTransform.h"
#include "controlpoints/TransformKind.h"

#include <optional>
#include <vector>

struct PointResidual {
    // The fitted position minus the given one, in map units.
    double MapDX = 0;
    double MapDY = 0;
    double MapLength = 0;
    // MapLength over the fit's local scale at the point (map units per pixel).
    double PixelLength = 0;
    // How far the fit without this point puts it from its given position, in map units. A
    // switched-off point is left out already: its MapLength. NaN where the other switched-on
    // points are too few for the kind, or do not determine it.
    double LeaveOneOut = 0;
    bool Worst = false;   // the switched-on point with the largest LeaveOneOut
    bool Outlier = false; // see FitControlPoints
};

struct ControlPointFit {
    FittedTransform Transform;
    std::vector<PointResidual> Residuals; // one per point, in the points' order
    // Root mean squares over the switched-on points.
    double RmsMap = 0;
    double RmsPixels = 0;
    double LeaveOneOutRms = 0; // over the switched-on points that have one; NaN when none has
    int WorstPoint = -1;       // index of the Worst point, -1 when no point has a LeaveOneOut
};

// Fits `kind` to the switched-on points and measures every point against it. Raises
// DigitizerError when the switched-on points are fewer than the kind needs ("A projective
// transformation needs at least 4 control points; 3 are switched on") or do not determine it.
//
// Leave-one-out, without refitting n times: the least-squares kinds' from the hat matrix of the
// fit (exact for the linear kinds, to first order about the fit for the projective kind), the
// spline's from its system's inverse (ThinPlateSystem), both in one go.
// Outliers, one at a time: the switched-on point with the largest leave-one-out residual is an
// outlier when that exceeds three times the median of them (and one part in 10^9 of the points'
// spread on the map, so that rounding in an exact fit flags nothing); it is then set aside and
// the leave-one-out residuals of the others taken again without it, until the largest is not
// an outlier, fewer than 5 points have one, or a quarter of the points are flagged. The LeaveOneOut values reported are those of the
// first round, with every switched-on point in.
ControlPointFit FitControlPoints(TransformKind kind, const std::vector<ControlPoint> &points);

// The fit of the switched-on points only, without residuals.
FittedTransform FitTransform(TransformKind kind, const std::vector<ControlPoint> &points);

// The kind to offer: among the kinds whose leave-one-out RMS can be had (at least one point more
// than the kind's minimum), the lowest-order one (in the order of TransformKind) whose
// leave-one-out RMS is within 10% of the best one's (or within one part in 10^9 of the points'
// spread on the map, for exact points). Empty when no kind qualifies.
std::optional<TransformKind> SuggestTransformKind(const std::vector<ControlPoint> &points);
