// Georeferencing through the real window: a GeoTIFF opened as its own calibration, the
// coordinate system named from the menu and beside the units, the scan's world file and
// GeoTIFF copy read back by GDAL where PixelToMap puts the pixels, and all of it kept in the
// recovery record.

#include "GeoFixtures.h"

#include "calibration/CalibrationModel.h"
#include "crs/RecentCoordinateSystems.h"
#include "georeferencing/SystemFromReference.h"
#include "recovery/DocumentRecord.h"
#include "recovery/RestoreDocument.h"
#include "settings/IniFile.h"
#include "support/WindowFixture.h"

#include <QTest>

using namespace GeoFixtures;
using namespace WindowFixture;

namespace {

constexpr int Width = 300;
constexpr int Height = 200;

// Where GDAL puts the centre of screen pixel (x, y), in kilometres.
std::pair<double, double> GdalCentre(const std::array<double, 6> &gt, int x, int y)
{
    std::array<double, 6> transform = gt;
    double east = 0, north = 0;
    GDALApplyGeoTransform(transform.data(), x + 0.5, y + 0.5, &east, &north);
    return {east / 1000, north / 1000};
}

// The largest distance, in pixels, between PixelToMap and GDAL's transform over a grid of the
// picture's pixels (its corners among them).
double WorstMisfit(const DigitizerState &state, const std::array<double, 6> &gt)
{
    double worst = 0;
    for (int y = 0; y < Height; y += Height / 4 - 1)
        for (int x = 0; x < Width; x += Width / 4 - 1) {
            double mapX = 0, mapY = 0;
            PixelToMap(state, Height, x, y, mapX, mapY);
            const auto [east, north] = GdalCentre(gt, x, y);
            worst = std::max(worst, PixelsApart(gt, mapX * 1000, mapY * 1000, east * 1000, north * 1000));
        }
    return worst;
}

} // namespace

class TestGeoreferencedWindow : public QObject {
    Q_OBJECT

private slots:
    void geoTiffBecomesTheCalibration_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<bool>("worldFile"); // a PNG with a world file and a .prj, else a GeoTIFF
        QTest::newRow("north up") << 0.0 << false;
        QTest::newRow("turned 30 degrees") << 30.0 << false;
        QTest::newRow("turned -60 degrees") << -60.0 << false;
        QTest::newRow("world file, north up") << 0.0 << true;
        QTest::newRow("world file, turned 150 degrees") << 150.0 << true;
    }

    // Yes: a calibration whose every pixel lies where GDAL puts it, the statistics saying where it
    // came from, the header lines filled from the picture's corners, and the recovery record
    // giving back the very same calibration.
    void geoTiffBecomesTheCalibration()
    {
        QFETCH(double, degrees);
        QFETCH(bool, worldFile);
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        const auto gt = Turned(500000, 5400000, 2.5, degrees);
        const CoordinateSystem utm = CoordinateSystem::FromDefinition("EPSG:32633");
        GdalDataset picture = MemoryPicture(Width, Height, 3, 256);
        QString path;
        if (worldFile) {
            Georeference(picture.get(), gt, std::nullopt);
            path = QDir::current().absoluteFilePath("sheet.png");
            Save(picture.get(), "PNG", path, {"WORLDFILE=YES"});
            QFile::remove(path + ".aux.xml"); // only the world file and the .prj say where it lies
            WriteText(QDir::current().absoluteFilePath("sheet.prj"), QByteArray::fromStdString(utm.EsriWkt()));
        } else {
            Georeference(picture.get(), gt, utm);
            path = QDir::current().absoluteFilePath("sheet.tif");
            Save(picture.get(), "GTiff", path);
        }

        prompts.OpenAnswers = {path.toStdString()};
        prompts.MessageAnswers = {ModalResult::Yes};
        window->Open1Click();
        QCOMPARE(prompts.Log, (std::vector<std::string>{
                                  "Open dialog",
                                  "Confirm: This picture carries its own georeferencing (EPSG:32633). Use it as the "
                                  "calibration?",
                                  "Statistics"}));
        const DigitizerState &state = window->State();
        QVERIFY(state.Calibrated);
        QVERIFY(!state.DegreeUnits);
        QVERIFY(window->MenuEnabled(MenuItem::Digitize1));
        QCOMPARE(window->PanelText(StatusPanel::Units), std::string("Kilometres"));
        QVERIFY(state.MapCoordinateSystem && state.MapCoordinateSystem->Identifier() == "EPSG:32633");
        QVERIFY2(WorstMisfit(state, gt) < 0.01, qPrintable(QString::number(WorstMisfit(state, gt))));
        QVERIFY(prompts.OriginsShown.back().find("EPSG:32633") != std::string::npos);
        const std::string source = worldFile ? "georeferencing (world file sheet." : "georeferencing (GeoTIFF tags";
        QVERIFY2(prompts.OriginsShown.back().find(source) != std::string::npos, prompts.OriginsShown.back().c_str());
        QVERIFY(!prompts.ChecksShown.back()); // no clicked corners to check
        if (degrees == 0) { // square to the picture: the slopes are zero, not minus zero
            QCOMPARE(prompts.StatisticsShown.back()[10], std::string("  0.000000"));
            QCOMPARE(prompts.StatisticsShown.back()[11], std::string("  0.000000"));
        }
        // The header repeats the SW and NE corners of the picture and their map positions.
        QCOMPARE(state.BitmapHeaderLine, "{ BitMap calibration co-ordinates:    0 1 " + std::to_string(Width - 1) + " "
                                             + std::to_string(Height) + " }");
        double swX = 0, swY = 0;
        PixelToMap(state, Height, 0, Height - 1, swX, swY);
        QCOMPARE(state.MapSW.E0, swX);
        QCOMPARE(state.MapSW.N0, swY);

        // After a crash the record gives the same calibration back, not one worked out anew.
        const auto record = ReadRecoveryRecord(state.WorkDir);
        QVERIFY(record && record->Figures);
        QCOMPARE(record->CoordinateSystemDefinition, std::string("EPSG:32633"));
        DigitizerState restored;
        QVERIFY(ApplyRecordedCalibration(restored, *record));
        QCOMPARE(restored.CalibrationSource, state.CalibrationSource);
        for (int x : {0, 17, Width - 1}) {
            double a = 0, b = 0, c = 0, d = 0;
            PixelToMap(state, Height, x, 33, a, b);
            PixelToMap(restored, Height, x, 33, c, d);
            QCOMPARE(c, a);
            QCOMPARE(d, b);
        }
    }

    void noLeavesTheMapToBeCalibrated()
    {
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        GdalDataset picture = MemoryPicture(Width, Height, 1, 256);
        Georeference(picture.get(), Turned(400000, 100000, 1, 0), CoordinateSystem::FromDefinition("EPSG:27700"));
        const QString path = QDir::current().absoluteFilePath("plain.png");
        Save(picture.get(), "PNG", path, {"WORLDFILE=YES"});
        WriteText(QDir::current().absoluteFilePath("plain.prj"),
                  QByteArray::fromStdString(CoordinateSystem::FromDefinition("EPSG:27700").EsriWkt()));
        prompts.OpenAnswers = {path.toStdString()};
        prompts.MessageAnswers = {ModalResult::No};
        window->Open1Click();
        QCOMPARE(prompts.Log.size(), std::size_t(2));
        QVERIFY(!window->State().Calibrated);
        QVERIFY(!window->MenuEnabled(MenuItem::Digitize1));
        QVERIFY(window->MenuEnabled(MenuItem::Calibrate1));
    }

    // Calibrate > Coordinate System: the system offered for the units, taken as chosen, put first
    // among the recent ones and into the recovery record; one of the wrong kind refused.
    void coordinateSystemFromTheMenu()
    {
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        prompts.OpenAnswers = {WriteBitmap("map.bmp", 120, 80)};
        window->Open1Click();
        QVERIFY(window->Widgets().CoordinateSystem1->isEnabled());

        prompts.CoordinateSystemAnswers = {{true, std::string("EPSG:27700")}};
        window->Widgets().CoordinateSystem1->trigger();
        QCOMPARE(prompts.CoordinateSystemRequests.back().Degrees, false);
        QVERIFY(window->State().MapCoordinateSystem);
        QCOMPARE(window->State().MapCoordinateSystem->Identifier(), std::string("EPSG:27700"));
        QCOMPARE(ReadRecentCoordinateSystems(IniFile(SettingsFilePath())).front(), std::string("EPSG:27700"));
        QCOMPARE(ReadRecoveryRecord(window->State().WorkDir)->CoordinateSystemDefinition, std::string("EPSG:27700"));

        prompts.CoordinateSystemAnswers = {{true, std::string("EPSG:4326")}};
        window->Widgets().CoordinateSystem1->trigger();
        QVERIFY(prompts.ErrorBoxes.back().find("EPSG:4326 is not one") != std::string::npos);
        QCOMPARE(window->State().MapCoordinateSystem->Identifier(), std::string("EPSG:27700"));

        prompts.CoordinateSystemAnswers = {{true, std::nullopt}}; // an unknown grid
        window->Widgets().CoordinateSystem1->trigger();
        QVERIFY(!window->State().MapCoordinateSystem);
        QCOMPARE(ReadRecoveryRecord(window->State().WorkDir)->CoordinateSystemDefinition, std::string());
    }

    // Beside the units at SW: the system chosen there goes with the calibration.
    void coordinateSystemBesideTheUnits()
    {
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        prompts.OpenAnswers = {WriteBitmap("map.bmp", 400, 300)};
        window->Open1Click();
        window->CalibrateClick();
        CoordinateAnswer sw{true, "-4.5", "52", true};
        sw.CoordinateSystemChanged = true;
        sw.CoordinateSystem = "EPSG:4230";
        prompts.CoordinateAnswers = {sw, CoordinateAnswer{true, "-3.5", "52.5", true}};
        for (const auto &[x, y] : {std::pair{50, 250}, {350, 50}, {50, 50}, {350, 250}})
            PressOnMap(*window, x, y);
        QVERIFY(window->State().Calibrated);
        QCOMPARE(window->State().MapCoordinateSystem->Identifier(), std::string("EPSG:4230"));
        // The NE dialog shows the system chosen at SW; the statistics name it.
        QCOMPARE(prompts.CoordinateRequests.back().CoordinateSystem, std::optional<std::string>("EPSG:4230"));
        QVERIFY(prompts.OriginsShown.back().find("EPSG:4230 ED50") != std::string::npos);
    }

    // The world file and the GeoTIFF copy put the scan where the calibration does: GDAL's
    // transform of every pixel's centre is PixelToMap of it.
    void scanWrittenOutLandsInPlace()
    {
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        const std::string scan = WriteBitmap("scan.bmp", Width, Height);
        prompts.OpenAnswers = {scan};
        window->Open1Click();
        prompts.CoordinateSystemAnswers = {{true, std::string("EPSG:27700")}};
        window->Widgets().CoordinateSystem1->trigger();
        window->CalibrateClick();
        prompts.CoordinateAnswers = {CoordinateAnswer{true, "400", "100", false},
                                     CoordinateAnswer{true, "401.5", "101", false}};
        for (const auto &[x, y] : {std::pair{20, 180}, {280, 20}, {22, 22}, {278, 178}})
            PressOnMap(*window, x, y);
        QVERIFY(window->State().Calibrated);
        QVERIFY(window->Widgets().ExportWorldFile1->isEnabled());

        const QString worldFile = QDir::current().absoluteFilePath("scan.bpw");
        prompts.ScanExportAnswers = {worldFile.toStdString()};
        window->Widgets().ExportWorldFile1->trigger();
        QCOMPARE(prompts.ScanExportStarts.back(), worldFile.toStdString()); // beside the scan by default
        QVERIFY(prompts.ErrorBoxes.empty());

        const QString copy = QDir::current().absoluteFilePath("scan.geo.tif");
        prompts.ScanExportAnswers = {copy.toStdString()};
        window->Widgets().ExportGeoTiff1->trigger();
        QVERIFY(prompts.ErrorBoxes.empty());

        for (const QString &placed : {QString::fromStdString(scan), copy}) {
            GdalDataset dataset = Open(placed);
            QVERIFY(dataset);
            std::array<double, 6> gt {};
            QCOMPARE(GDALGetGeoTransform(dataset.get(), gt.data()), CE_None);
            // An ESRI .prj carries no code: the system is the one it describes in full.
            const OGRSpatialReference *reference = OGRSpatialReference::FromHandle(GDALGetSpatialRef(dataset.get()));
            QVERIFY(reference);
            QCOMPARE(SystemFromReference(*reference).Identifier(), std::string("EPSG:27700"));
            QVERIFY2(WorstMisfit(window->State(), gt) < 0.01, qPrintable(placed));
        }
    }

    void scanWrittenOutNeedsACoordinateSystem()
    {
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        prompts.OpenAnswers = {WriteBitmap("scan.bmp", Width, Height)};
        window->Open1Click();
        window->CalibrateClick();
        prompts.CoordinateAnswers = {CoordinateAnswer{true, "400", "100", false},
                                     CoordinateAnswer{true, "401.5", "101", false}};
        for (const auto &[x, y] : {std::pair{20, 180}, {280, 20}, {22, 22}, {278, 178}})
            PressOnMap(*window, x, y);
        window->Widgets().ExportWorldFile1->trigger();
        QCOMPARE(prompts.ErrorBoxes.size(), std::size_t(1));
        QVERIFY(prompts.ErrorBoxes[0].find("Calibrate > Coordinate System") != std::string::npos);
        QVERIFY(prompts.ScanExportStarts.empty());
        QVERIFY(!QFile::exists("scan.bpw"));
    }
};

QTEST_MAIN(TestGeoreferencedWindow)
#include "tst_georeferencedwindow.moc"
