// Reading PNG scans at their own depth: small files of every kind written here with libpng
// (grey of 1 to 16 bits, palettes with and without transparency, RGB, alpha, interlaced) open
// with exactly the pixels written, and damaged or cut files are refused without a crash.

#include "decoders/PngDecoder.h"

#include "decoders/BitmapFile.h"
#include "decoders/DecodingChecks.h"
#include "errors/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <random>
#include <vector>

namespace {

// The exact refusal text that damaged PNG files must give; tests compare it with Decoding's
// Refusal.
const QString Invalid = QStringLiteral("Bitmap image is not valid");

// One test picture: each pixel follows from these fields through SampleAt, so the writer (Rows)
// and the checker (Expected) agree without storing the picture. A width of 37 at 1 bit fills 5
// bytes with 3 spare bits.
struct PngSpec {
    int Width = 37;
    int Height = 21;
    int ColourType = PNG_COLOR_TYPE_GRAY;
    int Depth = 8;
    bool Interlaced = false;
    int PaletteEntries = 0;   // palette pictures: indices stay below this
    bool PaletteAlpha = false; // a tRNS chunk for the palette
    int TransparentKey = -1;  // grey and RGB: samples of this value are transparent
};

// Samples per pixel; palette and plain grey both fall to the default of 1.
int Channels(const PngSpec &spec)
{
    switch (spec.ColourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// The unsigned 32-bit product wraps, and the shift leaves 23 bits, enough for any depth up to 16.
// Pixel (0,0) sample 0 is always 0.
unsigned SampleAt(const PngSpec &spec, int x, int y, int c)
{
    std::uint32_t value = std::uint32_t(x * 11 + y * 173 + c * 41 + (x * y) % 7) * 2654435761u >> 9;
    // The modulo keeps every index below PaletteEntries, so pixels name only colours the palette
    // holds.
    if (spec.ColourType == PNG_COLOR_TYPE_PALETTE)
        return value % unsigned(spec.PaletteEntries);
    return value & ((1u << spec.Depth) - 1);
}

png_color PaletteColour(int index)
{
    // png_byte wraps each channel modulo 256: index 255 gives red 255 × 71 + 3 = 18108, stored as
    // 188.
    return {png_byte(index * 71 + 3), png_byte(index * 29 + 100), png_byte(255 - index * 5)};
}

png_byte PaletteAlpha(int index)
{
    // Index 0 gets alpha 0, so pixel (0,0) of a palette with alpha shows pure white; index 3 gives
    // 291 % 256 = 35.
    return png_byte(index * 97 % 256);
}

int Eight(const PngSpec &spec, unsigned value)
{
    // 16-bit samples are divided by 257 and rounded: 65535 gives 255, 128 gives 0 and 129 gives 1.
    return spec.Depth == 16 ? int(std::lround(value / 257.0)) : int(value);
}

int OnWhite(int value, int alpha)
{
    // Alpha 255 keeps the value and alpha 0 gives 255; value 0 at alpha 128 gives 255 × 127 / 255
    // = 127.
    return int(std::lround((value * alpha + 255.0 * (255 - alpha)) / 255.0));
}

// The colour the scan should show at (x, y), worked out from the samples written.
QRgb Expected(const PngSpec &spec, int x, int y)
{
    const int channels = Channels(spec);
    if (spec.ColourType == PNG_COLOR_TYPE_PALETTE) {
        const int index = int(SampleAt(spec, x, y, 0));
        const png_color colour = PaletteColour(index);
        // The palette colour is blended only when a tRNS chunk is written, the rows where
        // AlphaOnWhite is expected.
        const int alpha = spec.PaletteAlpha ? PaletteAlpha(index) : 255;
        return qRgb(OnWhite(colour.red, alpha), OnWhite(colour.green, alpha), OnWhite(colour.blue, alpha));
    }
    if (channels <= 2) {
        const unsigned value = SampleAt(spec, x, y, 0);
        // Depths below 8 stretch their top value to 255, so a 2-bit sample of 2 gives 2 × 255 / 3
        // = 170; at 8 and 16 bits, after Eight, the top is already 255.
        const int top = spec.Depth >= 8 ? 255 : (1 << spec.Depth) - 1;
        int level = (spec.Depth == 16 ? Eight(spec, value) : int(value)) * 255 / top;
        if (channels == 2)
            level = OnWhite(level, Eight(spec, SampleAt(spec, x, y, 1)));
        else if (int(value) == spec.TransparentKey)
            level = 255;
        return qRgb(level, level, level);
    }
    int colour[3];
    for (int c = 0; c < 3; ++c)
        colour[c] = Eight(spec, SampleAt(spec, x, y, c));
    // RGBA blends each of its three colour channels over white by the fourth sample.
    if (channels == 4) {
        const int alpha = Eight(spec, SampleAt(spec, x, y, 3));
        for (int &channel : colour)
            channel = OnWhite(channel, alpha);
    }
    return qRgb(colour[0], colour[1], colour[2]);
}

// The rows as PNG stores them: packed most significant bit first, 16-bit samples big-endian.
std::vector<std::vector<png_byte>> Rows(const PngSpec &spec)
{
    const int channels = Channels(spec);
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < spec.Height; ++y) {
        // Bytes per row are the bits rounded up to whole bytes: RGBA at 16 bits gives 37 × 64 / 8
        // = 296.
        std::vector<png_byte> row((std::size_t(spec.Width) * std::size_t(channels * spec.Depth) + 7) / 8, 0);
        std::size_t bit = 0;
        for (int x = 0; x < spec.Width; ++x) {
            // `bit` runs on across pixels, so sub-byte samples pack over pixel boundaries without
            // a gap.
            for (int c = 0; c < channels; ++c, bit += std::size_t(spec.Depth)) {
                const unsigned value = SampleAt(spec, x, y, c);
                if (spec.Depth == 16) {
                    // High byte first, as PNG stores 16-bit samples.
                    row[bit / 8] = png_byte(value >> 8);
                    row[bit / 8 + 1] = png_byte(value);
                } else {
                    // The row starts zeroed so samples can be ORed in; a 2-bit sample at bit 2 is
                    // shifted by 8 − 2 − 2 = 4.
                    row[bit / 8] |= png_byte(value << (8 - spec.Depth - bit % 8));
                }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void Append(png_structp png, png_bytep data, size_t length)
{
    // The io pointer is the QByteArray that WritePng passes to png_set_write_fn, so every chunk is
    // appended to it.
    auto *out = static_cast<QByteArray *>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

// Nothing to flush, since the output is in memory.
void Flush(png_structp) {}

// libpng's writer in a frame of plain values, as its longjmp needs.
bool WriteRows(png_structp png, png_infop info, const PngSpec *spec, png_bytepp rows, const png_color *palette,
               const png_byte *alphas)
{
    // libpng reports an error by longjmp back here; setjmp then returns non-zero and the write
    // counts as failed.
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Header, palette and transparency are all set before png_write_info, which writes those
    // chunks ahead of the image data.
    png_set_IHDR(png, info, png_uint_32(spec->Width), png_uint_32(spec->Height), spec->Depth, spec->ColourType,
                 spec->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (spec->ColourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette, spec->PaletteEntries);
        if (spec->PaletteAlpha)
            png_set_tRNS(png, info, alphas, spec->PaletteEntries, nullptr);
    } else if (spec->TransparentKey >= 0) {
        png_color_16 key {};
        key.gray = png_uint_16(spec->TransparentKey);
        // Only the gray field of the key is set.
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // png_write_image takes whole rows even when interlaced and runs the Adam7 passes itself.
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

QByteArray WritePng(const PngSpec &spec)
{
    QByteArray out;
    // The row vectors must outlive the write, as `pointers` only points into them.
    auto rows = Rows(spec);
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    // Both lists are built together; with no palette PaletteEntries is 0 and both stay empty.
    for (int i = 0; i < spec.PaletteEntries; ++i) {
        palette.push_back(PaletteColour(i));
        alphas.push_back(PaletteAlpha(i));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, Flush);
    const bool written = WriteRows(png, info, &spec, pointers.data(), palette.data(), alphas.data());
    // Frees the write and info structs whether WriteRows succeeded or not.
    png_destroy_write_struct(&png, &info);
    // Empty on failure; every caller checks for that.
    return written ? out : QByteArray();
}

Picture DecodeBytes(const QByteArray &bytes, PictureNotes *notes = nullptr)
{
    // The decoder gets a raw pointer and a length; `notes` may be null.
    return DecodePng(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()), notes);
}

QString PixelMismatch(const Picture &picture, const PngSpec &spec)
{
    // Sizes are compared first, so the loop never asks for a pixel outside the picture.
    if (picture.Width() != spec.Width || picture.Height() != spec.Height)
        return QStringLiteral("%1 x %2 pixels").arg(picture.Width()).arg(picture.Height());
    for (int y = 0; y < spec.Height; ++y)
        for (int x = 0; x < spec.Width; ++x)
            if (picture.Pixel(x, y) != Expected(spec, x, y))
                return QStringLiteral("pixel %1,%2 is %3, not %4")
                    .arg(x).arg(y).arg(picture.Pixel(x, y), 8, 16).arg(Expected(spec, x, y), 8, 16);
    return {};
}

PngSpec Spec(int colourType, int depth, bool interlaced = false)
{
    PngSpec spec;
    spec.ColourType = colourType;
    spec.Depth = depth;
    spec.Interlaced = interlaced;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        spec.PaletteEntries = 1 << depth;
    return spec;
}

} // namespace

// Lets QFETCH carry these types through the data columns.
Q_DECLARE_METATYPE(PngSpec)
Q_DECLARE_METATYPE(PixelLayout)

class TestPngDecoder : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test, setting the fill of new pictures back to none, so a fill set in one
    // test does not carry into the next.
    void cleanup() { Picture::FillNewPicturesForTesting(std::nullopt); }
    void opensWithTheSamplesWritten_data();
    void opensWithTheSamplesWritten();
    void indexPastThePaletteIsRefused();
    void cutFilesAreRefused_data();
    void cutFilesAreRefused();
    void damagedFilesNeverCrash();
};

void TestPngDecoder::opensWithTheSamplesWritten_data()
{
    QTest::addColumn<PngSpec>("spec");
    QTest::addColumn<PixelLayout>("layout");
    QTest::addColumn<bool>("alphaOnWhite");
    QTest::newRow("grey 1") << Spec(PNG_COLOR_TYPE_GRAY, 1) << PixelLayout::Indexed1 << false;
    QTest::newRow("grey 2") << Spec(PNG_COLOR_TYPE_GRAY, 2) << PixelLayout::Indexed2 << false;
    QTest::newRow("grey 4") << Spec(PNG_COLOR_TYPE_GRAY, 4) << PixelLayout::Indexed4 << false;
    QTest::newRow("grey 8") << Spec(PNG_COLOR_TYPE_GRAY, 8) << PixelLayout::Indexed8 << false;
    // 16-bit grey opens at eight bits, as Indexed8.
    QTest::newRow("grey 16") << Spec(PNG_COLOR_TYPE_GRAY, 16) << PixelLayout::Indexed8 << false;
    PngSpec keyed = Spec(PNG_COLOR_TYPE_GRAY, 8);
    // The key is the sample at (3,4), so at least that pixel is transparent.
    keyed.TransparentKey = int(SampleAt(keyed, 3, 4, 0));
    QTest::newRow("grey 8, one grey transparent") << keyed << PixelLayout::Indexed8 << true;
    QTest::newRow("palette 1") << Spec(PNG_COLOR_TYPE_PALETTE, 1) << PixelLayout::Indexed1 << false;
    QTest::newRow("palette 2") << Spec(PNG_COLOR_TYPE_PALETTE, 2) << PixelLayout::Indexed2 << false;
    QTest::newRow("palette 4") << Spec(PNG_COLOR_TYPE_PALETTE, 4) << PixelLayout::Indexed4 << false;
    QTest::newRow("palette 8") << Spec(PNG_COLOR_TYPE_PALETTE, 8) << PixelLayout::Indexed8 << false;
    PngSpec shortPalette = Spec(PNG_COLOR_TYPE_PALETTE, 8);
    shortPalette.PaletteEntries = 40;
    // A palette of 40 colours at 8 bits: indices stay below 40.
    QTest::newRow("palette 8, 40 colours") << shortPalette << PixelLayout::Indexed8 << false;
    PngSpec seeThrough = Spec(PNG_COLOR_TYPE_PALETTE, 4);
    seeThrough.PaletteAlpha = true;
    QTest::newRow("palette 4 with alpha") << seeThrough << PixelLayout::Indexed4 << true;
    // Grey with alpha opens as Indexed8, laid on white.
    QTest::newRow("grey and alpha 8") << Spec(PNG_COLOR_TYPE_GRAY_ALPHA, 8) << PixelLayout::Indexed8 << true;
    QTest::newRow("grey and alpha 16") << Spec(PNG_COLOR_TYPE_GRAY_ALPHA, 16) << PixelLayout::Indexed8 << true;
    QTest::newRow("RGB 8") << Spec(PNG_COLOR_TYPE_RGB, 8) << PixelLayout::Bgr24 << false;
    QTest::newRow("RGB 16") << Spec(PNG_COLOR_TYPE_RGB, 16) << PixelLayout::Bgr24 << false;
    QTest::newRow("RGBA 8") << Spec(PNG_COLOR_TYPE_RGB_ALPHA, 8) << PixelLayout::Bgr24 << true;
    QTest::newRow("RGBA 16") << Spec(PNG_COLOR_TYPE_RGB_ALPHA, 16) << PixelLayout::Bgr24 << true;
    QTest::newRow("interlaced grey 1") << Spec(PNG_COLOR_TYPE_GRAY, 1, true) << PixelLayout::Indexed1 << false;
    QTest::newRow("interlaced palette 4") << Spec(PNG_COLOR_TYPE_PALETTE, 4, true) << PixelLayout::Indexed4 << false;
    QTest::newRow("interlaced RGB 8") << Spec(PNG_COLOR_TYPE_RGB, 8, true) << PixelLayout::Bgr24 << false;
    QTest::newRow("interlaced RGBA 16") << Spec(PNG_COLOR_TYPE_RGB_ALPHA, 16, true) << PixelLayout::Bgr24 << true;
}

void TestPngDecoder::opensWithTheSamplesWritten()
{
    QFETCH(PngSpec, spec);
    QFETCH(PixelLayout, layout);
    QFETCH(bool, alphaOnWhite);
    const QByteArray bytes = WritePng(spec);
    QVERIFY(!bytes.isEmpty());

    Decoding decoding;
    PictureNotes notes;
    // The closure decodes from memory into `notes`; any text from DecodeTwice fails the row, and a
    // refusal is printed when no picture opened.
    const QString why = DecodeTwice([&] { return DecodeBytes(bytes, &notes); }, &decoding);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY2(decoding.Opened.has_value(), qPrintable(decoding.Refusal));
    QCOMPARE(decoding.Opened->Layout(), layout);
    QCOMPARE(notes.AlphaOnWhite, alphaOnWhite);
    const QString mismatch = PixelMismatch(*decoding.Opened, spec);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

    // Open reads the file the same way.
    QTemporaryDir folder;
    // The extension is in mixed case; the picture loaded from the file must equal the one decoded
    // from memory.
    QFile file(folder.filePath(QStringLiteral("scan.Png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const Picture opened = LoadBitmapFile(QFile::encodeName(file.fileName()).toStdString());
    QVERIFY(PictureDifference(opened, *decoding.Opened).isEmpty());
}

// As with bitmaps: an index that names no colour of the palette is damage, not black.
void TestPngDecoder::indexPastThePaletteIsRefused()
{
    PngSpec spec = Spec(PNG_COLOR_TYPE_PALETTE, 8);
    spec.PaletteEntries = 40;
    QByteArray bytes = WritePng(spec);
    // The palette chunk claims 39 colours: its length and its checksum are rewritten to match.
    const qsizetype plte = bytes.indexOf("PLTE");
    // True only when the type was found and its length field starts after byte 0.
    QVERIFY(plte > 4);
    QByteArray shorter = bytes.left(plte - 4);
    QByteArray chunk = QByteArray("PLTE") + bytes.mid(plte + 4, 39 * 3);
    const std::uint32_t length = 39 * 3;
    // The new length, 117, is written most significant byte first.
    for (int i = 3; i >= 0; --i)
        shorter.append(char(length >> (8 * i)));
    shorter.append(chunk);
    // zlib's crc32 is the CRC that PNG uses, taken over the type and the kept data.
    const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(chunk.constData()), uInt(chunk.size())));
    for (int i = 3; i >= 0; --i)
        shorter.append(char(crc >> (8 * i)));
    // Skips the old chunk's type (4 bytes), its 120 bytes of data and its CRC (4 bytes); pixels
    // written with index 39 now name no colour.
    shorter.append(bytes.mid(plte + 4 + 40 * 3 + 4));
    const Decoding decoding = Attempt([&] { return DecodeBytes(shorter); });
    QCOMPARE(decoding.Refusal, Invalid);
}

void TestPngDecoder::cutFilesAreRefused_data()
{
    QTest::addColumn<PngSpec>("spec");
    QTest::addColumn<int>("lost"); // bytes cut from the end; negative: bytes kept
    for (const PngSpec &spec : {Spec(PNG_COLOR_TYPE_RGB, 8), Spec(PNG_COLOR_TYPE_PALETTE, 4, true)}) {
        const QString kind = spec.Interlaced ? QStringLiteral("interlaced palette") : QStringLiteral("RGB");
        // −0 is 0 and keeps nothing; −8 keeps only the 8-byte signature; −30 stops inside IHDR,
        // which ends at byte 33 (8 + 25); 1 loses the last byte of IEND's CRC and 12 loses the
        // whole 12-byte IEND; 100 cuts back into the image data.
        for (const int lost : {-0, -8, -30, 1, 12, 100})
            QTest::addRow("%s, %s %d", qPrintable(kind), lost <= 0 ? "kept" : "lost", std::abs(lost)) << spec << lost;
    }
}

void TestPngDecoder::cutFilesAreRefused()
{
    QFETCH(PngSpec, spec);
    QFETCH(int, lost);
    const QByteArray whole = WritePng(spec);
    // A positive `lost` is cut from the end; otherwise −lost bytes are kept from the start.
    const QByteArray cut = lost > 0 ? whole.left(whole.size() - lost) : whole.left(-lost);
    const Decoding decoding = Attempt([&] { return DecodeBytes(cut); });
    QCOMPARE(decoding.Refusal, Invalid);
}

void TestPngDecoder::damagedFilesNeverCrash()
{
    PngSpec keyed = Spec(PNG_COLOR_TYPE_GRAY, 2);
    // 2-bit grey with key 1 covers the grey transparency chunk at a sub-byte depth.
    keyed.TransparentKey = 1;
    const QByteArray seeds[] = {WritePng(Spec(PNG_COLOR_TYPE_RGB, 8)), WritePng(Spec(PNG_COLOR_TYPE_PALETTE, 2)),
                                WritePng(Spec(PNG_COLOR_TYPE_RGB_ALPHA, 16, true)), WritePng(keyed),
                                WritePng(Spec(PNG_COLOR_TYPE_GRAY, 1, true))};
    // A fixed seed makes each run damage the files the same way; the one engine serves every seed,
    // so each seed gets different draws.
    std::mt19937 random(4181);
    for (const QByteArray &seed : seeds) {
        QVERIFY(!seed.isEmpty());
        // DamageFault returns text describing any fault it found; empty text passes.
        const QString fault = DamageFault(seed, 400, random, [](const QByteArray &bytes) { return DecodeBytes(bytes); });
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

// A test main with no GUI, as only images in memory and files are used.
QTEST_GUILESS_MAIN(TestPngDecoder)
#include "tst_pngdecoder.moc"
