// The calibration arithmetic: derived quantities, acceptance, refusal and PixelToMap.

#include "app/DigitizerState.h"
#include "calibration/CalibrationModel.h"
#include "errors/Errors.h"

#include <QPoint>
#include <QString>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Copies the x and y of a QPoint into a PixelPosition as they are. No row is flipped here, so
// callers pass positions already in upright form.
PixelPosition Pixel(const QPoint &point)
{
    return {point.x(), point.y()};
}

// A state with all four corners captured (upright form) and the typed co-ordinates set.
// The scales hold marker values so a test can see whether they were overwritten.
void CaptureCorners(DigitizerState &state, const QPoint &sw, const QPoint &ne, const QPoint &nw,
                    const QPoint &se, double e0, double n0, double e1, double n1)
{
    state.SWPixel = Pixel(sw);
    state.NEPixel = Pixel(ne);
    state.NWPixel = Pixel(nw);
    state.SEPixel = Pixel(se);
    // All four set flags are raised, so ComputeCalibration sees a complete capture.
    // incompleteCornersComputeNothing then lowers one flag by hand.
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.MapSW = {e0, n0};
    state.MapNE = {e1, n1};
    // Calibrating is raised, as during the interactive procedure. refusedCalibrationKeepsScales
    // checks that a Poor verdict clears it, and incompleteCornersComputeNothing checks that it
    // stays set.
    state.Calibrating = true;
    // acceptanceOfLeaningEdges, refusedCalibrationKeepsScales and incompleteCornersComputeNothing
    // compare against exactly 123.25 and -7.5. Changing either value here means changing those
    // comparisons too.
    state.XScale = 123.25;
    state.YScale = -7.5;
}

// The calibrations of the worked examples, all on a 1000-pixel-high image.
constexpr std::int32_t ExampleHeight = 1000;

// Sets up one of three named calibrations used by the PixelToMap tests. An unknown name, or a
// calibration that is not Accepted, stops the whole run through qFatal, because every expected
// point depends on it.
void Calibrate(DigitizerState &state, const QString &name)
{
    // The corners repeat those of the worked example, half turn and turned exact rectangle rows of
    // acceptedCalibrationFigures_data, where their derived figures are checked.
    if (name == "worked example")
        CaptureCorners(state, {100, 100}, {900, 900}, {98, 898}, {902, 102}, 200, 300, 216, 316);
    else if (name == "half turn")
        CaptureCorners(state, {900, 900}, {100, 100}, {900, 100}, {100, 900}, 200, 300, 216, 316);
    else if (name == "turned rectangle")
        CaptureCorners(state, {400, 100}, {500, 800}, {100, 500}, {800, 400}, 200, 300, 216, 316);
    else
        qFatal("unknown calibration %s", qPrintable(name));
    if (ComputeCalibration(state) != CalibrationOutcome::Accepted)
        qFatal("the %s calibration was not accepted", qPrintable(name));
}

// Fixed six-decimal text, so examples compare as strings. Results that differ only beyond the
// sixth decimal compare equal.
QString SixDecimals(double x, double y)
{
    return QString("(%1, %2)").arg(x, 0, 'f', 6).arg(y, 0, 'f', 6);
}

// The tolerance is inclusive, so a tolerance of 0.0, used by several rows, demands exact equality.
bool Near(double actual, double expected, double tolerance)
{
    return std::fabs(actual - expected) <= tolerance;
}

// The columns come in the order sw, ne, nw, se, matching the parameter order of CaptureCorners.
// Rows must give their points in this same order.
void AddCornerColumns()
{
    QTest::addColumn<QPoint>("sw");
    QTest::addColumn<QPoint>("ne");
    QTest::addColumn<QPoint>("nw");
    QTest::addColumn<QPoint>("se");
    QTest::addColumn<double>("e0");
    QTest::addColumn<double>("n0");
    QTest::addColumn<double>("e1");
    QTest::addColumn<double>("n1");
}

} // namespace

// Every slot builds its own DigitizerState, so no figures carry over between slots or data rows.
class TestCalibrationModel : public QObject {
    Q_OBJECT

private slots:
    void acceptedCalibrationFigures_data();
    void acceptedCalibrationFigures();
    void acceptanceOfLeaningEdges_data();
    void acceptanceOfLeaningEdges();
    void refusedCalibrationKeepsScales_data();
    void refusedCalibrationKeepsScales();
    void incompleteCornersComputeNothing_data();
    void incompleteCornersComputeNothing();
    void pixelToMapExamples_data();
    void pixelToMapExamples();
    void cornersRoundTrip_data();
    void cornersRoundTrip();
    void pixelToMapRoundsWhereStored_data();
    void pixelToMapRoundsWhereStored();
    void pixelToMapReadsHeightAtCall();
    void pixelToMapRaisesFloatingPointFaults_data();
    void pixelToMapRaisesFloatingPointFaults();
};

void TestCalibrationModel::acceptedCalibrationFigures_data()
{
    AddCornerColumns();
    QTest::addColumn<int>("widthSum");
    QTest::addColumn<int>("heightSum");
    QTest::addColumn<bool>("upright");
    QTest::addColumn<double>("dXdY");
    QTest::addColumn<double>("dYdX");
    QTest::addColumn<double>("slopeTolerance");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("yScale");
    // In the worked example row the sums and slopes follow from the corners. Width sum (900 − 98)
    // + (902 − 100) = 1604. Height sum (898 − 100) + (900 − 102) = 1596. dXdY is (98 − 100 + 900 −
    // 902) / 1596 = −4/1596, and dYdX is (102 − 100 + 900 − 898) / 1604 = 4/1604.
    QTest::addColumn<double>("scaleTolerance");

    // Tolerances are half a unit in the last digit shown for the figure.
    QTest::newRow("worked example")
        << QPoint(100, 100) << QPoint(900, 900) << QPoint(98, 898) << QPoint(902, 102)
        << 200.0 << 300.0 << 216.0 << 316.0
        << 1604 << 1596 << true << -0.002506265664 << 0.002493765586 << 5e-13
        << 0.0199499999984 << 0.0200499999984 << 5e-14;
    // Every corner lies opposite its upright place, so both sums come out at (100 − 900) + (100 −
    // 900) = −1600. The expected Upright is false, and both slopes are exactly zero.
    QTest::newRow("half turn")
        << QPoint(900, 900) << QPoint(100, 100) << QPoint(900, 100) << QPoint(100, 900)
        << 200.0 << 300.0 << 216.0 << 316.0
        << -1600 << -1600 << false << 0.0 << 0.0 << 0.0 << 0.02 << 0.02 << 1e-17;
    // Width sum (500 − 100) + (800 − 400) = 800, and the height sum is also 800. dXdY is (100 −
    // 400 + 500 − 800) / 800 = −0.75, and dYdX is (400 − 100 + 800 − 500) / 800 = 0.75.
    QTest::newRow("turned exact rectangle")
        << QPoint(400, 100) << QPoint(500, 800) << QPoint(100, 500) << QPoint(800, 400)
        << 200.0 << 300.0 << 216.0 << 316.0
        << 800 << 800 << true << -0.75 << 0.75 << 0.0 << 0.0256 << 0.0256 << 1e-17;
    // Square to the image: the sums 800 and 600 are twice the edge lengths 400 and 300, and both
    // slopes are zero.
    QTest::newRow("square to the image")
        << QPoint(50, 60) << QPoint(450, 360) << QPoint(50, 360) << QPoint(450, 60)
        << 10.0 << 20.0 << 30.0 << 35.0
        << 800 << 600 << true << 0.0 << 0.0 << 0.0 << 0.05 << 0.05 << 1e-17;
    // The height edges are 105 − 100 = 5 and 95 − 100 = −5. They cancel to zero, yet the expected
    // sum is 1. dYdX is (100 − 100 + 95 − 105) / 800 = −0.0125.
    QTest::newRow("height sums cancel to 1")
        << QPoint(100, 100) << QPoint(500, 95) << QPoint(100, 105) << QPoint(500, 100)
        << 0.0 << 0.0 << 40.0 << 10.0
        << 800 << 1 << true << 0.0 << -0.0125 << 0.0 << 0.1 << 1.999843768308163 << 1e-15;
    // The width edges 95 − 100 and 105 − 100 cancel in the same way, the expected width sum is 1,
    // and dXdY is (100 − 100 + 95 − 105) / 800 = −0.0125.
    QTest::newRow("width sums cancel to 1")
        << QPoint(100, 100) << QPoint(95, 500) << QPoint(100, 500) << QPoint(105, 100)
        << 0.0 << 0.0 << 40.0 << 10.0
        << 1 << 800 << true << -0.0125 << 0.0 << 0.0 << 7.999375073232652 << 0.025 << 1e-15;
    // Typed co-ordinates that decrease from SW to NE are still accepted. The sign carries into
    // both scales instead of causing a refusal.
    QTest::newRow("E1 below E0 gives a negative scale")
        << QPoint(100, 100) << QPoint(500, 500) << QPoint(100, 500) << QPoint(500, 100)
        << 216.0 << 316.0 << 200.0 << 300.0
        << 800 << 800 << true << 0.0 << 0.0 << 0.0 << -0.04 << -0.04 << 1e-17;
    // Exact to the last bit: the X scale worked out in double precision, or from the
    // quotient and cosine rounded to double before their product, ends one unit off.
    QTest::newRow("scales in extended precision")
        << QPoint(100, 100) << QPoint(665, 467) << QPoint(103, 464) << QPoint(661, 102)
        << 855.4729603498783 << 0.0 << 875.4729603498783 << 10.0
        << 1123 << 729 << true << 0.009602194787379973 << 0.004452359750667854 << 0.0
        << 0.03564875392634405 << 0.027471322175027544 << 0.0;
}

// Checks every figure ComputeCalibration stores on acceptance. The hint prints the actual value to
// 17 significant digits, enough to tell any two doubles apart, so a failure shows exactly how far
// a figure is off.
void TestCalibrationModel::acceptedCalibrationFigures()
{
    QFETCH(QPoint, sw);
    QFETCH(QPoint, ne);
    QFETCH(QPoint, nw);
    QFETCH(QPoint, se);
    QFETCH(double, e0);
    QFETCH(double, n0);
    QFETCH(double, e1);
    QFETCH(double, n1);
    QFETCH(int, widthSum);
    QFETCH(int, heightSum);
    QFETCH(bool, upright);
    QFETCH(double, dXdY);
    QFETCH(double, dYdX);
    QFETCH(double, slopeTolerance);
    QFETCH(double, xScale);
    QFETCH(double, yScale);
    QFETCH(double, scaleTolerance);

    DigitizerState state;
    CaptureCorners(state, sw, ne, nw, se, e0, n0, e1, n1);
    QCOMPARE(ComputeCalibration(state), CalibrationOutcome::Accepted);
    QVERIFY(state.Calibrated);
    // The sums and Upright are compared exactly; only the slopes and scales use the row's
    // tolerances.
    QCOMPARE(state.WidthSum, widthSum);
    QCOMPARE(state.HeightSum, heightSum);
    QCOMPARE(state.Upright, upright);
    QVERIFY2(Near(state.dXdY, dXdY, slopeTolerance), qPrintable(QString::number(state.dXdY, 'g', 17)));
    QVERIFY2(Near(state.dYdX, dYdX, slopeTolerance), qPrintable(QString::number(state.dYdX, 'g', 17)));
    QVERIFY2(Near(state.XScale, xScale, scaleTolerance), qPrintable(QString::number(state.XScale, 'g', 17)));
    QVERIFY2(Near(state.YScale, yScale, scaleTolerance), qPrintable(QString::number(state.YScale, 'g', 17)));
}

void TestCalibrationModel::acceptanceOfLeaningEdges_data()
{
    QTest::addColumn<QPoint>("nw");
    QTest::addColumn<QPoint>("se");
    QTest::addColumn<QPoint>("ne");
    QTest::addColumn<double>("dXdY");
    QTest::addColumn<double>("dYdX");
    // SW is (500, 500), so the first row gives width sum (700 − 100) + (200 − 500) = 300 and
    // height sum (100 − 500) + (700 − 200) = 100. dXdY is (100 − 500 + 700 − 200) / 100 = 1, and
    // dYdX is (200 − 500 + 700 − 100) / 300 = 1.
    QTest::addColumn<bool>("accepted");

    // SW is (500, 500) in every row; the corners are chosen for their slopes alone.
    QTest::newRow("1 and 1") << QPoint(100, 100) << QPoint(200, 200) << QPoint(700, 700)
                             << 1.0 << 1.0 << true;
    QTest::newRow("-1 and -1") << QPoint(100, 300) << QPoint(300, 100) << QPoint(400, 600)
                               << -1.0 << -1.0 << true;
    QTest::newRow("1.5 and 1") << QPoint(300, 200) << QPoint(100, 100) << QPoint(900, 800)
                               << 1.5 << 1.0 << true;
    QTest::newRow("1 and 1.5") << QPoint(100, 100) << QPoint(200, 300) << QPoint(800, 900)
                               << 1.0 << 1.5 << true;
    QTest::newRow("-1 and -1.5") << QPoint(100, 500) << QPoint(400, 100) << QPoint(600, 300)
                                 << -1.0 << -1.5 << true;
    // Across the rows, the verdict follows the product of the two slopes. Products of 1 and 1.5
    // are accepted and 1.8 is refused, while the opposite-signed pairs with product −3 are
    // accepted.
    QTest::newRow("1.5 and 1.2") << QPoint(100, 100) << QPoint(200, 300) << QPoint(900, 900)
                                 << 1.5 << 1.2 << false;
    QTest::newRow("-1.2 and -1.5") << QPoint(100, 500) << QPoint(500, 100) << QPoint(300, 600)
                                   << -1.2 << -1.5 << false;
    QTest::newRow("-1.5 and 2") << QPoint(100, 100) << QPoint(300, 100) << QPoint(400, 700)
                                << -1.5 << 2.0 << true;
    QTest::newRow("2 and -1.5") << QPoint(100, 300) << QPoint(100, 100) << QPoint(700, 400)
                                << 2.0 << -1.5 << true;
}

void TestCalibrationModel::acceptanceOfLeaningEdges()
{
    QFETCH(QPoint, nw);
    QFETCH(QPoint, se);
    QFETCH(QPoint, ne);
    QFETCH(double, dXdY);
    QFETCH(double, dYdX);
    QFETCH(bool, accepted);

    DigitizerState state;
    CaptureCorners(state, {500, 500}, ne, nw, se, 0, 0, 10, 10);
    const CalibrationOutcome outcome = ComputeCalibration(state);
    // The slopes are stored whatever the verdict, so the row really tests its boundary.
    QVERIFY2(Near(state.dXdY, dXdY, 1e-15), qPrintable(QString::number(state.dXdY, 'g', 17)));
    QVERIFY2(Near(state.dYdX, dYdX, 1e-15), qPrintable(QString::number(state.dYdX, 'g', 17)));
    // A refused row must come back Poor, not Incomplete, because all four corners are set.
    QCOMPARE(outcome, accepted ? CalibrationOutcome::Accepted : CalibrationOutcome::Poor);
    QCOMPARE(state.Calibrated, accepted);
    // A scale that differs from the CaptureCorners marker value has been written. It must be
    // written exactly when the row is accepted.
    QCOMPARE(state.XScale != 123.25, accepted);
    QCOMPARE(state.YScale != -7.5, accepted);
}

void TestCalibrationModel::refusedCalibrationKeepsScales_data()
{
    AddCornerColumns();
    // With corners at the int32 extremes, each pixel difference on its own is 2^32 − 1, already
    // too large for a 32-bit sum.
    constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t high = std::numeric_limits<std::int32_t>::max();
    // 1.7e308 is finite, but a span from −1.7e308 to 1.7e308 is 3.4e308, past the largest double
    // of about 1.8e308.
    constexpr double huge = 1.7e308;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Swapping NW and SE makes both edge sums cancel. The width is (900 − 900) + (100 − 100) = 0
    // and the height is (100 − 100) + (900 − 900) = 0.
    QTest::newRow("NW and SE swapped")
        << QPoint(100, 100) << QPoint(900, 900) << QPoint(900, 100) << QPoint(100, 900)
        << 200.0 << 300.0 << 216.0 << 316.0;
    QTest::newRow("SW and SE coincide")
        << QPoint(100, 100) << QPoint(900, 900) << QPoint(100, 900) << QPoint(100, 100)
        << 200.0 << 300.0 << 216.0 << 316.0;
    QTest::newRow("SW and NW coincide")
        << QPoint(100, 100) << QPoint(900, 900) << QPoint(100, 100) << QPoint(900, 100)
        << 200.0 << 300.0 << 216.0 << 316.0;
    // The width sum here is only (101 − 100) + (101 − 100) = 2, and the easting span cannot even
    // be held as a double, so no finite X scale exists.
    QTest::newRow("X scale beyond the double range")
        << QPoint(100, 100) << QPoint(101, 900) << QPoint(100, 900) << QPoint(101, 100)
        << -huge << 300.0 << huge << 316.0;
    QTest::newRow("Y scale beyond the double range")
        << QPoint(100, 100) << QPoint(900, 101) << QPoint(100, 101) << QPoint(900, 100)
        << 200.0 << -huge << 216.0 << huge;
    QTest::newRow("typed value not a number")
        << QPoint(100, 100) << QPoint(900, 900) << QPoint(100, 900) << QPoint(900, 100)
        << 200.0 << 300.0 << nan << 316.0;
    QTest::newRow("width sum beyond 32 bits")
        << QPoint(low, 0) << QPoint(high, 10) << QPoint(low, 10) << QPoint(high, 0)
        << 200.0 << 300.0 << 216.0 << 316.0;
    QTest::newRow("height sum beyond 32 bits")
        << QPoint(0, low) << QPoint(10, high) << QPoint(0, high) << QPoint(10, low)
        << 200.0 << 300.0 << 216.0 << 316.0;
}

// A Poor verdict must clear both Calibrated and Calibrating, and leave the earlier scales bit for
// bit as they were.
void TestCalibrationModel::refusedCalibrationKeepsScales()
{
    QFETCH(QPoint, sw);
    QFETCH(QPoint, ne);
    QFETCH(QPoint, nw);
    QFETCH(QPoint, se);
    QFETCH(double, e0);
    QFETCH(double, n0);
    QFETCH(double, e1);
    QFETCH(double, n1);

    DigitizerState state;
    CaptureCorners(state, sw, ne, nw, se, e0, n0, e1, n1);
    QCOMPARE(ComputeCalibration(state), CalibrationOutcome::Poor);
    QVERIFY(!state.Calibrated);
    QVERIFY(!state.Calibrating);
    QCOMPARE(state.XScale, 123.25);
    QCOMPARE(state.YScale, -7.5);
    // The corners and their flags stay as captured.
    QVERIFY(state.SWSet && state.NESet && state.NWSet && state.SESet);
    QCOMPARE(state.SWPixel, Pixel(sw));
}

void TestCalibrationModel::incompleteCornersComputeNothing_data()
{
    QTest::addColumn<int>("missing");
    QTest::newRow("SW missing") << 0;
    QTest::newRow("NE missing") << 1;
    QTest::newRow("NW missing") << 2;
    QTest::newRow("SE missing") << 3;
}

void TestCalibrationModel::incompleteCornersComputeNothing()
{
    QFETCH(int, missing);
    DigitizerState state;
    CaptureCorners(state, {100, 100}, {900, 900}, {98, 898}, {902, 102}, 200, 300, 216, 316);
    // The pointer table follows the numbering of the missing column: 0 SW, 1 NE, 2 NW, 3 SE.
    bool *flags[] = {&state.SWSet, &state.NESet, &state.NWSet, &state.SESet};
    *flags[missing] = false;
    // Stale derived figures are planted here, so the test can see that ComputeCalibration returns
    // Incomplete without writing any of them.
    state.Calibrated = true;
    state.WidthSum = 77;
    state.HeightSum = -5;
    state.dXdY = 0.5;
    state.dYdX = -0.25;

    QCOMPARE(ComputeCalibration(state), CalibrationOutcome::Incomplete);
    // Calibrated is cleared even though nothing is computed, while Calibrating stays set.
    QVERIFY(!state.Calibrated);
    QVERIFY(state.Calibrating);
    QCOMPARE(state.WidthSum, 77);
    QCOMPARE(state.HeightSum, -5);
    QCOMPARE(state.dXdY, 0.5);
    QCOMPARE(state.dYdX, -0.25);
    QCOMPARE(state.XScale, 123.25);
    QCOMPARE(state.YScale, -7.5);
}

void TestCalibrationModel::pixelToMapExamples_data()
{
    QTest::addColumn<QString>("calibration");
    QTest::addColumn<QPoint>("screen");
    QTest::addColumn<QString>("expected");

    const QString worked = "worked example";
    QTest::newRow("worked: SW corner") << worked << QPoint(100, 900) << "(200.000000, 300.000000)";
    QTest::newRow("worked: NE corner") << worked << QPoint(900, 100) << "(216.000000, 316.000000)";
    QTest::newRow("worked: NW corner") << worked << QPoint(98, 102) << "(200.000000, 316.000000)";
    QTest::newRow("worked: SE corner") << worked << QPoint(902, 898) << "(216.000000, 300.000000)";
    // Screen (500, 500) on the 1000-row image is upright (500, 500). That is halfway between SW
    // (100, 100) and NE (900, 900), so it maps to the midpoint of the typed co-ordinates.
    QTest::newRow("worked: centre") << worked << QPoint(500, 500) << "(208.000000, 308.000000)";
    QTest::newRow("worked: (300, 250)") << worked << QPoint(300, 250) << "(204.022500, 313.022500)";
    // Screen row 999 is upright row 1000 − 999 = 1, just as SW's screen row 900 is upright row
    // 100.
    QTest::newRow("worked: bottom-left pixel") << worked << QPoint(0, 999) << "(198.000050, 298.020050)";

    const QString halfTurn = "half turn";
    QTest::newRow("half turn: SW corner") << halfTurn << QPoint(900, 100) << "(200.000000, 300.000000)";
    QTest::newRow("half turn: NE corner") << halfTurn << QPoint(100, 900) << "(216.000000, 316.000000)";
    QTest::newRow("half turn: NW corner") << halfTurn << QPoint(900, 900) << "(200.000000, 316.000000)";
    QTest::newRow("half turn: SE corner") << halfTurn << QPoint(100, 100) << "(216.000000, 300.000000)";
    QTest::newRow("half turn: centre") << halfTurn << QPoint(500, 500) << "(208.000000, 308.000000)";
    // Under the half turn, screen (300, 250) is upright (300, 750). From SW at (900, 900) that is
    // 600 columns and 150 rows in the turned direction. With scale 0.02 this gives 200 + 12 and
    // 300 + 3.
    QTest::newRow("half turn: (300, 250)") << halfTurn << QPoint(300, 250) << "(212.000000, 303.000000)";

    const QString turned = "turned rectangle";
    // The turned corners are given on screen: upright SW (400, 100) lies on screen row 1000 − 100
    // = 900.
    QTest::newRow("turned: SW corner") << turned << QPoint(400, 900) << "(200.000000, 300.000000)";
    QTest::newRow("turned: NE corner") << turned << QPoint(500, 200) << "(216.000000, 316.000000)";
    QTest::newRow("turned: NW corner") << turned << QPoint(100, 500) << "(200.000000, 316.000000)";
    QTest::newRow("turned: SE corner") << turned << QPoint(800, 600) << "(216.000000, 300.000000)";
}

void TestCalibrationModel::pixelToMapExamples()
{
    QFETCH(QString, calibration);
    QFETCH(QPoint, screen);
    QFETCH(QString, expected);

    DigitizerState state;
    Calibrate(state, calibration);
    double mapX = 0;
    double mapY = 0;
    // PixelToMap flips the screen y against the height passed in, as pixelToMapReadsHeightAtCall
    // checks. ExampleHeight must therefore match the image these calibrations describe.
    PixelToMap(state, ExampleHeight, screen.x(), screen.y(), mapX, mapY);
    QCOMPARE(SixDecimals(mapX, mapY), expected);
}

void TestCalibrationModel::cornersRoundTrip_data()
{
    // An exact rectangle: SW, the bottom edge vector and the left edge vector (perpendicular).
    QTest::addColumn<QPoint>("sw");
    QTest::addColumn<QPoint>("bottom");
    QTest::addColumn<QPoint>("left");
    QTest::addColumn<double>("e0");
    QTest::addColumn<double>("n0");
    QTest::addColumn<double>("e1");
    QTest::addColumn<double>("n1");
    QTest::addColumn<int>("height");

    QTest::newRow("square, kilometres") << QPoint(40, 30) << QPoint(600, 0) << QPoint(0, 400)
                                        << 512.0 << 4120.0 << 524.0 << 4128.0 << 500;
    QTest::newRow("square, western degrees") << QPoint(10, 20) << QPoint(1000, 0) << QPoint(0, 500)
                                             << -4.5 << 52.0 << -3.5 << 52.5 << 800;
    // (400, 300) and (−300, 400) are perpendicular, each of length 500, so the rectangle is turned
    // left by the angle whose tangent is 0.75.
    QTest::newRow("turned left") << QPoint(500, 100) << QPoint(400, 300) << QPoint(-300, 400)
                                 << 200.0 << 300.0 << 216.0 << 316.0 << 1000;
    QTest::newRow("turned right") << QPoint(100, 500) << QPoint(400, -300) << QPoint(300, 400)
                                  << 200.0 << 300.0 << 216.0 << 316.0 << 1000;
    // Both edge vectors point back toward lower co-ordinates, so NE ends up at (100, 100), below
    // and left of SW.
    QTest::newRow("half turn") << QPoint(900, 700) << QPoint(-800, 0) << QPoint(0, -600)
                               << 200.0 << 300.0 << 216.0 << 316.0 << 900;
    QTest::newRow("half turn, turned") << QPoint(900, 900) << QPoint(-400, -300) << QPoint(300, -400)
                                       << 200.0 << 300.0 << 216.0 << 316.0 << 1000;
    QTest::newRow("co-ordinates decreasing") << QPoint(100, 100) << QPoint(400, 0) << QPoint(0, 400)
                                             << 216.0 << 316.0 << 200.0 << 300.0 << 600;
    // SW's upright row 1 is the bottom row of the 1501-row image. The large co-ordinates exercise
    // the tolerance that scales with magnitude.
    QTest::newRow("large co-ordinates") << QPoint(0, 1) << QPoint(2000, 0) << QPoint(0, 1500)
                                        << 1234567.891 << 7654321.5 << 1234667.891 << 7654421.5 << 1501;
}

void TestCalibrationModel::cornersRoundTrip()
{
    QFETCH(QPoint, sw);
    QFETCH(QPoint, bottom);
    QFETCH(QPoint, left);
    QFETCH(double, e0);
    QFETCH(double, n0);
    QFETCH(double, e1);
    QFETCH(double, n1);
    QFETCH(int, height);

    // The corners are built in upright form. Only the PixelToMap call below converts them to
    // screen rows.
    const QPoint se = sw + bottom;
    const QPoint nw = sw + left;
    const QPoint ne = sw + bottom + left;
    DigitizerState state;
    CaptureCorners(state, sw, ne, nw, se, e0, n0, e1, n1);
    QCOMPARE(ComputeCalibration(state), CalibrationOutcome::Accepted);

    struct Expectation {
        QPoint upright;
        double x;
        double y;
    };
    const Expectation expectations[] = {
        {sw, e0, n0}, {ne, e1, n1}, {nw, e0, n1}, {se, e1, n0},
        {sw + (bottom + left) / 2, (e0 + e1) / 2, (n0 + n1) / 2},
    };
    for (const Expectation &point : expectations) {
        double mapX = 0;
        double mapY = 0;
        // height − y turns the upright row into the screen row that PixelToMap takes. For example,
        // upright row 30 of a 500-row image is screen row 470.
        PixelToMap(state, height, point.upright.x(), height - point.upright.y(), mapX, mapY);
        // The tolerance is 1e-9 of the largest magnitude involved, but never below 1e-9 absolute.
        // The northing 7654321.5 therefore allows about 0.0077.
        const double tolerance = 1e-9 * std::max({1.0, std::fabs(point.x), std::fabs(point.y)});
        QVERIFY2(Near(mapX, point.x, tolerance) && Near(mapY, point.y, tolerance),
                 qPrintable(QString("(%1, %2) gave %3")
                                .arg(point.upright.x())
                                .arg(point.upright.y())
                                .arg(SixDecimals(mapX, mapY))));
    }
}

void TestCalibrationModel::pixelToMapRoundsWhereStored_data()
{
    QTest::addColumn<QPoint>("sw");
    QTest::addColumn<double>("dXdY");
    QTest::addColumn<double>("dYdX");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("yScale");
    QTest::addColumn<double>("e0");
    QTest::addColumn<double>("n0");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("screen");
    QTest::addColumn<double>("mapX");
    QTest::addColumn<double>("mapY");

    // Each row's result moves by one unit in the last place when the offset is not rounded
    // before the corner's co-ordinate is added, or when the offset is worked out in double
    // precision instead of extended.
    const double scale = 0.0035191402383526194;
    const double corner = 108.28444469894649;
    // SW is at upright (0, 1) on a 2000-row image, so screen (1109, 1999) is upright (1109, 1):
    // 1109 columns right of SW, on its row.
    QTest::newRow("X offset rounded before E0 is added")
        << QPoint(0, 1) << 0.0 << 0.0 << scale << scale << corner << 0.0 << 2000 << QPoint(1109, 1999)
        << 112.18717122327953 << 0.0;
    // Screen row 890 of 2000 is upright row 1110, 1109 rows above SW.
    QTest::newRow("Y offset rounded before N0 is added")
        << QPoint(0, 1) << 0.0 << 0.0 << scale << scale << 0.0 << corner << 2000 << QPoint(0, 890)
        << 0.0 << 112.18717122327953;
    // Screen (937, 48) is upright (937, 952), 844 columns and 815 rows from SW at (93, 137). Only
    // dXdY and the X scale are non-zero in this row.
    QTest::newRow("X offset in extended precision")
        << QPoint(93, 137) << 0.008057296329453895 << 0.0 << 0.0588409275040497 << 0.0 << 0.0 << 0.0
        << 1000 << QPoint(937, 48) << 49.275352300219915 << 0.0;
    QTest::newRow("Y offset in extended precision")
        << QPoint(137, 93) << 0.0 << 0.008057296329453895 << 0.0 << 0.0588409275040497 << 0.0 << 0.0
        << 1000 << QPoint(952, 63) << 0.0 << 49.275352300219915;
}

void TestCalibrationModel::pixelToMapRoundsWhereStored()
{
    QFETCH(QPoint, sw);
    QFETCH(double, dXdY);
    QFETCH(double, dYdX);
    QFETCH(double, xScale);
    QFETCH(double, yScale);
    QFETCH(double, e0);
    QFETCH(double, n0);
    QFETCH(int, height);
    QFETCH(QPoint, screen);
    QFETCH(double, mapX);
    QFETCH(double, mapY);

    DigitizerState state;
    state.SWPixel = Pixel(sw);
    state.dXdY = dXdY;
    state.dYdX = dYdX;
    state.XScale = xScale;
    state.YScale = yScale;
    state.MapSW = {e0, n0};
    // Upright is set by hand because ComputeCalibration never runs here. The remaining fields keep
    // their constructed values.
    state.Upright = true;
    // −1 differs from every expected output, so an output that was never written cannot pass.
    double actualX = -1;
    double actualY = -1;
    PixelToMap(state, height, screen.x(), screen.y(), actualX, actualY);
    // Bit for bit: QCOMPARE on doubles would forgive the unit in the last place.
    QVERIFY2(std::bit_cast<std::uint64_t>(actualX) == std::bit_cast<std::uint64_t>(mapX),
             qPrintable(QString::number(actualX, 'g', 17)));
    QVERIFY2(std::bit_cast<std::uint64_t>(actualY) == std::bit_cast<std::uint64_t>(mapY),
             qPrintable(QString::number(actualY, 'g', 17)));
}

void TestCalibrationModel::pixelToMapReadsHeightAtCall()
{
    // The same screen pixel lies on different upright rows of images of different heights.
    DigitizerState state;
    Calibrate(state, "worked example");
    double tallX = 0;
    double tallY = 0;
    double shortX = 0;
    double shortY = 0;
    // Screen row 900 of a 1000-row image and screen row 1000 of an 1100-row image are both upright
    // row 100, so both calls must give the same point.
    PixelToMap(state, 1000, 100, 900, tallX, tallY);
    PixelToMap(state, 1100, 100, 1000, shortX, shortY);
    QCOMPARE(SixDecimals(tallX, tallY), SixDecimals(shortX, shortY));
    // Screen row 900 of the 1100-row image is upright row 200, 100 rows higher, so the northing
    // must grow by 100 × YScale.
    PixelToMap(state, 1100, 100, 900, shortX, shortY);
    QVERIFY(std::fabs(shortY - tallY - 100 * state.YScale) < 1e-9);
}

void TestCalibrationModel::pixelToMapRaisesFloatingPointFaults_data()
{
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("yScale");
    QTest::addColumn<double>("e0");
    QTest::addColumn<double>("n0");
    QTest::addColumn<bool>("upright");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("xComplete");
    QTest::addColumn<double>("mapXAfter");

    const int overflow = int(FloatingPointError::Kind::Overflow);
    const int invalid = int(FloatingPointError::Kind::Invalid);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 20 columns × 1e307 = 2e308, past the largest double, so the X offset itself overflows.
    QTest::newRow("X offset overflows") << 1e307 << 1.0 << 0.0 << 0.0 << true << overflow << false << 0.0;
    // 20 × 1e306 = 2e307 is finite, but adding it to 1.7e308 gives 1.9e308, which overflows.
    QTest::newRow("easting overflows") << 1e306 << 1.0 << 1.7e308 << 0.0 << true << overflow << false << 0.0;
    // Not upright, the offset is subtracted, so −1.7e308 − 2e307 overflows in the negative
    // direction.
    QTest::newRow("easting overflows, turned") << 1e306 << 1.0 << -1.7e308 << 0.0 << false << overflow << false << 0.0;
    // NaN produces the invalid-operation kind, not overflow. mapY is checked to be untouched.
    QTest::newRow("X scale not a number") << nan << 1.0 << 0.0 << 0.0 << true << invalid << false << 0.0;
    // X completes as 5 + 20 × 1 = 25 before the Y offset, 20 × 1e307, overflows.
    QTest::newRow("Y offset overflows") << 1.0 << 1e307 << 5.0 << 0.0 << true << overflow << true << 25.0;
    QTest::newRow("northing overflows") << 1.0 << 1e306 << 5.0 << 1.7e308 << true << overflow << true << 25.0;
    // Turned, X completes as 5 − 20 = −15, and then −1.7e308 − 2e307 overflows the northing.
    QTest::newRow("northing overflows, turned") << 1.0 << 1e306 << 5.0 << -1.7e308 << false << overflow << true << -15.0;
    QTest::newRow("Y scale not a number") << 1.0 << nan << 5.0 << 0.0 << true << invalid << true << 25.0;
}

void TestCalibrationModel::pixelToMapRaisesFloatingPointFaults()
{
    QFETCH(double, xScale);
    QFETCH(double, yScale);
    QFETCH(double, e0);
    QFETCH(double, n0);
    QFETCH(bool, upright);
    QFETCH(int, fault);
    QFETCH(bool, xComplete);
    QFETCH(double, mapXAfter);

    // SW at the bottom-left pixel of a 100-row image, square to it; the pixel pressed lies
    // 20 columns right of it and 20 rows above it.
    DigitizerState state;
    // Upright row 1 is the bottom row of the 100-row image, and the press at screen (20, 79) is
    // upright (20, 21).
    state.SWPixel = {0, 1};
    state.XScale = xScale;
    state.YScale = yScale;
    state.MapSW = {e0, n0};
    state.Upright = upright;
    double mapX = -1;
    double mapY = -1;
    try {
        PixelToMap(state, 100, 20, 79, mapX, mapY);
        // Reaching QFAIL means PixelToMap returned normally, which every row counts as a failure.
        QFAIL("no floating-point error raised");
    } catch (const FloatingPointError &error) {
        QCOMPARE(int(error.Fault()), fault);
        const bool isOverflow = error.Fault() == FloatingPointError::Kind::Overflow;
        // The message text is tied to the kind: each of the two kinds has its own fixed wording.
        QCOMPARE(QString(error.what()), QString(isOverflow ? "Floating point overflow"
                                                           : "Invalid floating point operation"));
    }
    // The X result is complete before the Y result is begun.
    if (xComplete)
        QCOMPARE(mapX, mapXAfter);
    else
        QCOMPARE(mapY, -1.0);
}

// Runs the slots without a GUI application object; none of these tests opens a window.
QTEST_GUILESS_MAIN(TestCalibrationModel)
#include "tst_calibrationmodel.moc"
