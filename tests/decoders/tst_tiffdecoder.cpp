// Reading TIFF scans at their own depth: small files of every kind written here with libtiff
// (each compression of 1-bit sheets, grey, palette, RGB, 16-bit samples, alpha, strips and
// tiles, separate planes, BigTIFF, several pages) open with exactly the pixels written, and
// damaged or cut files are refused without a crash.

#include "decoders/TiffDecoder.h"

#include "decoders/BitmapFile.h"
#include "decoders/DecodingChecks.h"
#include "errors/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The exact refusal text that damaged or cut TIFF files must give; every refusal test compares
// Decoding's Refusal with it, while unreadKindsSayWhy expects a different text.
const QString Invalid = QStringLiteral("Bitmap image is not valid");

// One test sheet: each pixel follows from these fields through SampleAt, so the writer (Samples,
// WritePage) and the checker (Expected) agree without storing the picture.
struct TiffSpec {
    int Width = 37;  // odd sizes: partial bytes, partial strips and partial tiles
    int Height = 21;
    int Bits = 8;
    int Samples = 1; // alpha included
    std::uint16_t Photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t Compression = COMPRESSION_NONE;
    std::uint32_t Group3Options = 0;
    std::uint16_t Alpha = 0; // EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA for the last sample
    // Ignored when Tiled is set, since WritePage then writes 16 × 16 tiles and no strips.
    int RowsPerStrip = 5;    // 0: one strip
    bool Tiled = false;
    bool Separate = false;
    bool Big = false;
    // When set, colour map entries are stored at 0–255 instead of 16-bit values, and Expected then
    // reads them unscaled.
    bool EightBitColourMap = false;
    std::uint16_t Orientation = ORIENTATION_TOPLEFT;
    // Pages after the first are written by WriteTiff as 9 × 4 default grey pages, not from this
    // spec.
    int Pages = 1;
};

// Sample s of pixel (x, y): a pattern that reaches every value of `bits` bits.
unsigned SampleAt(const TiffSpec &spec, int x, int y, int s)
{
    // Depths below 16 keep their low `Bits` bits: 1 bit gives mask 1 and 4 bits give 15.
    const unsigned mask = spec.Bits == 16 ? 0xffffu : (1u << spec.Bits) - 1;
    // The unsigned 32-bit product wraps, and the shift drops its low 7 bits before the mask; pixel
    // (0,0) sample 0 is always 0.
    std::uint32_t value = std::uint32_t(x * 7 + y * 131 + s * 57 + (x * y) % 13) * 2654435761u;
    value = (value >> 7) & mask;
    // With alpha, the last sample is the alpha one; the recursive call below passes that index, so
    // it meets this test as alpha and never recurses again.
    const bool alpha = spec.Alpha != 0 && s == spec.Samples - 1;
    if (spec.Alpha == EXTRASAMPLE_ASSOCALPHA && !alpha) // premultiplied: never above the alpha
        value = std::min(value, SampleAt(spec, x, y, spec.Samples - 1));
    return value;
}

// Entry `index` of colour map channel `channel`: an 8-bit value times 257 for 16-bit maps, so
// dividing by 257 gives it back exactly; index 0, channel 0 gives 17, stored as 4369.
std::uint16_t MapEntry(const TiffSpec &spec, int index, int channel)
{
    const int eight = (index * 53 + channel * 101 + 17) % 256;
    return std::uint16_t(spec.EightBitColourMap ? eight : eight * 257);
}

// The colour the sheet should show at (x, y), worked out from the samples written.
QRgb Expected(const TiffSpec &spec, int x, int y)
{
    // 16-bit samples become 8 bits by dividing by 257 with rounding (65535 → 255, 129 → 1); other
    // depths are left as they are.
    const auto eight = [&](int s) {
        const unsigned value = SampleAt(spec, x, y, s);
        return spec.Bits == 16 ? unsigned(std::lround(value / 257.0)) : value;
    };
    const int colours = spec.Alpha != 0 ? spec.Samples - 1 : spec.Samples;
    const unsigned alpha = spec.Alpha != 0 ? eight(spec.Samples - 1) : 255;
    // Premultiplied samples already hold value × alpha, so adding 255 − alpha lays them on white;
    // unassociated ones are blended, e.g. 0 at alpha 128 gives 127.
    const auto onWhite = [&](unsigned value) {
        if (spec.Alpha == EXTRASAMPLE_ASSOCALPHA)
            return int(value + 255 - alpha);
        return int(std::lround((value * alpha + 255.0 * (255 - alpha)) / 255.0));
    };
    // Palette pixels take their map entry as it is, with no alpha and no inversion.
    if (spec.Photometric == PHOTOMETRIC_PALETTE) {
        const int index = int(SampleAt(spec, x, y, 0));
        const auto channel = [&](int c) {
            return spec.EightBitColourMap ? MapEntry(spec, index, c) : MapEntry(spec, index, c) / 257;
        };
        return qRgb(channel(0), channel(1), channel(2));
    }
    if (colours == 1) {
        // Grey is stretched to 0–255 before any inversion: a 2-bit sample of 1 gives 85, and 170
        // when min-is-white.
        const unsigned top = spec.Bits == 16 ? 255 : (1u << spec.Bits) - 1;
        unsigned level = eight(0) * 255 / top;
        if (spec.Photometric == PHOTOMETRIC_MINISWHITE)
            level = 255 - level;
        const int grey = onWhite(level);
        return qRgb(grey, grey, grey);
    }
    // Three colour samples, blended only when a fourth alpha sample exists.
    return qRgb(onWhite(eight(0)), onWhite(eight(1)), onWhite(eight(2)));
}

// The samples of `count` pixels from (x, y), as libtiff takes them: packed most significant
// bit first, 16-bit samples in the machine's order; plane `plane` alone when planes are separate.
std::vector<std::uint8_t> Samples(const TiffSpec &spec, int x0, int y, int count, int plane)
{
    // With separate planes each call yields one sample per pixel, taken from plane `plane`.
    const int perPixel = spec.Separate ? 1 : spec.Samples;
    const std::size_t bits = std::size_t(count) * std::size_t(perPixel) * std::size_t(spec.Bits);
    std::vector<std::uint8_t> bytes((bits + 7) / 8, 0);
    std::size_t at = 0;
    for (int x = x0; x < x0 + count; ++x) {
        for (int s = 0; s < perPixel; ++s) {
            // Pixels past the right or bottom edge, which only the padding of edge tiles reaches,
            // are written as 0.
            const unsigned value = x < spec.Width && y < spec.Height
                                       ? SampleAt(spec, x, y, spec.Separate ? plane : s)
                                       : 0;
            if (spec.Bits == 16) {
                const std::uint16_t word = std::uint16_t(value);
                // memcpy keeps the machine's byte order; `at` is always a multiple of 16 here, so
                // at / 8 is the word's first byte.
                std::memcpy(bytes.data() + at / 8, &word, 2);
            } else if (spec.Bits == 8) {
                bytes[at / 8] = std::uint8_t(value);
            } else {
                // The buffer starts zeroed so sub-byte samples can be ORed in; a 2-bit sample at
                // bit 6 is shifted by 8 − 2 − 6 = 0.
                bytes[at / 8] |= std::uint8_t(value << (8 - spec.Bits - at % 8));
            }
            at += std::size_t(spec.Bits);
        }
    }
    return bytes;
}

void WritePage(TIFF *tiff, const TiffSpec &spec)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(spec.Width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(spec.Height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(spec.Bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(spec.Samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.Photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.Compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, spec.Orientation);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, spec.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Group 3 options are written only for Group 3 compression, whose coding they select.
    if (spec.Compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, spec.Group3Options);
    if (spec.Alpha != 0) {
        const std::uint16_t kinds[] = {spec.Alpha};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), kinds);
    }
    // The colour map needs 1 << Bits entries per channel (16 for 4-bit); all three channels are
    // passed together.
    if (spec.Photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> red, green, blue;
        for (int i = 0; i < (1 << spec.Bits); ++i) {
            red.push_back(MapEntry(spec, i, 0));
            green.push_back(MapEntry(spec, i, 1));
            blue.push_back(MapEntry(spec, i, 2));
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Separate planes are written one whole plane after another, each sample in turn.
    const int planes = spec.Separate ? spec.Samples : 1;
    if (spec.Tiled) {
        constexpr int Tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(Tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(Tile));
        // A 37 × 21 sheet takes three tile columns and two tile rows; the last column covers
        // pixels 32–47, eleven of them padding.
        for (int plane = 0; plane < planes; ++plane)
            for (int top = 0; top < spec.Height; top += Tile)
                for (int left = 0; left < spec.Width; left += Tile) {
                    std::vector<std::uint8_t> tile;
                    for (int r = 0; r < Tile; ++r) {
                        const auto row = Samples(spec, left, top + r, Tile, plane);
                        tile.insert(tile.end(), row.begin(), row.end());
                    }
                    // TIFFWriteTile returns -1 on error; a failed QVERIFY marks the test failed
                    // and leaves WritePage.
                    QVERIFY(TIFFWriteTile(tiff, tile.data(), std::uint32_t(left), std::uint32_t(top), 0,
                                          std::uint16_t(plane)) >= 0);
                }
    } else {
        // 0 means one strip of the whole height; with 5 the 21 rows make five strips, the last
        // holding one row.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                     std::uint32_t(spec.RowsPerStrip == 0 ? spec.Height : spec.RowsPerStrip));
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < spec.Height; ++y) {
                auto row = Samples(spec, 0, y, spec.Width, plane);
                QVERIFY(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane)) == 1);
            }
    }
}

// The file of `spec` at `path`, and its bytes. Later pages are smaller grey pictures.
QByteArray WriteTiff(const QString &path, const TiffSpec &spec)
{
    // Mode "w8" writes BigTIFF. libtiff writes to a path, so the bytes are read back from the file
    // after TIFFClose.
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), spec.Big ? "w8" : "w");
    if (tiff == nullptr)
        return {};
    WritePage(tiff, spec);
    for (int page = 1; page < spec.Pages; ++page) {
        // Ends the current page's directory before the next page's fields are set; TIFFClose
        // writes the last one.
        TIFFWriteDirectory(tiff);
        TiffSpec later;
        later.Width = 9;
        later.Height = 4;
        WritePage(tiff, later);
    }
    TIFFClose(tiff);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty on any failure, which the callers test with isEmpty.
    return file.readAll();
}

Picture DecodeBytes(const QByteArray &bytes, PictureNotes *notes = nullptr)
{
    // The decoder gets a raw pointer and a length; `notes` may be null.
    return DecodeTiff(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()), notes);
}

QString PixelMismatch(const Picture &picture, const TiffSpec &spec)
{
    // Sizes are compared first, so the loop never asks for a pixel outside the picture.
    if (picture.Width() != spec.Width || picture.Height() != spec.Height)
        return QStringLiteral("%1 x %2 pixels").arg(picture.Width()).arg(picture.Height());
    for (int y = 0; y < spec.Height; ++y) {
        // A sheet stored from the bottom shows its first stored row at the bottom.
        const int stored = spec.Orientation == ORIENTATION_BOTLEFT ? spec.Height - 1 - y : y;
        for (int x = 0; x < spec.Width; ++x) {
            if (picture.Pixel(x, y) != Expected(spec, x, stored))
                return QStringLiteral("pixel %1,%2 is %3, not %4")
                    .arg(x).arg(y).arg(picture.Pixel(x, y), 8, 16).arg(Expected(spec, x, stored), 8, 16);
        }
    }
    return {};
}

// Bilevel sheets default to min-is-white, the form Expected inverts.
TiffSpec Bilevel(std::uint16_t compression, std::uint16_t photometric = PHOTOMETRIC_MINISWHITE)
{
    TiffSpec spec;
    spec.Bits = 1;
    spec.Compression = compression;
    spec.Photometric = photometric;
    return spec;
}

TiffSpec Colour(int bits, std::uint16_t compression)
{
    TiffSpec spec;
    spec.Bits = bits;
    spec.Samples = 3;
    spec.Photometric = PHOTOMETRIC_RGB;
    spec.Compression = compression;
    return spec;
}

// Each fixture of the damage tests: a kind of file a scanner writes.
QByteArray Fixture(const QTemporaryDir &folder, const char *name, TiffSpec spec)
{
    // Every fixture goes in the same folder under its own name, so the files do not overwrite each
    // other.
    return WriteTiff(folder.filePath(QString::fromLatin1(name) + ".tif"), spec);
}

} // namespace

// Lets QFETCH carry these types through the data columns.
Q_DECLARE_METATYPE(TiffSpec)
Q_DECLARE_METATYPE(PixelLayout)

class TestTiffDecoder : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test, setting the fill of new pictures back to none, so a fill set in one
    // test does not carry into the next.
    void cleanup() { Picture::FillNewPicturesForTesting(std::nullopt); }
    void opensWithTheSamplesWritten_data();
    void opensWithTheSamplesWritten();
    void aG4SheetOpensAtOneBit();
    void firstPageOfSeveral();
    void aLargeStripOpensFromTheFile();
    void cutFilesAreRefused_data();
    void cutFilesAreRefused();
    void stripsPastTheEndAreRefused();
    void damagedFilesNeverCrash();
    void unreadKindsSayWhy();
};

void TestTiffDecoder::opensWithTheSamplesWritten_data()
{
    QTest::addColumn<TiffSpec>("spec");
    QTest::addColumn<PixelLayout>("layout");
    // Two columns per row: the spec, and the layout the decoder must choose.
    const auto add = [](const char *name, TiffSpec spec, PixelLayout layout) {
        QTest::newRow(name) << spec << layout;
    };
    add("1-bit none, min-is-white", Bilevel(COMPRESSION_NONE), PixelLayout::Indexed1);
    add("1-bit none, min-is-black", Bilevel(COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK), PixelLayout::Indexed1);
    add("1-bit CCITT G3 1-D", Bilevel(COMPRESSION_CCITTFAX3), PixelLayout::Indexed1);
    TiffSpec g3TwoD = Bilevel(COMPRESSION_CCITTFAX3);
    g3TwoD.Group3Options = GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS;
    add("1-bit CCITT G3 2-D", g3TwoD, PixelLayout::Indexed1);
    add("1-bit CCITT G4", Bilevel(COMPRESSION_CCITTFAX4), PixelLayout::Indexed1);
    add("1-bit CCITT G4, min-is-black", Bilevel(COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK), PixelLayout::Indexed1);
    TiffSpec g4Tiles = Bilevel(COMPRESSION_CCITTFAX4);
    g4Tiles.Tiled = true;
    add("1-bit CCITT G4 tiles", g4Tiles, PixelLayout::Indexed1);
    add("1-bit PackBits", Bilevel(COMPRESSION_PACKBITS), PixelLayout::Indexed1);
    add("1-bit LZW", Bilevel(COMPRESSION_LZW), PixelLayout::Indexed1);
    add("1-bit Deflate", Bilevel(COMPRESSION_ADOBE_DEFLATE), PixelLayout::Indexed1);
    TiffSpec bigBilevel = Bilevel(COMPRESSION_CCITTFAX4);
    bigBilevel.Big = true;
    // BigTIFF has 8-byte offsets, so the directory differs from the classic rows above.
    add("1-bit G4 BigTIFF", bigBilevel, PixelLayout::Indexed1);
    TiffSpec grey2;
    grey2.Bits = 2;
    add("2-bit grey", grey2, PixelLayout::Indexed2);
    TiffSpec palette4;
    palette4.Bits = 4;
    palette4.Photometric = PHOTOMETRIC_PALETTE;
    palette4.Compression = COMPRESSION_PACKBITS;
    add("4-bit palette PackBits", palette4, PixelLayout::Indexed4);
    TiffSpec grey8;
    grey8.Compression = COMPRESSION_LZW;
    add("8-bit grey LZW", grey8, PixelLayout::Indexed8);
    TiffSpec white8 = grey8;
    white8.Photometric = PHOTOMETRIC_MINISWHITE;
    white8.RowsPerStrip = 0;
    add("8-bit min-is-white, one strip", white8, PixelLayout::Indexed8);
    TiffSpec grey8Tiles = grey8;
    grey8Tiles.Tiled = true;
    grey8Tiles.Compression = COMPRESSION_ADOBE_DEFLATE;
    add("8-bit grey Deflate tiles", grey8Tiles, PixelLayout::Indexed8);
    TiffSpec palette8;
    palette8.Photometric = PHOTOMETRIC_PALETTE;
    palette8.Compression = COMPRESSION_ADOBE_DEFLATE;
    add("8-bit palette Deflate", palette8, PixelLayout::Indexed8);
    TiffSpec oldMap = palette8;
    oldMap.EightBitColourMap = true;
    add("8-bit palette, 8-bit colour map", oldMap, PixelLayout::Indexed8);
    TiffSpec grey16;
    grey16.Bits = 16;
    grey16.Compression = COMPRESSION_LZW;
    // 16-bit grey opens at eight bits, as Indexed8.
    add("16-bit grey", grey16, PixelLayout::Indexed8);
    add("RGB LZW strips", Colour(8, COMPRESSION_LZW), PixelLayout::Bgr24);
    TiffSpec rgbTiles = Colour(8, COMPRESSION_ADOBE_DEFLATE);
    rgbTiles.Tiled = true;
    add("RGB Deflate tiles", rgbTiles, PixelLayout::Bgr24);
    TiffSpec rgbPlanes = Colour(8, COMPRESSION_LZW);
    rgbPlanes.Separate = true;
    add("RGB separate planes, strips", rgbPlanes, PixelLayout::Bgr24);
    TiffSpec rgbPlaneTiles = Colour(8, COMPRESSION_NONE);
    rgbPlaneTiles.Separate = true;
    rgbPlaneTiles.Tiled = true;
    add("RGB separate planes, tiles", rgbPlaneTiles, PixelLayout::Bgr24);
    add("RGB 16-bit", Colour(16, COMPRESSION_ADOBE_DEFLATE), PixelLayout::Bgr24);
    TiffSpec bigRgb = Colour(8, COMPRESSION_LZW);
    bigRgb.Big = true;
    bigRgb.Tiled = true;
    add("RGB BigTIFF tiles", bigRgb, PixelLayout::Bgr24);
    TiffSpec rgba = Colour(8, COMPRESSION_LZW);
    rgba.Samples = 4;
    rgba.Alpha = EXTRASAMPLE_UNASSALPHA;
    add("RGBA, alpha on white", rgba, PixelLayout::Bgr24);
    // Premultiplied 16-bit RGBA: SampleAt keeps each colour sample at or below the alpha.
    TiffSpec premultiplied = Colour(16, COMPRESSION_NONE);
    premultiplied.Samples = 4;
    premultiplied.Alpha = EXTRASAMPLE_ASSOCALPHA;
    add("RGBA 16-bit premultiplied", premultiplied, PixelLayout::Bgr24);
    TiffSpec greyAlpha = grey8;
    greyAlpha.Samples = 2;
    greyAlpha.Alpha = EXTRASAMPLE_UNASSALPHA;
    greyAlpha.Photometric = PHOTOMETRIC_MINISWHITE;
    // Min-is-white grey is inverted before it is laid on white.
    add("grey and alpha, min-is-white", greyAlpha, PixelLayout::Indexed8);
    TiffSpec bottomUp = Colour(8, COMPRESSION_NONE);
    bottomUp.Orientation = ORIENTATION_BOTLEFT;
    // The pixels are compared against stored rows read from the bottom; see PixelMismatch.
    add("rows from the bottom", bottomUp, PixelLayout::Bgr24);
}

void TestTiffDecoder::opensWithTheSamplesWritten()
{
    QFETCH(TiffSpec, spec);
    QFETCH(PixelLayout, layout);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scan.tif"));
    const QByteArray bytes = WriteTiff(path, spec);
    QVERIFY(!bytes.isEmpty());

    Decoding fromMemory;
    // The closure decodes from memory; any text from DecodeTwice fails the row, and a refusal is
    // printed when no picture opened.
    const QString why = DecodeTwice([&] { return DecodeBytes(bytes); }, &fromMemory);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY2(fromMemory.Opened.has_value(), qPrintable(fromMemory.Refusal));
    QCOMPARE(fromMemory.Opened->Layout(), layout);
    const QString mismatch = PixelMismatch(*fromMemory.Opened, spec);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // Open takes the same path by the extension, in any case.
    const QString upper = folder.filePath(QStringLiteral("SCAN.TIFF"));
    QVERIFY(QFile::copy(path, upper));
    PictureNotes notes;
    // Pages starts at 0, so the 1 checked below has to be written by the load.
    notes.Pages = 0;
    const Picture opened = LoadBitmapFile(QFile::encodeName(upper).toStdString(), {}, &notes);
    QVERIFY(PictureDifference(opened, *fromMemory.Opened).isEmpty());
    QCOMPARE(notes.Pages, 1);
    // AlphaOnWhite must be set exactly for the rows with an alpha sample.
    QCOMPARE(notes.AlphaOnWhite, spec.Alpha != 0);
}

// An A4 page at 300 dpi as fax machines and document scanners store it: one strip of G4.
void TestTiffDecoder::aG4SheetOpensAtOneBit()
{
    TiffSpec spec = Bilevel(COMPRESSION_CCITTFAX4);
    spec.Width = 2480;
    // One strip at 1 bit: each 2480-pixel row is 310 bytes of data.
    spec.Height = 3508;
    spec.RowsPerStrip = 0;
    QTemporaryDir folder;
    const QByteArray bytes = WriteTiff(folder.filePath(QStringLiteral("a4.tif")), spec);
    const Picture picture = DecodeBytes(bytes);
    QCOMPARE(picture.Layout(), PixelLayout::Indexed1);
    // Rows are padded to 32 bits: (2480 + 31) / 32 × 4 = 312 bytes, times 3508 rows gives
    // 1,094,496.
    QCOMPARE(picture.ByteSize(), std::size_t(3508) * ((2480 + 31) / 32 * 4));
    // For a min-is-white sheet, index 0 is white and index 1 black.
    QCOMPARE(picture.Palette().at(0), qRgb(255, 255, 255));
    QCOMPARE(picture.Palette().at(1), qRgb(0, 0, 0));
    const QString mismatch = PixelMismatch(picture, spec);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestTiffDecoder::firstPageOfSeveral()
{
    TiffSpec spec = Colour(8, COMPRESSION_LZW);
    spec.Pages = 3;
    QTemporaryDir folder;
    const QByteArray bytes = WriteTiff(folder.filePath(QStringLiteral("atlas.tif")), spec);
    PictureNotes notes;
    const Picture picture = DecodeBytes(bytes, &notes);
    // Pages counts every directory, while the pixels must be those of the first page.
    QCOMPARE(notes.Pages, 3);
    const QString mismatch = PixelMismatch(picture, spec);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

// A strip of more than a megabyte is read through a mapping of the file whose pages are let go
// as rows are decoded: the pixels are the same as read from memory.
void TestTiffDecoder::aLargeStripOpensFromTheFile()
{
    TiffSpec spec = Colour(16, COMPRESSION_ADOBE_DEFLATE);
    // 1000 × 700 pixels of three 16-bit samples make 4,200,000 bytes before Deflate.
    spec.Width = 1000;
    spec.Height = 700;
    spec.RowsPerStrip = 0;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.tif"));
    const QByteArray bytes = WriteTiff(path, spec);
    // The check is on the whole file, not just the strip.
    QVERIFY2(bytes.size() > (1 << 20), "the strip must be over a megabyte");
    Decoding fromFile;
    const QString why = DecodeTwice([&] { return LoadBitmapFile(QFile::encodeName(path).toStdString()); }, &fromFile);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY2(fromFile.Opened.has_value(), qPrintable(fromFile.Refusal));
    const QString mismatch = PixelMismatch(*fromFile.Opened, spec);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestTiffDecoder::cutFilesAreRefused_data()
{
    QTest::addColumn<TiffSpec>("spec");
    // The share of the whole file kept from its start: 0 keeps nothing, 0.999 loses only the last
    // bytes.
    QTest::addColumn<double>("kept");
    TiffSpec g4 = Bilevel(COMPRESSION_CCITTFAX4);
    g4.RowsPerStrip = 0;
    const TiffSpec rgb = Colour(8, COMPRESSION_LZW);
    TiffSpec tiles = Colour(8, COMPRESSION_NONE);
    tiles.Tiled = true;
    for (const double kept : {0.0, 0.02, 0.5, 0.9, 0.999}) {
        QTest::addRow("G4 cut to %g", kept) << g4 << kept;
        QTest::addRow("LZW RGB cut to %g", kept) << rgb << kept;
        QTest::addRow("tiles cut to %g", kept) << tiles << kept;
    }
}

// libtiff writes the directory after the pixels: a cut anywhere loses it or the pixels.
void TestTiffDecoder::cutFilesAreRefused()
{
    QFETCH(TiffSpec, spec);
    QFETCH(double, kept);
    QTemporaryDir folder;
    const QByteArray whole = WriteTiff(folder.filePath(QStringLiteral("whole.tif")), spec);
    // The product is truncated toward zero, so 0.02 of a 500-byte file keeps 10 bytes.
    const QByteArray cut = whole.left(qsizetype(double(whole.size()) * kept));
    const Decoding decoding = Attempt([&] { return DecodeBytes(cut); });
    QCOMPARE(decoding.Refusal, Invalid);

    // The cut copy must also be refused when loaded from a file path.
    const QString path = folder.filePath(QStringLiteral("cut.tif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(cut);
    file.close();
    const Decoding opened = Attempt([&] { return LoadBitmapFile(QFile::encodeName(path).toStdString()); });
    QCOMPARE(opened.Refusal, Invalid);
}

// A strip whose recorded length runs past the end of the file: the directory is intact, the
// pixels are not all there.
void TestTiffDecoder::stripsPastTheEndAreRefused()
{
    TiffSpec spec;
    spec.RowsPerStrip = 0;
    QTemporaryDir folder;
    QByteArray bytes = WriteTiff(folder.filePath(QStringLiteral("grey.tif")), spec);
    // "II" marks a little-endian file, so `little` reads values low byte first.
    QVERIFY(bytes.startsWith("II*"));
    const auto little = [&](qsizetype at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | std::uint8_t(bytes[at + i]);
        return value;
    };
    // The first directory's offset is the 4 bytes after the 2-byte order mark and the 2-byte
    // version.
    const qsizetype directory = little(4, 4);
    // The directory starts with a 2-byte entry count; each entry is 12 bytes: tag, type, count,
    // then a value or offset.
    const int entries = int(little(directory, 2));
    bool patched = false;
    for (int entry = 0; entry < entries; ++entry) {
        const qsizetype at = directory + 2 + 12 * entry;
        if (little(at, 2) != TIFFTAG_STRIPOFFSETS)
            continue;
        // The strip starts where only half its bytes remain.
        const std::uint32_t start = std::uint32_t(bytes.size()) - std::uint32_t(spec.Width * spec.Height) / 2;
        // With one strip the offset fits in the entry's value field, as a SHORT or a LONG, written
        // low byte first.
        const int size = little(at + 2, 2) == TIFF_SHORT ? 2 : 4;
        for (int i = 0; i < size; ++i)
            bytes[at + 8 + i] = char(start >> (8 * i));
        patched = true;
    }
    // Fails if no strip-offsets entry was found, so the patch was not made.
    QVERIFY(patched);
    const Decoding decoding = Attempt([&] { return DecodeBytes(bytes); });
    QCOMPARE(decoding.Refusal, Invalid);
}

// Thousands of damaged copies of small files of each kind: each refused with the program's own
// errors or opened, the same way into differently filled pictures, under the sanitizers.
void TestTiffDecoder::damagedFilesNeverCrash()
{
    QTemporaryDir folder;
    TiffSpec g3 = Bilevel(COMPRESSION_CCITTFAX3);
    g3.Group3Options = GROUP3OPT_2DENCODING;
    TiffSpec tiles = Colour(8, COMPRESSION_ADOBE_DEFLATE);
    tiles.Tiled = true;
    // 16-bit RGB in separate planes with PackBits, a layout no other fixture has.
    TiffSpec planes = Colour(16, COMPRESSION_PACKBITS);
    planes.Separate = true;
    TiffSpec palette;
    palette.Photometric = PHOTOMETRIC_PALETTE;
    palette.Bits = 4;
    const QByteArray seeds[] = {
        Fixture(folder, "g4", Bilevel(COMPRESSION_CCITTFAX4)), Fixture(folder, "g3", g3),
        Fixture(folder, "lzw", Colour(8, COMPRESSION_LZW)),     Fixture(folder, "tiles", tiles),
        Fixture(folder, "planes", planes),                      Fixture(folder, "palette", palette),
    };
    // A fixed seed makes each run damage the files the same way; the one engine serves every seed.
    std::mt19937 random(20261215);
    for (const QByteArray &seed : seeds) {
        QVERIFY(!seed.isEmpty());
        // DamageFault returns text describing any fault it found; empty text passes.
        const QString fault = DamageFault(seed, 400, random, [](const QByteArray &bytes) { return DecodeBytes(bytes); });
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

// Colour spaces and sample formats outside what the program reads are named as such, not
// called damaged.
void TestTiffDecoder::unreadKindsSayWhy()
{
    TiffSpec cmyk;
    cmyk.Samples = 4;
    cmyk.Photometric = PHOTOMETRIC_SEPARATED;
    QTemporaryDir folder;
    const QByteArray bytes = WriteTiff(folder.filePath(QStringLiteral("cmyk.tif")), cmyk);
    const Decoding decoding = Attempt([&] { return DecodeBytes(bytes); });
    // The refusal must equal the UnreadTiff text exactly, not the Invalid text used for damage.
    QCOMPARE(decoding.Refusal, QString::fromLatin1(UnreadTiff));
}

// A test main with no GUI, as only images in memory and files are used.
QTEST_GUILESS_MAIN(TestTiffDecoder)
#include "tst_tiffdecoder.moc"
