// World files written beside a scan: the names GIS programs look for, the six figures with the
// top-left pixel's centre, and GDAL placing the picture's corners where the calibration's
// PixelToMap, carried to the pixels' edges, puts them.

#include "GeoFixtures.h"

#include "app/DigitizerState.h"
#include "calibration/CalibrationModel.h"
#include "errors/Errors.h"
#include "georeferencing/GeoTransformCalibration.h"
#include "georeferencing/PictureGeoreference.h"
#include "georeferencing/WorldFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <locale>

using Transform = std::array<double, 6>;
// Registers the array type with Qt's meta-type system, so it can be a QTest data column.
Q_DECLARE_METATYPE(Transform)

namespace {

// A locale that writes "1.234,5": figures must not follow it.
struct CommaDecimals : std::numpunct<char> {
    // With this facet the global locale writes 1234.5 as "1.234,5". It checks that WorldFileText
    // ignores the global locale.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// that follows.
QByteArray FileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A calibration from four typed corners on a picture of the given height, as the user makes it.
void Calibrate(DigitizerState &state, const QString &name, int height, bool degrees)
{
    // top is the last pixel row. North corners sit a few pixels below it and south corners near
    // row 12, with a slight skew between the pairs.
    const int top = height - 1;
    if (name == "upright, slightly skewed") {
        state.SWPixel = {10, 12};
        state.NEPixel = {190, top - 8};
        state.NWPixel = {8, top - 10};
        state.SEPixel = {192, 14};
    } else if (name == "half turn") {
        state.SWPixel = {190, top - 8};
        state.NEPixel = {10, 12};
        state.NWPixel = {192, 14};
        state.SEPixel = {8, top - 10};
    } else {
        // qFatal aborts the run, so a misspelt calibration name in the data cannot pass silently.
        qFatal("unknown calibration %s", qPrintable(name));
    }
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.DegreeUnits = degrees;
    if (degrees) {
        state.MapSW = {14.25, 50.125};
        state.MapNE = {14.3, 50.16};
    } else {
        state.MapSW = {512.25, 5401.5};
        state.MapNE = {513.75, 5402.75};
    }
    // A rejected calibration would leave the state unusable for every later check, so it aborts
    // instead of failing one comparison.
    if (ComputeCalibration(state) != CalibrationOutcome::Accepted)
        qFatal("the calibration %s was not accepted", qPrintable(name));
}

// PixelToMap carried on between pixels: it is affine, so its value at a point between pixel
// centres follows from three pixels.
std::array<double, 2> MapBetweenPixels(const DigitizerState &state, int height, double x, double y)
{
    // The map position of pixel (x, y) is f(0,0) + x·(f(1,0) - f(0,0)) + y·(f(0,1) - f(0,0)). For
    // x = -0.5 this steps half a pixel back from pixel 0 along the row.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    PixelToMap(state, height, 0, 0, x0, y0);
    PixelToMap(state, height, 1, 0, x1, y1);
    PixelToMap(state, height, 0, 1, x2, y2);
    return {x0 + x * (x1 - x0) + y * (x2 - x0), y0 + x * (y1 - y0) + y * (y2 - y0)};
}

} // namespace

class TestWorldFile : public QObject {
    Q_OBJECT

private slots:
    // Shows the naming rules. tif/tiff become tfw, png pgw, jpg/jpeg jgw and bmp bpw; anything
    // else becomes wld. Names that are all upper case stay upper case, mixed case becomes lower
    // case, and only the last dot of the file name counts, never one in the folder.
    void conventionalNames_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("worldFile");
        QTest::newRow("TIFF") << "maps/Scan.tif" << "maps/Scan.tfw";
        QTest::newRow("TIFF, long") << "Scan.tiff" << "Scan.tfw";
        QTest::newRow("TIFF, upper case") << "SCAN.TIF" << "SCAN.TFW";
        QTest::newRow("TIFF, mixed case") << "Scan.Tif" << "Scan.tfw";
        QTest::newRow("PNG") << "Scan.png" << "Scan.pgw";
        QTest::newRow("JPEG") << "Scan.jpg" << "Scan.jgw";
        QTest::newRow("JPEG, long") << "Scan.jpeg" << "Scan.jgw";
        QTest::newRow("BMP") << "/home/me/Scan.bmp" << "/home/me/Scan.bpw";
        QTest::newRow("another kind") << "Scan.gif" << "Scan.wld";
        QTest::newRow("no extension") << "Scan" << "Scan.wld";
        QTest::newRow("a dot in the folder only") << "my.maps/Scan" << "my.maps/Scan.wld";
        QTest::newRow("two dots") << "Scan.v2.png" << "Scan.v2.pgw";
    }
    void conventionalNames()
    {
        QFETCH(QString, picture);
        QFETCH(QString, worldFile);
        QCOMPARE(QString::fromStdString(WorldFileNameFor(picture.toStdString())), worldFile);
    }

    // World-file order is gt[1], gt[4], gt[2], gt[5], then the centre. Turned: 1000.5 + 0.75 × 0.5
    // + 0.25 × 0.5 = 1001 and 2000.25 + 0.5 × 0.5 + (-1) × 0.5 = 2000.
    void figures_data()
    {
        QTest::addColumn<Transform>("gt");
        QTest::addColumn<QByteArray>("text");
        // The fifth and sixth lines are the top-left pixel's centre, half a pixel in from GDAL's corner.
        QTest::newRow("north up") << Transform {500000, 2, 0, 4000000, 0, -2}
                                  << QByteArray("2\n0\n0\n-2\n500001\n3999999\n");
        QTest::newRow("turned") << Transform {1000.5, 0.75, 0.25, 2000.25, 0.5, -1}
                                << QByteArray("0.75\n0.5\n0.25\n-1\n1001\n2000\n");
        QTest::newRow("degrees") << Transform {14, 0.0001, 0, 50, 0, -0.0001}
                                 << QByteArray("0.0001\n0\n0\n-0.0001\n14.00005\n49.99995\n");
        // Fixed notation would need about 300 digits here, so the exponent form is expected. The
        // centre is half of 1e-300.
        QTest::newRow("no shortest fixed form") << Transform {0, 1e-300, 0, 0, 0, -1e-300}
                                                << QByteArray("1e-300\n0\n0\n-1e-300\n5e-301\n-5e-301\n");
    }
    void figures()
    {
        QFETCH(Transform, gt);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(WorldFileText(gt)), text);
        // std::locale takes ownership of the new facet. The old global locale is restored before
        // comparing, so a failure cannot leave the comma locale in force for later tests.
        const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
        const std::string inCommaLocale = WorldFileText(gt);
        std::locale::global(old);
        QCOMPARE(QByteArray::fromStdString(inCommaLocale), text);
    }

    void figuresInFull()
    {
        const Transform gt {512345.678901234, 0.123456789012345, -0.0123456789012345,
                            5401234.56789012, -0.0123456789012345, -0.123456789012345};
        QTemporaryDir folder;
        const QDir dir(folder.path());
        GeoFixtures::WriteText(dir.filePath("Scan.wld"), QByteArray::fromStdString(WorldFileText(gt)));
        Transform read {};
        // GDAL builds Scan.wld from the picture's name and the "wld" extension. The picture itself
        // is never created.
        QVERIFY(GDALReadWorldFile(dir.filePath("Scan.png").toUtf8().constData(), "wld", read.data()));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(read[i], gt[i]); // shortest round-trip figures give back every bit
    }

    void readBackByGdal_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("calibration");
        QTest::addColumn<QString>("crs");
        QTest::newRow("BMP, UTM") << "Scan.bmp" << "upright, slightly skewed" << "EPSG:32633";
        QTest::newRow("PNG, half turn") << "Scan.png" << "half turn" << "EPSG:27700";
        QTest::newRow("TIFF, no CRS") << "Scan.tif" << "upright, slightly skewed" << "";
        QTest::newRow("JPEG, degrees") << "Scan.jpg" << "upright, slightly skewed" << "EPSG:4326";
        QTest::newRow("TIFF, US feet, half turn") << "SCAN.TIF" << "half turn" << "EPSG:2227";
    }
    void readBackByGdal()
    {
        QFETCH(QString, picture);
        QFETCH(QString, calibration);
        QFETCH(QString, crs);
        constexpr int width = 200, height = 150;
        std::optional<CoordinateSystem> system;
        if (!crs.isEmpty())
            system = CoordinateSystem::FromDefinition(crs.toStdString());
        // Calibration map figures are multiplied by toCrs to reach CRS units. Without a system the
        // factor is 1000.
        const double toCrs = system ? system->FromMapUnits() : 1000;

        DigitizerState state;
        Calibrate(state, calibration, height, system && system->IsGeographic());
        const Transform gt = GeoTransformOfCalibration(
            {state.SWPixel, state.MapSW.E0, state.MapSW.N0, state.dXdY, state.dYdX, state.XScale,
             state.YScale, state.Upright},
            height, toCrs);

        QTemporaryDir folder;
        const QDir dir(folder.path());
        const QString picturePath = dir.filePath(picture);
        {
            GdalDataset pixels = GeoFixtures::MemoryPicture(width, height, 3, 256);
            GeoFixtures::Save(pixels.get(), picture.endsWith(".bmp") ? "BMP"
                                            : picture.endsWith(".png") ? "PNG"
                                            : picture.endsWith(".jpg") ? "JPEG" : "GTiff",
                              picturePath);
        }
        const std::string worldFile = WorldFileNameFor(picturePath.toStdString());
        // Returns the paths it wrote: the world file first, then the .prj when a system is given.
        const std::vector<std::string> written = WriteWorldFile(picturePath.toStdString(), worldFile, gt, system);
        QCOMPARE(written.size(), system ? 2u : 1u);
        QCOMPARE(written.front(), worldFile);
        // Only the picture, the world file and the .prj may remain, with no temporary or backup
        // files.
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).size(), system ? 3 : 2); // nothing else left

        // GDAL's own reading of the picture.
        const GdalDataset dataset = GeoFixtures::Open(picturePath);
        QVERIFY(dataset);
        Transform read {};
        QCOMPARE(GDALGetGeoTransform(dataset.get(), read.data()), CE_None);
        // Pixel width in map units. Near-zero rotation terms are judged against it rather than
        // against their own tiny size.
        const double pixelSize = std::hypot(gt[1], gt[2]);
        for (int i = 0; i < 6; ++i)
            QVERIFY2(std::fabs(read[i] - gt[i]) <= 1e-9 * std::max(std::fabs(gt[i]), pixelSize),
                     qPrintable(QString("figure %1: %2 written, %3 read")
                                    .arg(i)
                                    .arg(gt[i], 0, 'g', 17)
                                    .arg(read[i], 0, 'g', 17)));

        // The picture's outer corners are half a pixel beyond its corner pixels' centres.
        const std::array<std::array<double, 2>, 4> corners {{{0, 0}, {width, 0}, {0, height}, {width, height}}};
        for (const auto &[col, row] : corners) {
            double gdalX = 0, gdalY = 0;
            GDALApplyGeoTransform(read.data(), col, row, &gdalX, &gdalY);
            // GDAL's (col, row) is a pixel corner. The calibration's pixel coordinates are
            // centres, so the same point is half a pixel earlier in both directions.
            const auto [mapX, mapY] = MapBetweenPixels(state, height, col - 0.5, row - 0.5);
            // The two positions must agree to within a hundredth of a pixel.
            QVERIFY(GeoFixtures::PixelsApart(read, gdalX, gdalY, mapX * toCrs, mapY * toCrs) < 0.01);
        }

        // The .prj, read by OGR as it stands and by the program with the world file.
        if (system) {
            OGRSpatialReference fromFile;
            const QByteArray text = FileText(QString::fromStdString(written.back()));
            // The .prj is upper case only when the whole picture name is. completeBaseName drops
            // just the last suffix.
            const QString extension = picture == picture.toUpper() ? ".PRJ" : ".prj";
            QCOMPARE(QString::fromStdString(written.back()),
                     dir.filePath(QFileInfo(picture).completeBaseName() + extension));
            QCOMPARE(fromFile.SetFromUserInput(text.constData()), OGRERR_NONE);
            // ESRI's text has longitude first; EPSG:4326 latitude, read with longitude first as x.
            fromFile.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            // Treats geographic systems as equal whatever their axis order, and ignores the
            // data-axis mapping set just above.
            const char *const sameSystem[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS",
                                              "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
            QVERIFY(fromFile.IsSame(&system->Reference(), sameSystem));
        }
        // The program must read its own output back with the CRS it wrote.
        const std::optional<PictureGeoreference> again = ReadPictureGeoreference(picturePath.toStdString());
        QVERIFY(again);
        QCOMPARE(again->Crs.has_value(), system.has_value());
        if (system)
            QVERIFY(again->Crs->SameAs(*system));
    }

    void oldFilesAreReplacedWhole()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        // The old world file is longer than the new text, so any leftover tail would break the
        // exact comparison below.
        GeoFixtures::WriteText(dir.filePath("Scan.pgw"), "an old world file that is much longer than the new one\n");
        GeoFixtures::WriteText(dir.filePath("Scan.prj"), "an old projection\n");
        const Transform gt {500000, 2, 0, 4000000, 0, -2};
        const auto written = WriteWorldFile(GeoFixtures::In(dir, "Scan.png"), GeoFixtures::In(dir, "Scan.pgw"), gt,
                                            CoordinateSystem::FromDefinition("EPSG:32633"));
        QCOMPARE(written.size(), 2u);
        QCOMPARE(FileText(dir.filePath("Scan.pgw")), QByteArray("2\n0\n0\n-2\n500001\n3999999\n"));
        QVERIFY(FileText(dir.filePath("Scan.prj")).startsWith("PROJCS[\"WGS_1984_UTM_Zone_33N\""));
        // Only the two rewritten files may be left, with no backups or temporaries; the picture
        // itself is never created here.
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("worldFile");
        QTest::addColumn<bool>("withCrs");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the picture itself") << "Scan.png" << false << "replace the picture";
        // "./Scan.png" reaches the picture by another path, so the refusal must not rest on
        // comparing name text.
        QTest::newRow("the picture through another name") << "./Scan.png" << false << "replace the picture";
        // With a CRS, the .prj would be written over the world file just named, so this is
        // refused.
        QTest::newRow("a world file named .prj") << "Scan.prj" << true << ".prj";
    }
    void refusals()
    {
        QFETCH(QString, worldFile);
        QFETCH(bool, withCrs);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        GeoFixtures::WriteText(dir.filePath("Scan.png"), "the picture");
        std::optional<CoordinateSystem> system;
        if (withCrs)
            system = CoordinateSystem::FromDefinition("EPSG:32633");
        // Only a DigitizerError whose message contains the reason passes. Returning normally fails
        // the row.
        try {
            (void)WriteWorldFile(GeoFixtures::In(dir, "Scan.png"), GeoFixtures::In(dir, worldFile),
                                 Transform {0, 1, 0, 0, 0, -1}, system);
            QFAIL("the world file was written");
        } catch (const DigitizerError &error) {
            QVERIFY2(QString(error.what()).contains(reason), error.what());
        }
        // After a refusal the picture must be unchanged and no other file may exist.
        QCOMPARE(FileText(dir.filePath("Scan.png")), QByteArray("the picture"));
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void figuresThatAreNoNumbersAreRefused()
    {
        // NaN and infinity have no place in a world file, so WorldFileText throws rather than
        // writing them.
        QVERIFY_THROWS_EXCEPTION(DigitizerError, WorldFileText(Transform {0, std::nan(""), 0, 0, 0, -1}));
        QVERIFY_THROWS_EXCEPTION(DigitizerError, WorldFileText(Transform {0, 1, 0, HUGE_VAL, 0, -1}));
    }
};

QTEST_GUILESS_MAIN(TestWorldFile)
#include "tst_worldfile.moc"
