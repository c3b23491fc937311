/*
 * Fits a transform to the enabled control points and measures how well each point agrees with it:
 * its residual under the fit with every point, and its leave-one-out distance, which is its
 * residual when the fit is made without it. EnabledColumns turns the points into parallel columns
 * that carry each row's index in the caller's vector, and every result is written back through
 * that index, so switched-off points keep their place. The spline gets its leave-one-out distances
 * from a thin-plate system and the least-squares kinds from a hat matrix. Outliers are then
 * flagged one at a time, and SuggestTransformKind compares the kinds by their leave-one-out RMS.
 */
#include "controlpoints/ControlPointFit.h"

#include "controlpoints/ThinPlateSystem.h"
#include "errors/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Marks a value that cannot be measured, such as a leave-one-out distance with too few points.
constexpr double NotAvailable = std::numeric_limits<double>::quiet_NaN();

struct PositionColumns {
    std::vector<double> PixelX, PixelY, MapX, MapY;
    std::vector<int> Index; // of each row in the caller's points

    void Add(const ControlPoint &point, int index)
    {
        PixelX.push_back(point.PixelX);
        PixelY.push_back(point.PixelY);
        MapX.push_back(point.MapX);
        MapY.push_back(point.MapY);
        Index.push_back(index);
    }
    int Count() const { return static_cast<int>(Index.size()); }
};

// A row equal to `skipped` is left out as though switched off; -1 skips none.
PositionColumns EnabledColumns(const std::vector<ControlPoint> &points, int skipped = -1)
{
    PositionColumns columns;
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (points[i].Enabled && i != skipped)
            columns.Add(points[i], i);
    return columns;
}

// The RMS distance of the map positions from their centre: points (0,0) and (2,0) have centre
// (1,0) and spread 1. No points gives 0. Used to scale small tolerances.
double MapSpread(const PositionColumns &columns)
{
    if (columns.Count() == 0)
        return 0;
    double sumX = 0, sumY = 0;
    for (int i = 0; i < columns.Count(); ++i) {
        sumX += columns.MapX[i];
        sumY += columns.MapY[i];
    }
    const double centreX = sumX / columns.Count(), centreY = sumY / columns.Count();
    double sumSquares = 0;
    for (int i = 0; i < columns.Count(); ++i)
        sumSquares += std::pow(columns.MapX[i] - centreX, 2) + std::pow(columns.MapY[i] - centreY, 2);
    return std::sqrt(sumSquares / columns.Count());
}

// The spline's leave-one-out distances, one per row of `columns`.
std::vector<double> SplineLeaveOneOut(const PositionColumns &columns)
{
    const int count = columns.Count();
    std::vector<double> distances(count, NotAvailable);
    // With no more points than the kind's minimum, leaving one out leaves too few to fit, so every
    // distance stays NaN.
    if (count <= MinimumPoints(TransformKind::ThinPlateSpline))
        return distances;
    // The same normalisation as the fit; a spline with its affine part does not depend on it.
    double sumX = 0, sumY = 0;
    for (int i = 0; i < count; ++i) {
        sumX += columns.PixelX[i];
        sumY += columns.PixelY[i];
    }
    const double centreX = sumX / count, centreY = sumY / count;
    double sumSquares = 0;
    for (int i = 0; i < count; ++i)
        sumSquares += std::pow(columns.PixelX[i] - centreX, 2) + std::pow(columns.PixelY[i] - centreY, 2);
    const double spread = std::sqrt(sumSquares / count);
    // The pixels are centred and divided by their RMS radius, while the map values go in
    // unchanged.
    Eigen::VectorXd u(count), v(count), x(count), y(count);
    for (int i = 0; i < count; ++i) {
        u[i] = (columns.PixelX[i] - centreX) / spread;
        v[i] = (columns.PixelY[i] - centreY) / spread;
        x[i] = columns.MapX[i];
        y[i] = columns.MapY[i];
    }
    const ThinPlateSystem system(u, v);
    // A system the points do not determine leaves every distance NaN.
    if (!system.Determined())
        return distances;
    const Eigen::VectorXd errorsX = system.LeaveOneOutErrors(x);
    const Eigen::VectorXd errorsY = system.LeaveOneOutErrors(y);
    // Each point's distance joins its X and Y errors.
    for (int i = 0; i < count; ++i)
        distances[i] = std::hypot(errorsX[i], errorsY[i]);
    return distances;
}

// The least-squares kinds' leave-one-out distances without refitting: with H the hat matrix of
// the parameters' Jacobian J (H = J (JᵀJ)⁻¹ Jᵀ, from J's QR) and H_ii its 2 x 2 block of point
// i, the residual of the fit without point i is (I - H_ii)⁻¹ r_i. Exact for the linear kinds;
// for the projective kind, to first order about the fit with every point.
std::vector<double> HatLeaveOneOut(TransformKind kind, const FittedTransform &fit,
                                   const PositionColumns &columns)
{
    const int count = columns.Count();
    std::vector<double> distances(count, NotAvailable);
    if (count <= MinimumPoints(kind))
        return distances;
    const Eigen::MatrixXd jacobian = fit.ParameterJacobian(columns.PixelX, columns.PixelY);
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(jacobian);
    // Pivots smaller than this count as zero, so a nearly dependent Jacobian gets a lower rank.
    qr.setThreshold(1e-10);
    const auto rank = qr.rank();
    // The first rank columns of Q span J's column space, so H = Q Qᵀ.
    const Eigen::MatrixXd q = qr.householderQ() * Eigen::MatrixXd::Identity(2 * count, rank);
    for (int i = 0; i < count; ++i) {
        // Rows 2i and 2i+1 are point i's x and y equations, so rows·rowsᵀ is H_ii and kept is I -
        // H_ii.
        const Eigen::Matrix<double, 2, Eigen::Dynamic> rows = q.middleRows(2 * i, 2);
        const Eigen::Matrix2d kept = Eigen::Matrix2d::Identity() - rows * rows.transpose();
        const MapPosition fitted = fit.Apply(columns.PixelX[i], columns.PixelY[i]);
        const Eigen::Vector2d residual(fitted.X - columns.MapX[i], fitted.Y - columns.MapY[i]);
        // Near zero: the others do not determine the kind without this point.
        if (std::abs(kept.determinant()) > 1e-10)
            distances[i] = kept.partialPivLu().solve(residual).norm();
    }
    return distances;
}

double Median(std::vector<double> values)
{
    // The values are taken by copy, so reordering them leaves the caller's vector alone.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    // For an even count, nth_element leaves the lower half before middle, so its largest value is
    // the other middle one: {4,1,3,2} gives 3 and 2, so 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}


std::vector<double> LeaveOneOutOf(TransformKind kind, const FittedTransform &fit,
                                  const PositionColumns &columns)
{
    return kind == TransformKind::ThinPlateSpline ? SplineLeaveOneOut(columns)
                                                  : HatLeaveOneOut(kind, fit, columns);
}

// A wrong point also pulls the fits that leave out its neighbours, so their leave-one-out
// residuals grow too: outliers are taken one at a time, the worst first, and the rest measured
// again without it.
void FlagOutliers(TransformKind kind, const std::vector<ControlPoint> &points,
                  const PositionColumns &columns, std::vector<double> leaveOneOut,
                  ControlPointFit &result)
{
    // A tolerance of 1e-9 of the map spread, so a near-exact fit with tiny residuals flags
    // nothing.
    const double floor = 1e-9 * MapSpread(columns);
    std::vector<ControlPoint> kept = points;
    PositionColumns remaining = columns;
    int flagged = 0;
    while (true) {
        std::vector<double> available;
        int worstRow = -1;
        for (int row = 0; row < remaining.Count(); ++row)
            if (!std::isnan(leaveOneOut[row])) {
                available.push_back(leaveOneOut[row]);
                if (worstRow < 0 || leaveOneOut[row] > leaveOneOut[worstRow])
                    worstRow = row;
            }
        // Stops unless at least five distances are measured and the worst exceeds both three times
        // their median and the floor. With a median of 0.5, a worst of 2.0 is flagged because it
        // exceeds 1.5.
        if (available.size() < 5 || !(leaveOneOut[worstRow] > std::max(3 * Median(available), floor)))
            return;
        // The row's index leads back to the caller's point, which is where the flag goes.
        const int index = remaining.Index[worstRow];
        result.Residuals[index].Outlier = true;
        // The point is switched off only in this copy, so remaining is rebuilt without it and the
        // caller's points are left unchanged.
        kept[index].Enabled = false;
        remaining = EnabledColumns(kept);
        // At most a quarter of the starting rows plus one are flagged: with 20 points, the sixth
        // flag ends the loop.
        if (++flagged > columns.Count() / 4)
            return;
        try {
            const FittedTransform fit = FitPositions(kind, remaining.PixelX, remaining.PixelY,
                                                     remaining.MapX, remaining.MapY);
            // The distances are measured afresh from a fit without the flagged points.
            leaveOneOut = LeaveOneOutOf(kind, fit, remaining);
        } catch (const DigitizerError &) {
            return; // the rest no longer determine the kind
        }
    }
}

} // namespace

FittedTransform FitTransform(TransformKind kind, const std::vector<ControlPoint> &points)
{
    // Only enabled points are fitted. Their residuals are not computed.
    const PositionColumns columns = EnabledColumns(points);
    return FitPositions(kind, columns.PixelX, columns.PixelY, columns.MapX, columns.MapY);
}

ControlPointFit FitControlPoints(TransformKind kind, const std::vector<ControlPoint> &points)
{
    const PositionColumns columns = EnabledColumns(points);
    ControlPointFit result{FitPositions(kind, columns.PixelX, columns.PixelY, columns.MapX, columns.MapY),
                           {}, 0, 0, 0, -1};

    result.Residuals.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const ControlPoint &point = points[i];
        PointResidual &residual = result.Residuals[i];
        const MapPosition fitted = result.Transform.Apply(point.PixelX, point.PixelY);
        residual.MapDX = fitted.X - point.MapX;
        residual.MapDY = fitted.Y - point.MapY;
        residual.MapLength = std::hypot(residual.MapDX, residual.MapDY);
        const double scale = result.Transform.LocalScale(point.PixelX, point.PixelY);
        // The map residual is converted to pixels: 2 map units at 0.5 units a pixel gives 4. A
        // non-positive scale gives NaN.
        residual.PixelLength = scale > 0 ? residual.MapLength / scale : NotAvailable;
        // Kept only for switched-off points. The loop below overwrites every enabled point's
        // value.
        residual.LeaveOneOut = residual.MapLength; // switched off: left out already
    }

    const std::vector<double> leaveOneOut = LeaveOneOutOf(kind, result.Transform, columns);
    std::vector<double> available;
    double sumMapSquares = 0, sumPixelSquares = 0, sumLeaveOneOutSquares = 0;
    // The RMS values cover enabled points only. A NaN PixelLength makes RmsPixels NaN.
    for (int row = 0; row < columns.Count(); ++row) {
        PointResidual &residual = result.Residuals[columns.Index[row]];
        residual.LeaveOneOut = leaveOneOut[row];
        sumMapSquares += residual.MapLength * residual.MapLength;
        sumPixelSquares += residual.PixelLength * residual.PixelLength;
        if (!std::isnan(leaveOneOut[row])) {
            available.push_back(leaveOneOut[row]);
            sumLeaveOneOutSquares += leaveOneOut[row] * leaveOneOut[row];
            if (result.WorstPoint < 0 ||
                leaveOneOut[row] > result.Residuals[result.WorstPoint].LeaveOneOut)
                result.WorstPoint = columns.Index[row];
        }
    }
    result.RmsMap = std::sqrt(sumMapSquares / columns.Count());
    result.RmsPixels = std::sqrt(sumPixelSquares / columns.Count());
    // Averaged over the measured distances only; NaN when none is measured.
    result.LeaveOneOutRms =
        available.empty() ? NotAvailable : std::sqrt(sumLeaveOneOutSquares / available.size());
    if (result.WorstPoint >= 0)
        result.Residuals[result.WorstPoint].Worst = true;

    // Runs after the statistics, so the outlier flags do not change the RMS values.
    FlagOutliers(kind, points, columns, leaveOneOut, result);
    return result;
}

std::optional<TransformKind> SuggestTransformKind(const std::vector<ControlPoint> &points)
{
    const PositionColumns columns = EnabledColumns(points);
    std::vector<std::pair<TransformKind, double>> candidates;
    for (const TransformKind kind : AllTransformKinds) {
        // A kind with no point to spare cannot be judged by leave-one-out, so it is skipped.
        if (columns.Count() <= MinimumPoints(kind))
            continue;
        try {
            const double rms = FitControlPoints(kind, points).LeaveOneOutRms;
            if (!std::isnan(rms))
                candidates.emplace_back(kind, rms);
        } catch (const DigitizerError &) {
            // Not determined by these points: not offered.
        }
    }
    if (candidates.empty())
        return std::nullopt;
    double best = candidates.front().second;
    for (const auto &candidate : candidates)
        best = std::min(best, candidate.second);
    // Any kind within 10% of the best RMS, or within a tiny tolerance of it, is good enough. The
    // first such kind in AllTransformKinds order wins: with a best of 1.0, an earlier kind at 1.05
    // is chosen.
    const double enough = std::max(1.1 * best, best + 1e-9 * MapSpread(columns));
    for (const auto &candidate : candidates)
        if (candidate.second <= enough)
            return candidate.first;
    return std::nullopt;
}
