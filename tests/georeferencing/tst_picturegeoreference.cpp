// Reading a scan's own georeferencing: GeoTIFF tags, world files under every name in use, a
// .prj or an .aux.xml for the CRS, in the order GIS programs take them, and nothing from a
// picture that carries none.

#include "GeoFixtures.h"

#include "georeferencing/PictureGeoreference.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <array>

using Transform = std::array<double, 6>;

namespace {

// What the picture's own tags (or GDAL's notes) hold, and what the hand-written world file does.
const Transform OwnTransform {500000, 2, 0, 5400000, 0, -2};
// Six world-file lines in the order A, D, B, E, C, F. C and F are the top-left pixel's centre.
// Reading them moves the origin back half a pixel: 300000.25 - 0.5 × 0.5 = 300000 and 200000.25 -
// (-0.5) × 0.5 = 200000.5, which gives WorldTransform.
const QByteArray WorldFileLines = "0.5\n0\n0\n-0.5\n300000.25\n200000.25\n";
// The world file's figures are of the top-left pixel's centre; GDAL's of its corner.
const Transform WorldTransform {300000, 0.5, 0, 200000.5, 0, -0.5};

// Picks the GDAL driver from the text after the last dot, lower-cased, so "SCAN.TIF" and
// "Scan.tiff" both give GTiff. Every other extension, including jpg and jpeg, falls through to
// JPEG.
const char *DriverFor(const QString &picture)
{
    const QString extension = picture.section('.', -1).toLower();
    if (extension == "tif" || extension == "tiff")
        return "GTiff";
    if (extension == "png")
        return "PNG";
    if (extension == "bmp")
        return "BMP";
    return "JPEG";
}

// An "esri:" prefix is cut off (mid(5)) and the rest becomes that system's ESRI WKT. Any other
// text, such as the older ESRI lines or unreadable text, is written to the .prj as given.
QByteArray ProjectionText(const QString &given)
{
    if (given.startsWith("esri:"))
        return QByteArray::fromStdString(CoordinateSystem::FromDefinition(given.mid(5).toStdString()).EsriWkt());
    return given.toUtf8();
}

} // namespace

class TestPictureGeoreference : public QObject {
    Q_OBJECT

private slots:
    // Each row builds one picture and its side files, then states what ReadPictureGeoreference
    // should report. It gives the transform's origin ("own", "world" or "none"), the exact Source
    // text and the CRS identifier, which is empty when none is expected.
    void sources_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<bool>("ownTransform"); // in the GeoTIFF tags, or GDAL's .aux.xml notes
        QTest::addColumn<QString>("ownCrs");
        QTest::addColumn<QString>("worldFile");
        QTest::addColumn<QString>("projectionFile");
        QTest::addColumn<QString>("projection"); // "esri:EPSG:..." or the file's text
        QTest::addColumn<QString>("expected");   // "own", "world" or "none"
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("crs");

        QTest::newRow("GeoTIFF tags") << "Scan.tif" << true << "EPSG:32633" << "" << "" << ""
                                      << "own" << "GeoTIFF tags" << "EPSG:32633";
        QTest::newRow("GeoTIFF tags in degrees") << "Scan.tif" << true << "EPSG:4326" << "" << "" << ""
                                                 << "own" << "GeoTIFF tags" << "EPSG:4326";
        QTest::newRow("PNG with .pgw and an ESRI .prj")
            << "Scan.png" << false << "" << "Scan.pgw" << "Scan.prj" << "esri:EPSG:27700"
            << "world" << "world file Scan.pgw with Scan.prj" << "EPSG:27700";
        QTest::newRow("PNG with .pgw and an ESRI .prj in degrees")
            << "Scan.png" << false << "" << "Scan.pgw" << "Scan.prj" << "esri:EPSG:4326"
            << "world" << "world file Scan.pgw with Scan.prj" << "EPSG:4326";
        QTest::newRow("PNG with .pngw") << "Scan.png" << false << "" << "Scan.pngw" << "" << ""
                                        << "world" << "world file Scan.pngw" << "";
        QTest::newRow("PNG with .wld") << "Scan.png" << false << "" << "Scan.wld" << "" << ""
                                       << "world" << "world file Scan.wld" << "";
        QTest::newRow("BMP with .bpw") << "Scan.bmp" << false << "" << "Scan.bpw" << "" << ""
                                       << "world" << "world file Scan.bpw" << "";
        QTest::newRow("BMP with .bmpw") << "Scan.bmp" << false << "" << "Scan.bmpw" << "" << ""
                                        << "world" << "world file Scan.bmpw" << "";
        QTest::newRow("BMP with .wld and .prj") << "Scan.bmp" << false << "" << "Scan.wld" << "Scan.prj"
                                                << "esri:EPSG:32633" << "world"
                                                << "world file Scan.wld with Scan.prj" << "EPSG:32633";
        QTest::newRow("JPEG with .jgw and an .aux.xml")
            << "Scan.jpg" << false << "EPSG:32633" << "Scan.jgw" << "" << ""
            << "world" << "world file Scan.jgw with Scan.jpg.aux.xml" << "EPSG:32633";
        QTest::newRow("JPEG with .jpgw") << "Scan.jpg" << false << "" << "Scan.jpgw" << "" << ""
                                         << "world" << "world file Scan.jpgw" << "";
        QTest::newRow(".jpeg with .jpgw") << "Scan.jpeg" << false << "" << "Scan.jpgw" << "" << ""
                                          << "world" << "world file Scan.jpgw" << "";
        QTest::newRow(".jpeg with .jpegw") << "Scan.jpeg" << false << "" << "Scan.jpegw" << "" << ""
                                           << "world" << "world file Scan.jpegw" << "";
        QTest::newRow("TIFF with .tfw, no .prj") << "Scan.tif" << false << "" << "Scan.tfw" << "" << ""
                                                 << "world" << "world file Scan.tfw" << "";
        QTest::newRow(".tif with .tifw") << "Scan.tif" << false << "" << "Scan.tifw" << "" << ""
                                         << "world" << "world file Scan.tifw" << "";
        QTest::newRow(".tiff with .tifw") << "Scan.tiff" << false << "" << "Scan.tifw" << "" << ""
                                          << "world" << "world file Scan.tifw" << "";
        QTest::newRow("upper-case names") << "SCAN.TIF" << false << "" << "SCAN.TFW" << "SCAN.PRJ"
                                          << "esri:EPSG:32633" << "world"
                                          << "world file SCAN.TFW with SCAN.PRJ" << "EPSG:32633";
        // The picture also carries the transform in its GeoTIFF tags, so the .tfw beside it must
        // be ignored.
        QTest::newRow("GeoTIFF tags before a world file")
            << "Scan.tif" << true << "EPSG:32633" << "Scan.tfw" << "" << "" << "own" << "GeoTIFF tags"
            << "EPSG:32633";
        // The CRS comes from the tags while the transform comes from the world file, and the
        // source names both.
        QTest::newRow("world file with the GeoTIFF's own CRS")
            << "Scan.tif" << false << "EPSG:32633" << "Scan.tfw" << "" << ""
            << "world" << "world file Scan.tfw with GeoTIFF tags" << "EPSG:32633";
        // GDAL's JPEG driver takes its notes before a world file; its PNG and BMP drivers the
        // world file first. Whichever GDAL takes, the source names it.
        QTest::newRow("JPEG: GDAL's notes before a world file")
            << "Scan.jpg" << true << "EPSG:27700" << "Scan.jgw" << "" << ""
            << "own" << "Scan.jpg.aux.xml" << "EPSG:27700";
        QTest::newRow("PNG: a world file before GDAL's notes")
            << "Scan.png" << true << "EPSG:27700" << "Scan.pgw" << "" << ""
            << "world" << "world file Scan.pgw with Scan.png.aux.xml" << "EPSG:27700";
        QTest::newRow("BMP: GDAL's notes alone")
            << "Scan.bmp" << true << "" << "" << "" << ""
            << "own" << "Scan.bmp.aux.xml" << "";
        // Text that is not WKT is still expected to resolve to UTM zone 33N on WGS84.
        QTest::newRow("a .prj of the older ESRI lines")
            << "Scan.png" << false << "" << "Scan.pgw" << "Scan.prj"
            << "Projection    UTM\nZone          33\nDatum         WGS84\nSpheroid      WGS84\nUnits         METERS\nParameters\n"
            << "world" << "world file Scan.pgw with Scan.prj" << "EPSG:32633";
        // An unreadable .prj does not drop the world file: the transform is kept without a CRS,
        // and the source records why.
        QTest::newRow("a .prj no one can read")
            << "Scan.png" << false << "" << "Scan.pgw" << "Scan.prj" << "this is no projection"
            << "world" << "world file Scan.pgw (Scan.prj names no coordinate system this program knows)" << "";
        // A CRS alone is not georeferencing: with no transform nothing is reported.
        QTest::newRow("a CRS without a transform") << "Scan.tif" << false << "EPSG:32633" << "" << "" << ""
                                                   << "none" << "" << "";
        // Only world files named after the picture count, so Other.pgw is ignored.
        QTest::newRow("a world file of another picture") << "Scan.png" << false << "" << "Other.pgw" << "" << ""
                                                         << "none" << "" << "";
        QTest::newRow("a plain PNG") << "Scan.png" << false << "" << "" << "" << "" << "none" << "" << "";
        QTest::newRow("a plain BMP") << "Scan.bmp" << false << "" << "" << "" << "" << "none" << "" << "";
    }
    void sources()
    {
        QFETCH(QString, picture);
        QFETCH(bool, ownTransform);
        QFETCH(QString, ownCrs);
        QFETCH(QString, worldFile);
        QFETCH(QString, projectionFile);
        QFETCH(QString, projection);
        QFETCH(QString, expected);
        QFETCH(QString, source);
        QFETCH(QString, crs);

        // Each row gets a fresh folder, so files from earlier rows cannot be picked up.
        QTemporaryDir folder;
        const QDir dir(folder.path());
        {
            // The braces end the lifetime of the dataset that was saved to disk. That happens
            // before the side files are written and the picture is read back.
            GdalDataset pixels = GeoFixtures::MemoryPicture(40, 30, 3, 256);
            std::optional<CoordinateSystem> system;
            if (!ownCrs.isEmpty())
                system = CoordinateSystem::FromDefinition(ownCrs.toStdString());
            // With ownTransform false, only the CRS (if any) is attached. This is how the "CRS
            // without a transform" and "with the GeoTIFF's own CRS" rows arise.
            GeoFixtures::Georeference(pixels.get(), ownTransform ? std::optional(OwnTransform) : std::nullopt, system);
            GeoFixtures::Save(pixels.get(), DriverFor(picture), dir.filePath(picture));
        }
        if (!worldFile.isEmpty())
            GeoFixtures::WriteText(dir.filePath(worldFile), WorldFileLines);
        if (!projectionFile.isEmpty())
            GeoFixtures::WriteText(dir.filePath(projectionFile), ProjectionText(projection));

        const std::optional<PictureGeoreference> read =
            ReadPictureGeoreference(GeoFixtures::Path(dir.filePath(picture)));
        // A missing result must match "none" exactly. This also ends the row when nothing was
        // read.
        QCOMPARE(read.has_value(), expected != "none");
        if (!read)
            return;
        // "world" rows expect the half-pixel shift to have been applied, not the world file's
        // figures as written.
        QCOMPARE(read->GeoTransform, expected == "own" ? OwnTransform : WorldTransform);
        QCOMPARE(QString::fromStdString(read->Source), source);
        QCOMPARE(read->Crs.has_value(), !crs.isEmpty());
        if (read->Crs) {
            QCOMPARE(QString::fromStdString(read->Crs->Identifier()), crs);
            // The identifier alone could match by text. SameAs also checks that the system really
            // is the one named.
            QVERIFY(read->Crs->SameAs(CoordinateSystem::FromDefinition(crs.toStdString())));
        }
    }

    void notAPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no such file") << "Missing.tif";
        QTest::newRow("a folder with a world file beside it") << "Folder.tif";
    }
    // Folder.tif is made in every row. Beside the tested name a .tfw is written: Missing.tfw with
    // no picture at all, or Folder.tfw beside a directory. A world file whose picture is not a
    // readable file must give nothing.
    void notAPicture()
    {
        QFETCH(QString, name);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        QVERIFY(dir.mkdir("Folder.tif"));
        GeoFixtures::WriteText(dir.filePath(QString(name).replace(".tif", ".tfw")), WorldFileLines);
        QVERIFY(!ReadPictureGeoreference(GeoFixtures::Path(dir.filePath(name))));
    }

    void question_data()
    {
        QTest::addColumn<QString>("crs");
        QTest::addColumn<QString>("question");
        QTest::newRow("named by its code") << "EPSG:32633"
                                           << "This picture carries its own georeferencing (EPSG:32633). Use it as the calibration?";
        QTest::newRow("no CRS") << ""
                                << "This picture carries its own georeferencing (no coordinate system named). Use it as the calibration?";
    }
    // Only Crs is set on a default PictureGeoreference. The question names the identifier, or says
    // none is named when Crs is empty.
    void question()
    {
        QFETCH(QString, crs);
        QFETCH(QString, question);
        PictureGeoreference georeference;
        if (!crs.isEmpty())
            georeference.Crs = CoordinateSystem::FromDefinition(crs.toStdString());
        QCOMPARE(QString::fromStdString(GeoreferenceQuestion(georeference)), question);
    }
};

QTEST_GUILESS_MAIN(TestPictureGeoreference)
#include "tst_picturegeoreference.moc"
