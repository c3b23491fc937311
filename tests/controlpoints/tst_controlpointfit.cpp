// Calibration from control points: every kind recovers a transformation of its own kind from
// exact points on an A0 sheet, residuals and leave-one-out residuals agree with a direct
// computation, outliers are flagged, switched-off points leave the fit, too few are refused.

#include "app/DigitizerState.h"
#include "calibration/CalibrationModel.h"
#include "controlpoints/ControlPointFit.h"
#include "errors/Errors.h"

#include <QTest>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

Q_DECLARE_METATYPE(TransformKind)

namespace {

// An A0 sheet at 600 dpi over 100 x 140 km, rows counted down, north up.
constexpr double SheetWidth = 20000;
constexpr double SheetHeight = 28000;
constexpr double East0 = 500;   // km
constexpr double North0 = 5300; // km, the top edge

using Truth = std::function<MapPosition(double, double)>;

Truth TruthOf(TransformKind kind)
{
    switch (kind) {
    case TransformKind::Similarity:
        return [](double x, double y) {
            const double scale = 0.005, turn = 0.03;
            return MapPosition{East0 + scale * (std::cos(turn) * x + std::sin(turn) * y),
                               North0 + scale * (std::sin(turn) * x - std::cos(turn) * y)};
        };
    case TransformKind::Affine:
        return [](double x, double y) {
            return MapPosition{East0 + 0.005 * x + 0.0003 * y, North0 + 0.0002 * x - 0.0049 * y};
        };
    case TransformKind::Projective:
        return [](double x, double y) {
            const double p = x / SheetWidth, q = y / SheetHeight;
            const double w = 1 + 0.05 * p - 0.03 * q;
            return MapPosition{East0 + (100 * p + 3 * q) / w, North0 + (2 * p - 140 * q) / w};
        };
    case TransformKind::Polynomial2:
        return [](double x, double y) {
            return MapPosition{East0 + 0.005 * x + 0.0003 * y + 2e-9 * x * y - 1e-9 * y * y,
                               North0 + 0.0002 * x - 0.0049 * y + 1.5e-9 * x * x};
        };
    case TransformKind::Polynomial3:
    case TransformKind::ThinPlateSpline: // a smooth bend the spline can only approach
        return [kind](double x, double y) {
            MapPosition p{East0 + 0.005 * x + 0.0003 * y + 2e-9 * x * y + 1e-14 * x * x * x,
                          North0 + 0.0002 * x - 0.0049 * y + 1.5e-9 * x * x - 2e-14 * x * y * y};
            if (kind == TransformKind::ThinPlateSpline) {
                p = {East0 + 0.005 * x + 0.0003 * y, North0 + 0.0002 * x - 0.0049 * y};
                const double bend = 0.2 * std::sin(M_PI * x / SheetWidth) * std::sin(M_PI * y / SheetHeight);
                p.X += bend;
                p.Y -= 0.5 * bend;
            }
            return p;
        };
    }
    return {};
}

// `count` points spread over the sheet (a jittered grid, the same every run), placed on the
// map by `truth`, each moved by up to `noise` km.
std::vector<ControlPoint> PointsOf(const Truth &truth, int columns, int rows, double noise = 0,
                                   unsigned seed = 1)
{
    std::mt19937 random(seed);
    const auto uniform = [&random] { return (random() / 4294967295.0) * 2 - 1; };
    std::vector<ControlPoint> points;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            ControlPoint point;
            point.PixelX = (column + 0.5 + 0.3 * uniform()) * SheetWidth / columns;
            point.PixelY = (row + 0.5 + 0.3 * uniform()) * SheetHeight / rows;
            const MapPosition map = truth(point.PixelX, point.PixelY);
            point.MapX = map.X + noise * uniform();
            point.MapY = map.Y + noise * uniform();
            points.push_back(point);
        }
    return points;
}

double Distance(const MapPosition &a, const MapPosition &b)
{
    return std::hypot(a.X - b.X, a.Y - b.Y);
}

} // namespace

class TestControlPointFit : public QObject {
    Q_OBJECT

private slots:
    void recoversItsOwnKind_data();
    void recoversItsOwnKind();
    void splineFollowsSmoothBend();
    void residualsAsComputedDirectly_data();
    void residualsAsComputedDirectly();
    void outlierAmongTwentyFlagged_data();
    void outlierAmongTwentyFlagged();
    void switchedOffPointLeavesFit();
    void tooFewPointsRefused_data();
    void tooFewPointsRefused();
    void pointsOnOneLineRefused();
    void fourCornersAgreeWithPixelToMap();
    void suggestion_data();
    void suggestion();
};

void TestControlPointFit::recoversItsOwnKind_data()
{
    QTest::addColumn<TransformKind>("kind");
    for (const TransformKind kind : AllTransformKinds)
        if (kind != TransformKind::ThinPlateSpline)
            QTest::newRow(TransformKindName(kind).c_str()) << kind;
    QTest::newRow("thin plate spline through a cubic") << TransformKind::ThinPlateSpline;
}

// Exact points of a transformation of the fitted kind give that transformation back over the
// whole sheet within 1e-6 km (1 mm); the spline, at least at the points themselves.
void TestControlPointFit::recoversItsOwnKind()
{
    QFETCH(TransformKind, kind);
    const TransformKind truthKind =
        kind == TransformKind::ThinPlateSpline ? TransformKind::Polynomial3 : kind;
    const Truth truth = TruthOf(truthKind);
    const std::vector<ControlPoint> points = PointsOf(truth, 6, 5);
    const ControlPointFit fit = FitControlPoints(kind, points);
    QCOMPARE(fit.Transform.Kind(), kind);
    for (const ControlPoint &point : points)
        QVERIFY2(Distance(fit.Transform.Apply(point.PixelX, point.PixelY), {point.MapX, point.MapY}) < 1e-6,
                 "at a control point");
    QVERIFY(fit.RmsMap < 1e-6);
    if (kind == TransformKind::ThinPlateSpline)
        return;
    QVERIFY(fit.LeaveOneOutRms < 1e-6);
    for (double x = 0; x <= SheetWidth; x += SheetWidth / 8)
        for (double y = 0; y <= SheetHeight; y += SheetHeight / 8) {
            const double off = Distance(fit.Transform.Apply(x, y), truth(x, y));
            QVERIFY2(off < 1e-6, qPrintable(QString("%1 km off at %2, %3").arg(off).arg(x).arg(y)));
        }
}

// Through a 10 x 14 grid of points, the spline meets the bend (0.2 km high) at the points and
// stays within 5 m of it between them, where an affine fit is off by up to 0.2 km.
void TestControlPointFit::splineFollowsSmoothBend()
{
    const Truth truth = TruthOf(TransformKind::ThinPlateSpline);
    const std::vector<ControlPoint> points = PointsOf(truth, 10, 14);
    const FittedTransform spline = FitTransform(TransformKind::ThinPlateSpline, points);
    const FittedTransform affine = FitTransform(TransformKind::Affine, points);
    for (const ControlPoint &point : points)
        QVERIFY(Distance(spline.Apply(point.PixelX, point.PixelY), {point.MapX, point.MapY}) < 1e-9);
    double worstSpline = 0, worstAffine = 0;
    for (double x = SheetWidth / 20; x < SheetWidth; x += SheetWidth / 10)
        for (double y = SheetHeight / 28; y < SheetHeight; y += SheetHeight / 14) {
            worstSpline = std::max(worstSpline, Distance(spline.Apply(x, y), truth(x, y)));
            worstAffine = std::max(worstAffine, Distance(affine.Apply(x, y), truth(x, y)));
        }
    QVERIFY2(worstSpline < 0.005, qPrintable(QString::number(worstSpline)));
    QVERIFY2(worstAffine > 0.05, qPrintable(QString::number(worstAffine)));
}

void TestControlPointFit::residualsAsComputedDirectly_data()
{
    QTest::addColumn<TransformKind>("kind");
    for (const TransformKind kind : AllTransformKinds)
        QTest::newRow(TransformKindName(kind).c_str()) << kind;
}

// Noisy points, one switched off: each residual is the fit minus the given position, the RMS
// is over the switched-on points, and each leave-one-out residual is what a fit with that point
// switched off puts at it (the closed forms checked against the refit here).
void TestControlPointFit::residualsAsComputedDirectly()
{
    QFETCH(TransformKind, kind);
    std::vector<ControlPoint> points = PointsOf(TruthOf(TransformKind::Polynomial3), 4, 4, 0.01, 7);
    points[5].Enabled = false;
    const ControlPointFit fit = FitControlPoints(kind, points);
    QCOMPARE(fit.Residuals.size(), points.size());

    const FittedTransform direct = FitTransform(kind, points);
    double sumSquares = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const MapPosition fitted = direct.Apply(points[i].PixelX, points[i].PixelY);
        const PointResidual &residual = fit.Residuals[i];
        QVERIFY(std::abs(residual.MapDX - (fitted.X - points[i].MapX)) < 1e-9);
        QVERIFY(std::abs(residual.MapDY - (fitted.Y - points[i].MapY)) < 1e-9);
        QVERIFY(std::abs(residual.MapLength - std::hypot(residual.MapDX, residual.MapDY)) < 1e-12);
        if (points[i].Enabled)
            sumSquares += residual.MapLength * residual.MapLength;

        std::vector<ControlPoint> without = points;
        without[i].Enabled = false;
        const MapPosition predicted = FitTransform(kind, without).Apply(points[i].PixelX, points[i].PixelY);
        const double leaveOneOut = Distance(predicted, {points[i].MapX, points[i].MapY});
        // Exact for the linear kinds and the spline; first order about the fit for the
        // projective kind, whose misfit here is 0.2 km.
        const double tolerance = kind == TransformKind::Projective ? 1e-3 : 1e-7;
        QVERIFY2(std::abs(residual.LeaveOneOut - leaveOneOut) < tolerance * leaveOneOut + 1e-12,
                 qPrintable(QString("point %1: %2 against %3").arg(i).arg(residual.LeaveOneOut).arg(leaveOneOut)));
    }
    QVERIFY(std::abs(fit.RmsMap - std::sqrt(sumSquares / 15)) < 1e-12);
    // The noise shows: the comparisons above were not of zeros.
    QVERIFY(kind == TransformKind::ThinPlateSpline ? fit.LeaveOneOutRms > 0.001 : fit.RmsMap > 0.001);
    QVERIFY(fit.WorstPoint >= 0 && fit.WorstPoint != 5);
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].Enabled)
            QVERIFY(fit.Residuals[i].LeaveOneOut <= fit.Residuals[fit.WorstPoint].LeaveOneOut);
    QVERIFY(fit.Residuals[fit.WorstPoint].Worst);
}

void TestControlPointFit::outlierAmongTwentyFlagged_data()
{
    QTest::addColumn<TransformKind>("kind");
    QTest::addColumn<int>("wrong");
    QTest::newRow("similarity, inside") << TransformKind::Similarity << 7;
    QTest::newRow("affine, inside") << TransformKind::Affine << 7;
    QTest::newRow("affine, at a corner") << TransformKind::Affine << 0;
    QTest::newRow("projective") << TransformKind::Projective << 13;
    QTest::newRow("second-order polynomial") << TransformKind::Polynomial2 << 13;
}

// 20 points half a pixel apart from a true fit and one clicked 40 pixels off: that one is the
// worst and the only outlier.
void TestControlPointFit::outlierAmongTwentyFlagged()
{
    QFETCH(TransformKind, kind);
    QFETCH(int, wrong);
    const double pixel = 0.005; // km
    std::vector<ControlPoint> points = PointsOf(TruthOf(TransformKind::Similarity), 4, 5, 0.5 * pixel, 3);
    QCOMPARE(points.size(), std::size_t(20));
    points[wrong].MapX += 40 * pixel * 0.6;
    points[wrong].MapY -= 40 * pixel * 0.8;
    const ControlPointFit fit = FitControlPoints(kind, points);
    QCOMPARE(fit.WorstPoint, wrong);
    for (int i = 0; i < 20; ++i)
        QVERIFY2(fit.Residuals[i].Outlier == (i == wrong), qPrintable(QString("point %1").arg(i)));
    // In pixels: about the scale of the sheet, 5 m a pixel, as fitted.
    const PointResidual &worst = fit.Residuals[wrong];
    QVERIFY(std::abs(worst.PixelLength - worst.MapLength / pixel) < 0.02 * worst.PixelLength);
}

// Switching the wrong point off moves the fit back to the truth; the point keeps a residual of
// about its 40 pixels.
void TestControlPointFit::switchedOffPointLeavesFit()
{
    const Truth truth = TruthOf(TransformKind::Affine);
    std::vector<ControlPoint> points = PointsOf(truth, 4, 5);
    points[7].MapX += 0.2;
    const MapPosition before = FitTransform(TransformKind::Affine, points).Apply(10000, 14000);
    points[7].Enabled = false;
    const ControlPointFit fit = FitControlPoints(TransformKind::Affine, points);
    const MapPosition after = fit.Transform.Apply(10000, 14000);
    QVERIFY(Distance(before, truth(10000, 14000)) > 1e-3);
    QVERIFY(Distance(after, truth(10000, 14000)) < 1e-9);
    QVERIFY(std::abs(fit.Residuals[7].MapLength - 0.2) < 1e-9);
    QCOMPARE(fit.Residuals[7].LeaveOneOut, fit.Residuals[7].MapLength);
    QVERIFY(!fit.Residuals[7].Outlier && !fit.Residuals[7].Worst);
    QVERIFY(fit.RmsMap < 1e-9);
}

void TestControlPointFit::tooFewPointsRefused_data()
{
    QTest::addColumn<TransformKind>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("similarity") << TransformKind::Similarity
        << "A similarity transformation needs at least 2 control points; 1 is switched on";
    QTest::newRow("affine") << TransformKind::Affine
        << "An affine transformation needs at least 3 control points; 2 are switched on";
    QTest::newRow("projective") << TransformKind::Projective
        << "A projective transformation needs at least 4 control points; 3 are switched on";
    QTest::newRow("polynomial 2") << TransformKind::Polynomial2
        << "A second-order polynomial transformation needs at least 6 control points; 5 are switched on";
    QTest::newRow("polynomial 3") << TransformKind::Polynomial3
        << "A third-order polynomial transformation needs at least 10 control points; 9 are switched on";
    QTest::newRow("spline") << TransformKind::ThinPlateSpline
        << "A thin plate spline transformation needs at least 3 control points; 2 are switched on";
}

// One point short, with two more switched off that do not count.
void TestControlPointFit::tooFewPointsRefused()
{
    QFETCH(TransformKind, kind);
    QFETCH(QString, message);
    std::vector<ControlPoint> points = PointsOf(TruthOf(TransformKind::Affine), MinimumPoints(kind) + 1, 1);
    points[0].Enabled = false;
    points[1].Enabled = false;
    try {
        FitControlPoints(kind, points);
        QFAIL("fitted");
    } catch (const DigitizerError &error) {
        QCOMPARE(QString(error.what()), message);
    }
    points[0].Enabled = true;
    QCOMPARE(FitControlPoints(kind, points).Transform.Kind(), kind);
}

void TestControlPointFit::pointsOnOneLineRefused()
{
    std::vector<ControlPoint> points;
    for (int i = 0; i < 12; ++i)
        points.push_back({1000.0 * i, 500.0 * i, East0 + i, North0 - i, true});
    for (const TransformKind kind : AllTransformKinds) {
        if (kind == TransformKind::Similarity)
            continue; // a line determines a similarity
        QVERIFY_THROWS_EXCEPTION(DigitizerError, FitTransform(kind, points));
    }
    std::vector<ControlPoint> onePlace(3, ControlPoint{100, 100, East0, North0, true});
    QVERIFY_THROWS_EXCEPTION(DigitizerError, FitTransform(TransformKind::Similarity, onePlace));
}

// The calibration of four clicked corners is affine; an affine fit to those corners, placed
// where PixelToMap places them, agrees with PixelToMap over the whole picture.
void TestControlPointFit::fourCornersAgreeWithPixelToMap()
{
    constexpr std::int32_t height = 1000;
    DigitizerState state;
    state.SWPixel = {100, 100}; // upright form
    state.NEPixel = {900, 900};
    state.NWPixel = {98, 898};
    state.SEPixel = {902, 102};
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.MapSW = {200, 300};
    state.MapNE = {216, 316};
    state.Calibrating = true;
    QCOMPARE(ComputeCalibration(state), CalibrationOutcome::Accepted);

    std::vector<ControlPoint> corners;
    for (const PixelPosition &corner : {state.SWPixel, state.NEPixel, state.NWPixel, state.SEPixel}) {
        ControlPoint point;
        point.PixelX = corner.X;
        point.PixelY = height - corner.Y;
        PixelToMap(state, height, corner.X, height - corner.Y, point.MapX, point.MapY);
        corners.push_back(point);
    }
    QVERIFY(std::abs(corners[0].MapX - 200) < 1e-9 && std::abs(corners[0].MapY - 300) < 1e-9);
    const FittedTransform affine = FitTransform(TransformKind::Affine, corners);
    for (std::int32_t x = 0; x <= 1000; x += 50)
        for (std::int32_t y = 0; y <= height; y += 50) {
            double mapX = 0, mapY = 0;
            PixelToMap(state, height, x, y, mapX, mapY);
            const MapPosition fitted = affine.Apply(x, y);
            QVERIFY2(std::abs(fitted.X - mapX) < 1e-9 && std::abs(fitted.Y - mapY) < 1e-9,
                     qPrintable(QString("at %1, %2").arg(x).arg(y)));
        }
}

void TestControlPointFit::suggestion_data()
{
    QTest::addColumn<TransformKind>("truth");
    QTest::addColumn<double>("noise");
    QTest::addColumn<TransformKind>("suggested");
    QTest::newRow("similarity") << TransformKind::Similarity << 0.0 << TransformKind::Similarity;
    QTest::newRow("affine") << TransformKind::Affine << 0.0 << TransformKind::Affine;
    QTest::newRow("projective") << TransformKind::Projective << 0.0 << TransformKind::Projective;
    QTest::newRow("polynomial 2") << TransformKind::Polynomial2 << 0.0 << TransformKind::Polynomial2;
    QTest::newRow("polynomial 3") << TransformKind::Polynomial3 << 0.0 << TransformKind::Polynomial3;
    // Noise of a pixel hides no bend of 1 km: the affine fit stays out.
    QTest::newRow("polynomial 2, noisy") << TransformKind::Polynomial2 << 0.005 << TransformKind::Polynomial2;
    // Half a pixel of noise about a similarity: the higher orders only fit the noise.
    QTest::newRow("similarity, noisy") << TransformKind::Similarity << 0.0025 << TransformKind::Similarity;
}

void TestControlPointFit::suggestion()
{
    QFETCH(TransformKind, truth);
    QFETCH(double, noise);
    QFETCH(TransformKind, suggested);
    const std::optional<TransformKind> kind = SuggestTransformKind(PointsOf(TruthOf(truth), 5, 6, noise, 11));
    QVERIFY(kind.has_value());
    QCOMPARE(TransformKindName(*kind), TransformKindName(suggested));
}

QTEST_GUILESS_MAIN(TestControlPointFit)
#include "tst_controlpointfit.moc"
