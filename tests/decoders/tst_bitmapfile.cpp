// Opening bitmaps: every good file of the shared corpus matches its reference rendering,
// damaged files are refused with the documented messages instead of showing garbage, and the
// extension, in any case, chooses the decoder (BMP, TIFF, PNG, JPEG).

#include "decoders/BitmapFile.h"
#include "errors/Errors.h"
#include "picture/PictureImage.h"
#include "support/BmpCorpus.h"
#include "view/MapPicture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

namespace {

// Compares colours only: both sides are rebuilt with qRgb, so alpha never counts. A size mismatch
// is false at once, before any pixel is read.
bool SamePixels(const QImage &loaded, const QImage &reference)
{
    if (loaded.size() != reference.size())
        return false;
    // The reference may be stored in any QImage format, such as indexed or 16-bit. Converting it
    // to RGB32 makes pixel() give its colour the same way the loaded picture's does.
    const QImage expected = reference.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < loaded.height(); ++y) {
        for (int x = 0; x < loaded.width(); ++x) {
            // Rebuilding each pixel from red, green and blue drops alpha on both sides. So a
            // reference with transparent or half-transparent pixels still matches an opaque loaded
            // picture of the same colours.
            if (qRgb(qRed(loaded.pixel(x, y)), qGreen(loaded.pixel(x, y)), qBlue(loaded.pixel(x, y)))
                != qRgb(qRed(expected.pixel(x, y)), qGreen(expected.pixel(x, y)), qBlue(expected.pixel(x, y))))
                return false;
        }
    }
    return true;
}

// Empty means the file loaded. Otherwise this is the text of whatever std::exception
// LoadBitmapFile threw, whatever its type. An exception not derived from std::exception escapes
// and fails the test.
std::string ErrorOf(const std::string &path)
{
    try {
        LoadBitmapFile(path);
    } catch (const std::exception &error) {
        return error.what();
    }
    return {};
}

// A 6 x 4 picture of one colour as a file of `kind` ("bmp", "png", "jpg" or "tif") at `path`.
bool WriteKind(const QString &kind, const QString &path, QRgb colour)
{
    // Qt writes BMP, PNG and JPEG, with the format taken from `kind`. Quality 100 keeps JPEG's
    // loss as small as Qt allows.
    if (kind != "tif") {
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(path, kind.toLatin1().constData(), 100);
    }
    // TIFF is written through libtiff: 8-bit RGB samples, contiguous, LZW compressed, one scanline
    // per row of 18 bytes (6 pixels × 3).
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (tiff == nullptr)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 6u);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4u);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Once a scanline fails, `written` stays false. The && skips writing every later row, so one
    // failure is enough to report false.
    bool written = true;
    for (std::uint32_t y = 0; y < 4; ++y) {
        std::uint8_t row[18];
        for (int x = 0; x < 6; ++x) {
            row[3 * x] = std::uint8_t(qRed(colour));
            row[3 * x + 1] = std::uint8_t(qGreen(colour));
            row[3 * x + 2] = std::uint8_t(qBlue(colour));
        }
        written = written && TIFFWriteScanline(tiff, row, y, 0) == 1;
    }
    // The file is closed after the loop whether or not a row failed.
    TIFFClose(tiff);
    return written;
}

} // namespace

class TestBitmapFile : public QObject {
    Q_OBJECT
private slots:
    void goodFilesMatchTheirReference_data();
    void goodFilesMatchTheirReference();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void badFilesNeverCrash();
    void namesAndMissingFiles_data();
    void namesAndMissingFiles();
    void failedLoadKeepsThePicture();
    void extensionChoosesTheDecoder_data();
    void extensionChoosesTheDecoder();
};

void TestBitmapFile::goodFilesMatchTheirReference_data()
{
    // Each name is a file under the corpus's g/ folder. Its references are looked up in the shared
    // reference map.
    QTest::addColumn<QString>("file");
    // 1-, 4-, 8-, 24- and 32-bit, bottom-up and top-down, OS/2 and V4/V5 headers, RLE.
    // The 16-bit files are left out: Qt widens their 5-bit channels without rounding.
    for (const char *name : {"pal1.bmp", "pal1wb.bmp", "pal1bg.bmp", "pal4.bmp", "pal4gs.bmp",
                             "pal4rle.bmp", "pal8.bmp", "pal8-0.bmp", "pal8gs.bmp", "pal8rle.bmp",
                             "pal8w126.bmp", "pal8w125.bmp", "pal8w124.bmp", "pal8topdown.bmp",
                             "pal8os2.bmp", "pal8v4.bmp", "pal8v5.bmp", "rgb24.bmp", "rgb24pal.bmp",
                             "rgb32.bmp", "rgb32bfdef.bmp", "rgb32bf.bmp"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestBitmapFile::goodFilesMatchTheirReference()
{
    QFETCH(QString, file);
    const auto references = ReferenceMap();
    if (references.isEmpty())
        QSKIP("the shared BMP corpus is not present beside the project");
    // Decoding goes through LoadBitmapFile, which picks the decoder by extension. The result is
    // then turned into a QImage.
    const QImage loaded = PictureToImage(LoadBitmapFile((Corpus() + "/g/" + file).toStdString()));
    QCOMPARE(loaded.format(), QImage::Format_RGB32);
    bool matched = false;
    // The map key carries the "g/" prefix. A file may list several references, and matching any
    // one of them passes. If the map lists none, `matched` stays false and the row fails. Once one
    // reference matches, the || stops later ones from being loaded.
    for (const QString &reference : references.value("g/" + file))
        matched = matched || SamePixels(loaded, QImage(Corpus() + "/ref/" + reference));
    QVERIFY2(matched, qPrintable(file));
}

void TestBitmapFile::damagedFilesAreRefused_data()
{
    QTest::addColumn<QString>("file");
    for (const char *name : {"shortfile.bmp", "badbitssize.bmp", "badfilesize.bmp", "badwidth.bmp",
                             "badheadersize.bmp", "reallybig.bmp"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestBitmapFile::damagedFilesAreRefused()
{
    QFETCH(QString, file);
    const QString path = Corpus() + "/b/" + file;
    if (!QFile::exists(path))
        QSKIP("the shared BMP corpus is not present beside the project");
    const std::string error = ErrorOf(path.toStdString());
    // For these two files, opening and refusing with the generic message are both accepted.
    if (file == "badbitssize.bmp" || file == "badfilesize.bmp") {
        // Header size fields that disagree with the file while every pixel row is present:
        // either reading is sound.
        QVERIFY(error.empty() || error == "Bitmap image is not valid");
        return;
    }
    // Every other file must be refused with exactly this message. An empty error means the file
    // opened, and that fails here.
    QCOMPARE(QString::fromStdString(error), QStringLiteral("Bitmap image is not valid"));
}

// Every .bmp in b/ must either open into a non-null image or throw a PictureError with the generic
// message. Any other exception type escapes and fails the test.
void TestBitmapFile::badFilesNeverCrash()
{
    const QDir bad(Corpus() + "/b");
    if (!bad.exists())
        QSKIP("the shared BMP corpus is not present beside the project");
    for (const QString &name : bad.entryList({"*.bmp"}, QDir::Files)) {
        try {
            const QImage image = PictureToImage(LoadBitmapFile(bad.filePath(name).toStdString()));
            QVERIFY2(!image.isNull(), qPrintable(name));
        } catch (const PictureError &error) {
            QCOMPARE(QString::fromStdString(error.what()), QStringLiteral("Bitmap image is not valid"));
        }
    }
}

void TestBitmapFile::namesAndMissingFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown extension") << "scan.gif" << "Unknown picture file extension (.gif)";
    QTest::newRow("unknown after a known one") << "scan.tif.txt" << "Unknown picture file extension (.txt)";
    QTest::newRow("upper-case unknown") << "SCAN.PCX" << "Unknown picture file extension (.PCX)";
    QTest::newRow("missing PNG") << "absent.png" << "File not found";
    QTest::newRow("missing TIFF, upper case") << "ABSENT.TIFF" << "File not found";
    QTest::newRow("missing JPEG") << "absent.Jpeg" << "File not found";
    // folder.tif and folder.bmp exist as directories, created by the test. So the name reaches the
    // file system and is refused there, rather than at the extension check.
    QTest::newRow("folder named like a TIFF") << "folder.tif" << "File access denied";
    QTest::newRow("no extension") << "scan" << "Unknown picture file extension (.)";
    // The dot is in the folder name maps.d, which the test creates. Only a dot in the last
    // component counts as an extension.
    QTest::newRow("dot in folder only") << "maps.d/scan" << "Unknown picture file extension (.)";
    QTest::newRow("missing file") << "absent.bmp" << "File not found";
    // A missing folder gives a different message from a missing file in an existing folder.
    QTest::newRow("missing folder") << "absent/scan.bmp" << "Invalid filename";
    QTest::newRow("upper-case extension, missing") << "ABSENT.BMP" << "File not found";
    QTest::newRow("folder named like a bitmap") << "folder.bmp" << "File access denied";
}

// A fresh temporary folder for each row holds the directories the rows name. Each name is joined
// to that folder's path before it is loaded.
void TestBitmapFile::namesAndMissingFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("maps.d"));
    QVERIFY(QDir(folder.path()).mkpath("folder.bmp"));
    QVERIFY(QDir(folder.path()).mkpath("folder.tif"));
    QCOMPARE(QString::fromStdString(ErrorOf((folder.path() + "/" + name).toStdString())), message);
}

void TestBitmapFile::failedLoadKeepsThePicture()
{
    QTemporaryDir folder;
    const QString good = folder.path() + "/good.bmp";
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    QVERIFY(image.save(good, "BMP"));
    QFile damaged(folder.path() + "/damaged.bmp");
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The file starts with the BM signature and a .bmp name. So it reaches the bitmap decoder and
    // fails there, not at the extension check.
    damaged.write("BMnot a bitmap at all");
    damaged.close();

    MapPicture picture;
    // Before any load, the picture reports EmptySize as its height.
    QCOMPARE(picture.Height(), MapPicture::EmptySize);
    picture.Load(good.toStdString());
    QCOMPARE(picture.Width(), 7);
    // A load that throws must leave the earlier picture in place. The width and a pixel from the
    // good file are checked again below.
    QVERIFY_THROWS_EXCEPTION(PictureError, picture.Load(damaged.fileName().toStdString()));
    QCOMPARE(picture.Width(), 7);
    QCOMPARE(picture.Pixel(3, 3), qRgb(10, 20, 30));
}

void TestBitmapFile::extensionChoosesTheDecoder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    // Opening rows give an empty string here, since ErrorOf returns empty for a file that loads.
    QTest::addColumn<QString>("refusal"); // empty: opens
    for (const char *name : {"map.bmp", "MAP.BMP"})
        QTest::newRow(name) << "bmp" << name << "";
    for (const char *name : {"map.tif", "map.tiff", "MAP.TIF", "Map.Tiff"})
        QTest::newRow(name) << "tif" << name << "";
    for (const char *name : {"map.png", "MAP.PNG"})
        QTest::newRow(name) << "png" << name << "";
    for (const char *name : {"map.jpg", "map.jpeg", "MAP.JPG", "MAP.JPEG"})
        QTest::newRow(name) << "jpg" << name << "";
    // The extension decides, not the bytes: a file named for another kind is a damaged one.
    QTest::newRow("PNG named .tif") << "png" << "png.tif" << "Bitmap image is not valid";
    // The extension chooses the decoder, so a PNG's bytes reach the bitmap decoder and are refused
    // as damaged. An unknown extension such as .gif is refused by name, with no decoder tried.
    QTest::newRow("PNG named .bmp") << "png" << "png.bmp" << "Bitmap image is not valid";
    QTest::newRow("TIFF named .png") << "tif" << "tif.png" << "Bitmap image is not valid";
    QTest::newRow("BMP named .jpg") << "bmp" << "bmp.jpg" << "Bitmap image is not valid";
    QTest::newRow("JPEG named .gif") << "jpg" << "jpg.gif" << "Unknown picture file extension (.gif)";
}

// Writes a 6 × 4 grey picture of `kind` under `name`. It first checks the refusal message, and a
// file that opens is then loaded a second time to inspect the picture.
void TestBitmapFile::extensionChoosesTheDecoder()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    // Grey, so that JPEG's rounding cannot move it.
    QVERIFY(WriteKind(kind, path, qRgb(128, 128, 128)));
    // ErrorOf only reports whether loading threw. The picture itself comes from the second
    // LoadBitmapFile call below.
    QCOMPARE(QString::fromStdString(ErrorOf(path.toStdString())), refusal);
    if (!refusal.isEmpty())
        return;
    const Picture picture = LoadBitmapFile(path.toStdString());
    QCOMPARE(picture.Width(), 6);
    QCOMPARE(picture.Height(), 4);
    // (5, 3) is the last column and row, so this pixel catches a picture whose edge rows or
    // columns are wrong.
    QCOMPARE(picture.Pixel(5, 3), qRgb(128, 128, 128));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since only QImage and file work is
// needed, with no widgets.
QTEST_GUILESS_MAIN(TestBitmapFile)
#include "tst_bitmapfile.moc"
