// A picture's geotransform as a calibration and a calibration as a geotransform: the program's
// own PixelToMap, run on a state filled from the calibration, must put every pixel's centre
// where GDAL puts it, turned, sheared or mirrored, in kilometres, feet or degrees.

#include "GeoFixtures.h"

#include "app/DigitizerState.h"
#include "calibration/CalibrationModel.h"
#include "calibration/PictureCalibration.h"
#include "errors/Errors.h"
#include "georeferencing/GeoTransformCalibration.h"

#include <QTest>

#include <gdal_alg.h>

#include <array>
#include <cmath>
#include <optional>

using Transform = std::array<double, 6>;
// Registers both types with Qt, so they can be columns of the test data tables.
Q_DECLARE_METATYPE(Transform)
Q_DECLARE_METATYPE(PixelPosition)

namespace {

// Aggregate initialisation: the brace order must follow the member order of CalibrationFigures.
CalibrationFigures FiguresOf(const DigitizerState &state)
{
    return {state.SWPixel, state.MapSW.E0, state.MapSW.N0, state.dXdY,
            state.dYdX,    state.XScale,   state.YScale,   state.Upright};
}

// An empty definition means no system. The caller then takes the figures as metres.
std::optional<CoordinateSystem> SystemOf(const QString &definition)
{
    if (definition.isEmpty())
        return std::nullopt;
    return CoordinateSystem::FromDefinition(definition.toStdString());
}

// Pixels across the picture: its corners, its middle, odd places between, and pixels beyond it.
std::vector<std::array<int, 2>> SamplePixels(int width, int height)
{
    // 8 x 8 = 64 positions. For a one-pixel picture the x values are 0, 1, 0, 0, -1, 0, 8 and -3.
    // Repeats and positions outside the picture are kept, so extrapolation is checked too.
    std::vector<std::array<int, 2>> pixels;
    for (const int x : {0, 1, width / 3, width / 2, width - 2, width - 1, width + 7, -3})
        for (const int y : {0, 1, height / 5, height / 2, height - 2, height - 1, height + 4, -2})
            pixels.push_back({x, y});
    return pixels;
}

// The largest distance, in pixels, between PixelToMap's position of a pixel (times `toCrs`) and
// GDAL's position of its centre.
double WorstPixelDistance(const DigitizerState &state, const Transform &gt, int width, int height,
                          double toCrs)
{
    double worst = 0;
    // A non-const copy, because GDALApplyGeoTransform takes a plain pointer.
    Transform forward = gt;
    for (const auto &[x, y] : SamplePixels(width, height)) {
        double mapX = 0, mapY = 0;
        PixelToMap(state, height, x, y, mapX, mapY);
        double gdalX = 0, gdalY = 0;
        // GDAL maps the pixel's centre, half a pixel in from its corner, and PixelToMap's result
        // for the whole pixel is compared with it.
        GDALApplyGeoTransform(forward.data(), x + 0.5, y + 0.5, &gdalX, &gdalY);
        // toCrs converts PixelToMap's map units to the system's units before the gap is measured.
        worst = std::max(worst, GeoFixtures::PixelsApart(gt, mapX * toCrs, mapY * toCrs, gdalX, gdalY));
    }
    return worst;
}

} // namespace

class TestGeoTransformCalibration : public QObject {
    Q_OBJECT

private slots:
    void calibrationPlacesPixelsAsGdal_data()
    {
        QTest::addColumn<Transform>("gt");
        QTest::addColumn<QString>("crs");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("degrees");
        using GeoFixtures::Turned;
        // The rows cover turning, shearing and mirroring, units in feet and degrees, no system at
        // all, and pictures of one pixel and of one row.
        QTest::newRow("north up, A0 sheet") << Turned(500000, 5400000, 0.25, 0) << "EPSG:32633" << 20000 << 28000 << false;
        QTest::newRow("turned 30 degrees") << Turned(512345.5, 5401234.25, 0.5, 30) << "EPSG:32633" << 3000 << 2000 << false;
        QTest::newRow("turned 150 degrees") << Turned(400000, 300000, 1.25, 150) << "EPSG:27700" << 801 << 1203 << false;
        QTest::newRow("turned -60 degrees") << Turned(400000, 300000, 2, -60) << "EPSG:27700" << 1000 << 700 << false;
        QTest::newRow("turned 45 degrees") << Turned(400000, 300000, 2, 45) << "EPSG:27700" << 100 << 100 << false;
        QTest::newRow("sheared") << Turned(500000, 5400000, 0.5, 10, 0.3) << "EPSG:32633" << 2000 << 1500 << false;
        QTest::newRow("north at the bottom") << Turned(500000, 5400000, 0.5, 0, 0, true) << "EPSG:32633" << 640 << 480 << false;
        QTest::newRow("mirrored and turned") << Turned(500000, 5400000, 0.5, 70, 0, true) << "EPSG:32633" << 640 << 480 << false;
        QTest::newRow("US survey feet") << Turned(6000000, 2100000, 1.5, 12) << "EPSG:2227" << 5000 << 4000 << false;
        // This is the only row whose calibration must use degree units.
        QTest::newRow("degrees of WGS 84") << Turned(14.25, 50.125, 1.0 / 3600, 5) << "EPSG:4326" << 7200 << 3600 << true;
        QTest::newRow("no CRS: metres") << Turned(1000, 2000, 0.1, -20) << "" << 300 << 200 << false;
        QTest::newRow("one pixel") << Turned(1000, 2000, 3, 15) << "EPSG:32633" << 1 << 1 << false;
        QTest::newRow("one row") << Turned(1000, 2000, 3, 15) << "EPSG:32633" << 50 << 1 << false;
    }
    void calibrationPlacesPixelsAsGdal()
    {
        QFETCH(Transform, gt);
        QFETCH(QString, crs);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, degrees);
        PictureGeoreference georeference {gt, SystemOf(crs), "test"};
        const GeoreferencedCalibration calibration = CalibrationFromGeoTransform(georeference, width, height);

        QCOMPARE(calibration.DegreeUnits, degrees);
        QVERIFY(calibration.Upright);
        // The corner pixels are set at the picture's edges. x runs from 0 to width - 1, and y from
        // 1 to height.
        QCOMPARE(calibration.SWPixel, (PixelPosition {0, 1}));
        QCOMPARE(calibration.SEPixel, (PixelPosition {width - 1, 1}));
        QCOMPARE(calibration.NWPixel, (PixelPosition {0, height}));
        QCOMPARE(calibration.NEPixel, (PixelPosition {width - 1, height}));
        QVERIFY(calibration.HeightSum > 0);
        QVERIFY(calibration.WidthSum > 0);

        DigitizerState state;
        InstallGeoreferencedCalibration(state, calibration);
        // Without a system, one map unit counts as 1000 of the transform's metres.
        const double toCrs = georeference.Crs ? georeference.Crs->FromMapUnits() : 1000.0;
        // Every sampled pixel must land within a hundredth of a pixel of GDAL's position. The
        // distance is worked out again only for the failure message.
        QVERIFY2(WorstPixelDistance(state, gt, width, height, toCrs) < 0.01,
                 qPrintable(QString::number(WorstPixelDistance(state, gt, width, height, toCrs))));

        // The typed corners are the corner pixels' map positions, which PixelToMap gives them.
        double e1 = 0, n1 = 0;
        // The E1 and N1 stored for the corner must equal PixelToMap's position of pixel (width -
        // 1, 0), to within a millionth of a pixel.
        PixelToMap(state, height, width - 1, 0, e1, n1);
        QVERIFY(GeoFixtures::PixelsApart(gt, e1 * toCrs, n1 * toCrs, calibration.E1 * toCrs,
                                         calibration.N1 * toCrs)
                < 1e-6);

        // And back: the calibration's geotransform is the picture's.
        const Transform again = GeoTransformOfCalibration(FiguresOf(state), height, toCrs);
        Transform forward = gt;
        Transform backward = again;
        // The comparison uses the picture's outer corners, not pixel centres, so a half-pixel
        // shift in the rebuilt origin would fail.
        const double right = width, bottom = height;
        const std::array<std::array<double, 2>, 4> corners {{{0, 0}, {right, 0}, {0, bottom}, {right, bottom}}};
        for (const auto &[col, row] : corners) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            GDALApplyGeoTransform(forward.data(), col, row, &x1, &y1);
            GDALApplyGeoTransform(backward.data(), col, row, &x2, &y2);
            QVERIFY(GeoFixtures::PixelsApart(gt, x1, y1, x2, y2) < 1e-6);
        }
    }

    void refusals_data()
    {
        QTest::addColumn<Transform>("gt");
        QTest::addColumn<QString>("crs");
        QTest::addColumn<QString>("reason");
        const double nan = std::nan("");
        // Quarter turns, or rows that run exactly north-south, are refused with "quarter turn".
        QTest::newRow("a quarter turn") << GeoFixtures::Turned(500000, 5400000, 1, 90) << "" << "quarter turn";
        QTest::newRow("a quarter turn back") << GeoFixtures::Turned(500000, 5400000, 1, -90) << "" << "quarter turn";
        QTest::newRow("rows exactly north-south") << Transform {0, 0, 1, 0, 1, 0} << "" << "quarter turn";
        // The determinant here is 1 * 4 - 2 * 2 = 0, so every pixel maps onto one line.
        QTest::newRow("flattened onto a line") << Transform {0, 1, 2, 0, 2, 4} << "" << "line";
        // The slopes, 2/1 and -2/-1, are both 2: both edges lean past 45 degrees the same way.
        QTest::newRow("both edges leaning past 45 degrees") << Transform {0, 1, 2, 0, -2, -1} << "" << "poor";
        QTest::newRow("both leaning the other way") << Transform {0, 1, -2, 0, 2, -1} << "" << "poor";
        QTest::newRow("not a number") << Transform {nan, 1, 0, 0, 0, -1} << "" << "not a number";
        QTest::newRow("infinite") << Transform {0, 1, 0, 0, 0, -HUGE_VAL} << "" << "not a number";
        // Figures this large in degrees are refused before any arithmetic could overflow.
        QTest::newRow("too large in degrees") << Transform {1.7e308, 1.7e308, 0, 0, 0, -1} << "EPSG:4326" << "too large";
    }
    void refusals()
    {
        QFETCH(Transform, gt);
        QFETCH(QString, crs);
        QFETCH(QString, reason);
        const PictureGeoreference georeference {gt, SystemOf(crs), "test"};
        try {
            (void)CalibrationFromGeoTransform(georeference, 100, 100);
            QFAIL("a geotransform no calibration can hold was taken");
        } catch (const DigitizerError &error) {
            QVERIFY2(QString(error.what()).contains(reason), error.what());
        }
    }

    // Calibration refuses only edges that both lean past 45 degrees the same way.
    void steepSlopesOtherwiseAreTaken_data()
    {
        QTest::addColumn<Transform>("gt");
        QTest::addColumn<double>("dXdY");
        QTest::addColumn<double>("dYdX");
        // In these rows the expected slopes are gt[2]/gt[1] and gt[4]/gt[5]. Here 1/1 and -3/-1
        // give 1 and 3.
        QTest::newRow("one exactly 45 degrees, one past") << Transform {0, 1, 1, 0, -3, -1} << 1.0 << 3.0;
        // Here 2/1 and 2/-1 give 2 and -2. Both pass 45 degrees, but with opposite signs, so the
        // transform is taken.
        QTest::newRow("both past, leaning apart") << Transform {0, 1, 2, 0, 2, -1} << 2.0 << -2.0;
    }
    void steepSlopesOtherwiseAreTaken()
    {
        QFETCH(Transform, gt);
        QFETCH(double, dXdY);
        QFETCH(double, dYdX);
        const PictureGeoreference georeference {gt, std::nullopt, "test"};
        const GeoreferencedCalibration calibration = CalibrationFromGeoTransform(georeference, 10, 10);
        QCOMPARE(calibration.dXdY, dXdY);
        QCOMPARE(calibration.dYdX, dYdX);
        DigitizerState state;
        InstallGeoreferencedCalibration(state, calibration);
        // Without a system, the 1000 converts map units to the transform's units.
        QVERIFY(WorstPixelDistance(state, gt, 10, 10, 1000) < 0.01);
    }

    // Calibrations from typed corners, upright and upside down, as geotransforms.
    void typedCalibrationAsGeoTransform_data()
    {
        QTest::addColumn<PixelPosition>("sw");
        QTest::addColumn<PixelPosition>("ne");
        QTest::addColumn<PixelPosition>("nw");
        QTest::addColumn<PixelPosition>("se");
        QTest::addColumn<double>("e0");
        QTest::addColumn<double>("n0");
        QTest::addColumn<double>("e1");
        QTest::addColumn<double>("n1");
        QTest::newRow("a slightly skewed sheet") << PixelPosition {100, 100} << PixelPosition {900, 900}
                                                 << PixelPosition {98, 898} << PixelPosition {902, 102}
                                                 << 200.0 << 300.0 << 216.0 << 316.0;
        // SW and NE are swapped here, so the sheet lies upside down in the picture.
        QTest::newRow("half turn (not upright)") << PixelPosition {900, 900} << PixelPosition {100, 100}
                                                 << PixelPosition {900, 100} << PixelPosition {100, 900}
                                                 << 200.0 << 300.0 << 216.0 << 316.0;
        QTest::newRow("turned rectangle") << PixelPosition {400, 100} << PixelPosition {500, 800}
                                          << PixelPosition {100, 500} << PixelPosition {800, 400}
                                          << 512.5 << 5400.25 << 513.0 << 5401.5;
    }
    void typedCalibrationAsGeoTransform()
    {
        QFETCH(PixelPosition, sw);
        QFETCH(PixelPosition, ne);
        QFETCH(PixelPosition, nw);
        QFETCH(PixelPosition, se);
        QFETCH(double, e0);
        QFETCH(double, n0);
        QFETCH(double, e1);
        QFETCH(double, n1);
        DigitizerState state;
        state.SWPixel = sw;
        state.NEPixel = ne;
        state.NWPixel = nw;
        state.SEPixel = se;
        state.SWSet = state.NESet = state.NWSet = state.SESet = true;
        state.MapSW = {e0, n0};
        state.MapNE = {e1, n1};
        // The four typed pixels and two map corners must give an accepted calibration before it
        // can be turned into a transform.
        QCOMPARE(ComputeCalibration(state), CalibrationOutcome::Accepted);

        constexpr int height = 1000;
        // The transform must place the same pixels as PixelToMap on the typed calibration, within
        // a hundredth of a pixel.
        const Transform gt = GeoTransformOfCalibration(FiguresOf(state), height, 1000);
        QVERIFY(WorstPixelDistance(state, gt, 1000, height, 1000) < 0.01);
    }
};

QTEST_GUILESS_MAIN(TestGeoTransformCalibration)
#include "tst_geotransformcalibration.moc"
