// GeoTIFF copies of scans: compressed as the scan was, the same pixels at the same depth with
// the same palette (read back by GDAL and by the program's own decoders), georeferenced as
// asked, and the file whole or not there at all.

#include "GeoFixtures.h"

#include "decoders/BitmapFile.h"
#include "errors/Errors.h"
#include "georeferencing/GeoTiffCopy.h"
#include "georeferencing/PictureGeoreference.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using GeoFixtures::In;
using Transform = std::array<double, 6>;

namespace {

const Transform Turned30 = GeoFixtures::Turned(512345.25, 5401234.5, 0.25, 30);

// A picture written by Qt, for the BMP depths GDAL does not write (1-bit).
void SaveWithQt(const QString &path, QImage::Format format, const QList<QRgb> &colours)
{
    // Filling the picture row by row from a fixed seed makes the same file on every run, so a
    // failing case can be repeated.
    constexpr int width = 123, height = 77; // odd sizes: rows that end inside a byte or tile
    QImage image(width, height, format);
    if (!colours.isEmpty())
        image.setColorTable(colours);
    std::uint32_t state = 777;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A linear congruential step over 32-bit unsigned arithmetic: the wrap-around on
            // overflow is defined and is part of the sequence.
            state = state * 1664525u + 1013904223u;
            // With no colour table each pixel takes its red, green and blue from the state's upper
            // three bytes; with a table it takes an index, the top byte reduced modulo the number
            // of colours, so every index stays inside the table.
            if (colours.isEmpty())
                image.setPixel(x, y, qRgb(state >> 24, (state >> 16) & 0xff, (state >> 8) & 0xff));
            else
                image.setPixel(x, y, (state >> 24) % static_cast<unsigned>(colours.size()));
        }
    // Without the source there is nothing to test, so the whole run stops here.
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
}

// Gives each index its own colour from fixed multiples, so a copy that reorders or drops entries
// shows up; index 1, for example, gives {37, 244, 91}.
std::vector<std::array<short, 3>> Palette(int count)
{
    std::vector<std::array<short, 3>> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back({short(i * 37 % 256), short(255 - i * 11 % 256), short(i * 91 % 256)});
    return palette;
}

// Writes the source picture of a case into `path`.
void MakeSource(const QString &kind, const QString &path)
{
    using GeoFixtures::MemoryPicture;
    using GeoFixtures::Save;
    // The kind must be one of the row names of copies_data; any other name stops the run. The BMP
    // depths and colours GDAL does not write go through SaveWithQt.
    constexpr int width = 301, height = 263; // more than one tile each way, and part tiles
    if (kind == "G4 TIFF, min-is-white")
        Save(MemoryPicture(width, height, 1, 2).get(), "GTiff", path,
             {"NBITS=1", "COMPRESS=CCITTFAX4", "PHOTOMETRIC=MINISWHITE"});
    else if (kind == "G4 TIFF, min-is-black")
        Save(MemoryPicture(width, height, 1, 2).get(), "GTiff", path,
             {"NBITS=1", "COMPRESS=CCITTFAX4", "PHOTOMETRIC=MINISBLACK"});
    else if (kind == "G3 TIFF")
        Save(MemoryPicture(width, height, 1, 2).get(), "GTiff", path, {"NBITS=1", "COMPRESS=CCITTFAX3"});
    else if (kind == "1-bit TIFF of two colours")
        Save(MemoryPicture(width, height, 1, 2, {{0, 0, 255}, {255, 255, 0}}).get(), "GTiff", path,
             {"NBITS=1", "COMPRESS=PACKBITS"});
    else if (kind == "LZW palette TIFF")
        Save(MemoryPicture(width, height, 1, 200, Palette(200)).get(), "GTiff", path, {"COMPRESS=LZW"});
    else if (kind == "4-bit PackBits TIFF")
        Save(MemoryPicture(width, height, 1, 16, Palette(16)).get(), "GTiff", path,
             {"NBITS=4", "COMPRESS=PACKBITS"});
    else if (kind == "uncompressed RGB TIFF")
        Save(MemoryPicture(width, height, 3, 256).get(), "GTiff", path);
    else if (kind == "Deflate RGB TIFF with a predictor")
        Save(MemoryPicture(width, height, 3, 256).get(), "GTiff", path, {"COMPRESS=DEFLATE", "PREDICTOR=2"});
    else if (kind == "band-interleaved LZW TIFF")
        Save(MemoryPicture(width, height, 3, 256).get(), "GTiff", path, {"COMPRESS=LZW", "INTERLEAVE=BAND"});
    else if (kind == "JPEG TIFF")
        Save(MemoryPicture(width, height, 3, 256).get(), "GTiff", path, {"COMPRESS=JPEG", "PHOTOMETRIC=YCBCR"});
    else if (kind == "RGB PNG")
        Save(MemoryPicture(width, height, 3, 256).get(), "PNG", path);
    else if (kind == "1-bit PNG")
        Save(MemoryPicture(width, height, 1, 2).get(), "PNG", path, {"NBITS=1"});
    else if (kind == "palette PNG")
        Save(MemoryPicture(width, height, 1, 50, Palette(50)).get(), "PNG", path);
    else if (kind == "colour JPEG")
        Save(MemoryPicture(width, height, 3, 256).get(), "JPEG", path, {"QUALITY=80"});
    else if (kind == "grey JPEG")
        Save(MemoryPicture(width, height, 1, 256).get(), "JPEG", path);
    else if (kind == "1-bit BMP, black and white")
        SaveWithQt(path, QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else if (kind == "1-bit BMP, white and black")
        SaveWithQt(path, QImage::Format_Mono, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
    else if (kind == "1-bit BMP of two colours")
        SaveWithQt(path, QImage::Format_Mono, {qRgb(0, 90, 0), qRgb(250, 240, 200)});
    else if (kind == "8-bit BMP")
        Save(MemoryPicture(width, height, 1, 256, Palette(256)).get(), "BMP", path);
    else if (kind == "24-bit BMP")
        SaveWithQt(path, QImage::Format_RGB888, {});
    else
        qFatal("no such source %s", qPrintable(kind));
    // Without this a third file could turn up in the folder listings that copies compares.
    QFile::remove(path + ".aux.xml"); // GDAL's notes of what the format could not hold
}

// GDAL reports no COMPRESSION item for an uncompressed file, so that case is given the name
// "NONE", which the rows use.
QString CompressionOf(GDALDatasetH dataset)
{
    const char *compression = GDALGetMetadataItem(dataset, "COMPRESSION", "IMAGE_STRUCTURE");
    return compression != nullptr ? compression : "NONE";
}

// GDAL gives null when the band has no NBITS item, which becomes an empty QString. Rows for
// full-byte bands expect exactly that.
QString BitsOf(GDALDatasetH dataset)
{
    return GDALGetMetadataItem(GDALGetRasterBand(dataset, 1), "NBITS", "IMAGE_STRUCTURE");
}

// Reads the Photometric tag with libtiff itself. Gives -1 if libtiff cannot open the file, and 0
// if the tag is not read, because the value starts at 0.
int TiffPhotometric(const QString &path)
{
    // Keeps libtiff's warnings out of the test output.
    TIFFSetWarningHandler(nullptr);
    TIFF *tiff = TIFFOpen(path.toUtf8().constData(), "r");
    if (tiff == nullptr)
        return -1;
    std::uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFClose(tiff);
    return photometric;
}

// Checksums a whole band. This compares the source's pixels with the copy's without reading them
// into the test.
int Checksum(GDALDatasetH dataset, int band)
{
    return GDALChecksumImage(GDALGetRasterBand(dataset, band), 0, 0, GDALGetRasterXSize(dataset),
                             GDALGetRasterYSize(dataset));
}

// The colours the pixel values 0, 1... show, as GDAL reads them.
std::vector<std::array<short, 3>> ColoursOf(GDALDatasetH dataset)
{
    // The vector is empty when the band has no colour table, as for RGB, so two pictures without
    // tables compare equal. Only the first three components are kept; alpha is ignored.
    std::vector<std::array<short, 3>> colours;
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(dataset, 1));
    for (int i = 0; table != nullptr && i < GDALGetColorEntryCount(table); ++i) {
        const GDALColorEntry *entry = GDALGetColorEntry(table, i);
        colours.push_back({entry->c1, entry->c2, entry->c3});
    }
    return colours;
}

// The comparison ignores axis order for geographic systems and the data-axis mapping, so a system
// read back from the file matches the one asked for even if GDAL orders its axes differently.
bool SameSystem(const OGRSpatialReference &one, const CoordinateSystem &other)
{
    const char *const criteria[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS",
                                    "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return one.IsSame(&other.Reference(), criteria) != 0;
}

// The tolerance on each figure is 1e-9 times the larger of that figure's size and the pixel size.
// An origin of 512345.25 may move by about 5e-4. A term near zero beside a pixel size of 0.25 may
// move by only 2.5e-10.
void CompareTransforms(const Transform &read, const Transform &written)
{
    const double pixelSize = std::hypot(written[1], written[2]);
    for (int i = 0; i < 6; ++i)
        QVERIFY2(std::fabs(read[i] - written[i]) <= 1e-9 * std::max(std::fabs(written[i]), pixelSize),
                 qPrintable(QString("figure %1: %2 written, %3 read")
                                .arg(i)
                                .arg(written[i], 0, 'g', 17)
                                .arg(read[i], 0, 'g', 17)));
}

// What GDAL says of its work while it copies: whether it moved a JPEG's data untouched is said
// nowhere else (a colour JPEG moved untouched still decodes a little differently from a TIFF,
// whose reader upsamples the colour differently).
constexpr const char *JpegMovedMessage = "special copy mode from a JPEG";

// Turns on GDAL's debug output and pushes a handler that collects every message raised in this
// thread, errors included. Stop must be called before later GDAL work, so that reads are not
// recorded and debug output is off again.
class GdalDebugWatcher {
public:
    GdalDebugWatcher()
    {
        CPLSetConfigOption("CPL_DEBUG", "ON");
        CPLPushErrorHandlerEx(Keep, this);
    }
    // The destructor also stops the watcher, so a test that fails before calling Stop still
    // restores GDAL's handler.
    ~GdalDebugWatcher() { Stop(); }
    void Stop()
    {
        // watching_ guards the pop, so calling Stop and then the destructor pops the handler only
        // once.
        if (!watching_)
            return;
        CPLPopErrorHandler();
        CPLSetConfigOption("CPL_DEBUG", nullptr);
        watching_ = false;
    }
    // A plain substring search over every message heard so far.
    bool Heard(const char *words) const { return said_.contains(words); }

private:
    // The static callback finds its watcher through the user data that CPLPushErrorHandlerEx
    // registered, which is this object.
    static void CPL_STDCALL Keep(CPLErr, CPLErrorNum, const char *message)
    {
        static_cast<GdalDebugWatcher *>(CPLGetErrorHandlerUserData())->said_ += QString(message) + "\n";
    }
    // Every message heard, each ended by a newline.
    QString said_;
    bool watching_ = true;
};

// The listing includes hidden and system entries, so leftovers with a leading dot are counted too.
// QDir sorts by name, ignoring case, which fixes the order the expected lists are written in.
QStringList FilesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestGeoTiffCopy : public QObject {
    Q_OBJECT

private slots:
    void copies_data()
    {
        // The row's name is the kind of scan made for it (see MakeSource).
        QTest::addColumn<QString>("file");
        // Holds GDAL's name for the copy's compression, as CompressionOf gives it.
        QTest::addColumn<QString>("compression");
        // Holds the NBITS the copy's band reports. Empty means none, as for full 8-bit bands.
        QTest::addColumn<QString>("bits");
        QTest::addColumn<int>("photometric"); // of the TIFF written; -1: whatever GDAL chooses
        // False for JPEG rows, where the pixels decode differently, so the checksums and pixel
        // comparisons are skipped.
        QTest::addColumn<bool>("samePixels");
        // An empty value means no system is asked for, and the copy must then carry none.
        QTest::addColumn<QString>("crs");
        QTest::addColumn<bool>("movedAsItIs"); // JPEG data moved into the TIFF untouched
        // Used by the grey JPEG row, whose Photometric tag is not checked.
        constexpr int any = -1;
        // The 1-bit rows expect 1-bit copies: compressed with G4, G3 or PackBits as the scan was,
        // or with G4 when the scan was a 1-bit BMP.
        QTest::newRow("G4 TIFF, min-is-white")
            << "Scan.tif" << "CCITTFAX4" << "1" << PHOTOMETRIC_MINISWHITE << true << "EPSG:32633" << false;
        QTest::newRow("G4 TIFF, min-is-black")
            << "Scan.tif" << "CCITTFAX4" << "1" << PHOTOMETRIC_MINISBLACK << true << "EPSG:27700" << false;
        QTest::newRow("G3 TIFF")
            << "Scan.tif" << "CCITTFAX3" << "1" << PHOTOMETRIC_MINISBLACK << true << "EPSG:32633" << false;
        QTest::newRow("1-bit TIFF of two colours")
            << "Scan.tif" << "PACKBITS" << "1" << PHOTOMETRIC_PALETTE << true << "" << false;
        QTest::newRow("LZW palette TIFF")
            << "Scan.tif" << "LZW" << "" << PHOTOMETRIC_PALETTE << true << "EPSG:32633" << false;
        QTest::newRow("4-bit PackBits TIFF")
            << "Scan.tif" << "PACKBITS" << "4" << PHOTOMETRIC_PALETTE << true << "EPSG:32633" << false;
        // The uncompressed source stays uncompressed. The TIFFs that carry a compression keep it,
        // and PNGs come out as Deflate.
        QTest::newRow("uncompressed RGB TIFF")
            << "Scan.tif" << "NONE" << "" << PHOTOMETRIC_RGB << true << "EPSG:4326" << false;
        QTest::newRow("Deflate RGB TIFF with a predictor")
            << "Scan.tif" << "DEFLATE" << "" << PHOTOMETRIC_RGB << true << "EPSG:32633" << false;
        QTest::newRow("band-interleaved LZW TIFF")
            << "Scan.tif" << "LZW" << "" << PHOTOMETRIC_RGB << true << "EPSG:32633" << false;
        QTest::newRow("JPEG TIFF")
            << "Scan.tif" << "YCbCr JPEG" << "" << PHOTOMETRIC_YCBCR << false << "EPSG:32633" << false;
        QTest::newRow("RGB PNG")
            << "Scan.png" << "DEFLATE" << "" << PHOTOMETRIC_RGB << true << "EPSG:32633" << false;
        QTest::newRow("1-bit PNG")
            << "Scan.png" << "DEFLATE" << "1" << PHOTOMETRIC_MINISBLACK << true << "EPSG:32633" << false;
        QTest::newRow("palette PNG")
            << "Scan.png" << "DEFLATE" << "" << PHOTOMETRIC_PALETTE << true << "EPSG:2227" << false;
        // JPEG sources are the only rows that expect GDAL to move the JPEG data untouched.
        QTest::newRow("colour JPEG")
            << "Scan.jpg" << "YCbCr JPEG" << "" << PHOTOMETRIC_YCBCR << false << "EPSG:32633" << true;
        QTest::newRow("grey JPEG")
            << "Scan.jpg" << "JPEG" << "" << any << true << "EPSG:32633" << true;
        // Which 1-bit BMP row gets black-is-zero, white-is-zero or a palette depends on the order
        // and colours of the BMP's two-entry table.
        QTest::newRow("1-bit BMP, black and white")
            << "Scan.bmp" << "CCITTFAX4" << "1" << PHOTOMETRIC_MINISBLACK << true << "EPSG:32633" << false;
        QTest::newRow("1-bit BMP, white and black")
            << "Scan.bmp" << "CCITTFAX4" << "1" << PHOTOMETRIC_MINISWHITE << true << "" << false;
        QTest::newRow("1-bit BMP of two colours")
            << "Scan.bmp" << "CCITTFAX4" << "1" << PHOTOMETRIC_PALETTE << true << "EPSG:32633" << false;
        // The 8-bit and 24-bit BMPs are stored uncompressed, and the rows expect LZW for their
        // copies.
        QTest::newRow("8-bit BMP")
            << "Scan.bmp" << "LZW" << "" << PHOTOMETRIC_PALETTE << true << "EPSG:32633" << false;
        QTest::newRow("24-bit BMP")
            << "Scan.bmp" << "LZW" << "" << PHOTOMETRIC_RGB << true << "EPSG:32633" << false;
    }
    void copies()
    {
        // The row's name is also the kind of source MakeSource is asked for.
        const QString kind = QTest::currentDataTag();
        QFETCH(QString, file);
        QFETCH(QString, compression);
        QFETCH(QString, bits);
        QFETCH(int, photometric);
        QFETCH(bool, samePixels);
        QFETCH(QString, crs);
        QFETCH(bool, movedAsItIs);
        // The temporary folder and everything in it are deleted when the test ends.
        QTemporaryDir folder;
        const QDir dir(folder.path());
        const QString sourcePath = dir.filePath(file);
        const QString outputPath = dir.filePath("Scan_georeferenced.tif");
        MakeSource(kind, sourcePath);
        std::optional<CoordinateSystem> system;
        if (!crs.isEmpty())
            system = CoordinateSystem::FromDefinition(crs.toStdString());

        // The watcher starts just before the write, so it hears GDAL's note of moving JPEG data.
        // It is stopped right after, before the checks open any file.
        GdalDebugWatcher watcher;
        QVERIFY(WriteGeoTiffCopy(sourcePath.toStdString(), outputPath.toStdString(), Turned30, system));
        watcher.Stop();
        // The lists are joined into one string so that a failure shows both full listings. The
        // check proves the write left no other files.
        QCOMPARE(FilesIn(dir.path()).join(" "), QStringList({file, "Scan_georeferenced.tif"}).join(" "));

        const GdalDataset source = GeoFixtures::Open(sourcePath);
        const GdalDataset copy = GeoFixtures::Open(outputPath);
        QVERIFY(copy);
        QCOMPARE(QString(GDALGetDriverShortName(GDALGetDatasetDriver(copy.get()))), QString("GTiff"));
        QCOMPARE(CompressionOf(copy.get()), compression);
        QCOMPARE(BitsOf(copy.get()), bits);
        if (photometric >= 0)
            QCOMPARE(TiffPhotometric(outputPath), photometric);
        // The copy is checked to be tiled in 256-pixel blocks. The 301 x 263 sources then need 2 x
        // 2 tiles, with part tiles on the right and bottom.
        int blockWidth = 0, blockHeight = 0;
        GDALGetBlockSize(GDALGetRasterBand(copy.get(), 1), &blockWidth, &blockHeight);
        QCOMPARE(blockWidth, 256); // tiled
        QCOMPARE(blockHeight, 256);

        QCOMPARE(GDALGetRasterXSize(copy.get()), GDALGetRasterXSize(source.get()));
        QCOMPARE(GDALGetRasterYSize(copy.get()), GDALGetRasterYSize(source.get()));
        QCOMPARE(GDALGetRasterCount(copy.get()), GDALGetRasterCount(source.get()));
        // Every band is compared, so an RGB copy with two channels swapped still fails.
        if (samePixels)
            for (int band = 1; band <= GDALGetRasterCount(source.get()); ++band)
                QCOMPARE(Checksum(copy.get(), band), Checksum(source.get(), band));
        // A TIFF palette has an entry for every value of its depth; those the scan had are kept.
        const auto sourceColours = ColoursOf(source.get());
        auto copyColours = ColoursOf(copy.get());
        // The 200-colour LZW scan, written at 8 bits, gets a copy table of 256 entries. Only the
        // first 200 are compared after the resize.
        QVERIFY(copyColours.size() >= sourceColours.size());
        copyColours.resize(sourceColours.size());
        QCOMPARE(copyColours, sourceColours);
        // Only GDAL's debug message shows that the JPEG data was moved rather than encoded again.
        if (movedAsItIs)
            QVERIFY2(watcher.Heard(JpegMovedMessage), "the JPEG data was encoded again");

        Transform read {};
        QCOMPARE(GDALGetGeoTransform(copy.get(), read.data()), CE_None);
        CompareTransforms(read, Turned30);
        const OGRSpatialReferenceH written = GDALGetSpatialRef(copy.get());
        // A system is written exactly when one was asked for.
        QCOMPARE(written != nullptr, system.has_value());
        if (system)
            QVERIFY(SameSystem(*OGRSpatialReference::FromHandle(written), *system));

        // The program itself opens the copy at the scan's own depth, every pixel as it was.
        const Picture before = LoadBitmapFile(sourcePath.toStdString());
        const Picture after = LoadBitmapFile(outputPath.toStdString());
        QCOMPARE(after.Width(), before.Width());
        QCOMPARE(after.Height(), before.Height());
        // A 1-bit copy must still load as 1-bit, not widened to bytes.
        if (bits == "1")
            QCOMPARE(after.Layout(), PixelLayout::Indexed1);
        // Reports the first changed pixel, by position, and stops there.
        if (samePixels)
            for (int y = 0; y < before.Height(); ++y)
                for (int x = 0; x < before.Width(); ++x)
                    if (after.Pixel(x, y) != before.Pixel(x, y))
                        QFAIL(qPrintable(QString("pixel (%1, %2) changed").arg(x).arg(y)));
    }

    // A GeoTIFF of points (RasterPixelIsPoint) would move the copy half a pixel.
    void aSourceOfPointsGivesACopyOfAreas()
    {
        // The points source gets an ordinary transform and a system of its own. Then it is marked
        // as a grid of points rather than areas.
        QTemporaryDir folder;
        const QDir dir(folder.path());
        {
            // The inner block closes the in-memory picture once it is saved, before the copy is
            // written from the file.
            GdalDataset pixels = GeoFixtures::MemoryPicture(50, 40, 1, 256);
            GeoFixtures::Georeference(pixels.get(), Transform {1000, 1, 0, 2000, 0, -1},
                                      CoordinateSystem::FromDefinition("EPSG:32633"));
            GDALSetMetadataItem(pixels.get(), GDALMD_AREA_OR_POINT, GDALMD_AOP_POINT, nullptr);
            GeoFixtures::Save(pixels.get(), "GTiff", dir.filePath("Points.tif"));
        }
        const CoordinateSystem system = CoordinateSystem::FromDefinition("EPSG:32633");
        // Both passes write the same Copy.tif, so the second pass also checks that the first one's
        // file is replaced.
        for (const bool withCrs : {true, false}) {
            QVERIFY(WriteGeoTiffCopy(In(dir, "Points.tif"), In(dir, "Copy.tif"),
                                     Turned30, withCrs ? std::optional(system) : std::nullopt));
            const GdalDataset copy = GeoFixtures::Open(dir.filePath("Copy.tif"));
            Transform read {};
            QCOMPARE(GDALGetGeoTransform(copy.get(), read.data()), CE_None);
            CompareTransforms(read, Turned30);
            // GDAL gives null when the item is missing, which becomes an empty QString.
            const QString kind = GDALGetMetadataItem(copy.get(), GDALMD_AREA_OR_POINT, nullptr);
            // With a system asked for, the copy says Area outright. Without one it says nothing,
            // which GeoTIFF also reads as areas.
            QCOMPARE(kind, withCrs ? QString(GDALMD_AOP_AREA) : QString()); // none said: areas
            // No CRS asked for: the source's own is not carried over.
            QCOMPARE(GDALGetSpatialRef(copy.get()) != nullptr, withCrs);
        }
    }

    // The copy must be read by the program's own georeference reader from its GeoTIFF tags, with
    // the system and transform it was written with.
    void theCopyReadsAsTheScansOwnGeoreferencing()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        MakeSource("1-bit BMP, white and black", dir.filePath("Scan.bmp"));
        const CoordinateSystem system = CoordinateSystem::FromDefinition("EPSG:32633");
        QVERIFY(WriteGeoTiffCopy(In(dir, "Scan.bmp"), In(dir, "Scan.tif"), Turned30, system));
        const std::optional<PictureGeoreference> read = ReadPictureGeoreference(In(dir, "Scan.tif"));
        QVERIFY(read);
        QCOMPARE(QString::fromStdString(read->Source), QString("GeoTIFF tags"));
        QVERIFY(read->Crs && read->Crs->SameAs(system));
        CompareTransforms(read->GeoTransform, Turned30);
    }

    // The callback returns true to let the copy go on.
    void progress()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        MakeSource("RGB PNG", dir.filePath("Scan.png"));
        std::vector<double> heard;
        QVERIFY(WriteGeoTiffCopy(In(dir, "Scan.png"), In(dir, "Scan.tif"), Turned30,
                                 std::nullopt, [&](double fraction) {
                                     heard.push_back(fraction);
                                     return true;
                                 }));
        QVERIFY(!heard.empty());
        // The fractions may repeat but must never go back, and the last one heard must be exactly
        // 1.0.
        QVERIFY(std::is_sorted(heard.begin(), heard.end()));
        QCOMPARE(heard.back(), 1.0);
    }

    // Stopped or failing part-way, the copy leaves nothing, and an older file of that name stands.
    void stoppedCopiesLeaveNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stopped at once") << "stop";
        QTest::newRow("stopped half-way") << "stop half-way";
        QTest::newRow("the progress function fails") << "throw";
    }
    void stoppedCopiesLeaveNothing()
    {
        QFETCH(QString, how);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        MakeSource("24-bit BMP", dir.filePath("Scan.bmp"));
        // The older file's known text shows afterwards whether it was left as it was.
        GeoFixtures::WriteText(dir.filePath("Scan.tif"), "an older copy");
        // Returning false stops the copy. "stop" refuses at the first report. "stop half-way" goes
        // on while the fraction is below 0.5, so 0.25 goes on and 0.5 stops. "throw" must reach
        // the caller as the same exception.
        const CopyProgress progress = [&](double fraction) {
            if (how == "throw")
                throw std::runtime_error("the window is gone");
            return how == "stop half-way" ? fraction < 0.5 : false;
        };
        // finished starts as true because a throw leaves it unassigned. The check below accepts
        // that only for the "throw" row.
        bool finished = true;
        try {
            finished = WriteGeoTiffCopy(In(dir, "Scan.bmp"), In(dir, "Scan.tif"),
                                        Turned30, std::nullopt, progress);
            // Reached only when nothing was thrown, which the "throw" row must not allow.
            QVERIFY(how != "throw");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString(error.what()), QString("the window is gone"));
        }
        QVERIFY(!finished || how == "throw");
        // Neither the new copy nor any part-written file is left beside the source and the older
        // file.
        QCOMPARE(FilesIn(dir.path()), QStringList({"Scan.bmp", "Scan.tif"}));
        QFile old(dir.filePath("Scan.tif"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an older copy"));
    }

    // Notes GDAL kept on an older file of the name would override the new file's georeferencing.
    void replacesAnOlderCopyAndItsNotes()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        MakeSource("8-bit BMP", dir.filePath("Scan.bmp"));
        {
            GdalDataset older = GeoFixtures::MemoryPicture(10, 10, 1, 256);
            GeoFixtures::Save(older.get(), "GTiff", dir.filePath("Scan.tif"));
        }
        // These notes hold a different transform. If they survived the replacement, GDAL would
        // apply them when opening the new file.
        GeoFixtures::WriteText(dir.filePath("Scan.tif.aux.xml"),
                               "<PAMDataset><GeoTransform>1, 1, 0, 1, 0, -1</GeoTransform></PAMDataset>\n");
        ::chmod(dir.filePath("Scan.tif").toUtf8().constData(), 0640);
        QVERIFY(WriteGeoTiffCopy(In(dir, "Scan.bmp"), In(dir, "Scan.tif"), Turned30, std::nullopt));
        // The notes file is gone, and nothing else is left behind.
        QCOMPARE(FilesIn(dir.path()), QStringList({"Scan.bmp", "Scan.tif"}));
        struct stat info {};
        QCOMPARE(::stat(dir.filePath("Scan.tif").toUtf8().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0640u); // the replaced file's mode is kept
        const GdalDataset copy = GeoFixtures::Open(dir.filePath("Scan.tif"));
        // 301 is MakeSource's width, so this is the new picture and not the older 10 x 10 one.
        QCOMPARE(GDALGetRasterXSize(copy.get()), 301);
        Transform read {};
        QCOMPARE(GDALGetGeoTransform(copy.get(), read.data()), CE_None);
        // The transform comes from the copy's own tags, not from the deleted notes.
        CompareTransforms(read, Turned30);
    }

    // The copy is written through the link, and the link survives. The target, which held only
    // text before, now opens as a picture.
    void writingThroughALinkKeepsTheLink()
    {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        MakeSource("RGB PNG", dir.filePath("Scan.png"));
        GeoFixtures::WriteText(dir.filePath("Target.tif"), "old");
        QVERIFY(QFile::link(dir.filePath("Target.tif"), dir.filePath("Link.tif")));
        QVERIFY(WriteGeoTiffCopy(In(dir, "Scan.png"), In(dir, "Link.tif"), Turned30, std::nullopt));
        QVERIFY(QFileInfo(dir.filePath("Link.tif")).isSymLink());
        QVERIFY(GeoFixtures::Open(dir.filePath("Target.tif")));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reason");
        // Each reason is a part of the DigitizerError message, checked as a substring.
        QTest::newRow("a source that is no picture") << "Text.png" << "Copy.tif" << "Unable to read Text.png";
        QTest::newRow("no source") << "Missing.png" << "Copy.tif" << "Unable to read Missing.png";
        // Here the output path names an existing directory.
        QTest::newRow("a folder in the way") << "Scan.png" << "Folder" << "denied";
        QTest::newRow("no such folder") << "Scan.png" << "Missing/Copy.tif" << "Invalid filename";
    }
    void failures()
    {
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        MakeSource("RGB PNG", dir.filePath("Scan.png"));
        // A file named as a PNG that holds only text, for the first row.
        GeoFixtures::WriteText(dir.filePath("Text.png"), "not a picture");
        // The folder that stands in the way in the "a folder in the way" row.
        QVERIFY(dir.mkdir("Folder"));
        // The listing before the call; a failed copy must leave it unchanged.
        const QStringList before = FilesIn(dir.path());
        try {
            (void)WriteGeoTiffCopy(In(dir, source), In(dir, output), Turned30, std::nullopt);
            QFAIL("the copy was written");
        } catch (const DigitizerError &error) {
            QVERIFY2(QString(error.what()).contains(reason), error.what());
        }
        QCOMPARE(FilesIn(dir.path()), before);
    }
};

QTEST_GUILESS_MAIN(TestGeoTiffCopy)
#include "tst_geotiffcopy.moc"
