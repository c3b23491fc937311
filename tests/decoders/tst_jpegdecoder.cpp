// Reading JPEG scans: grey, colour (sequential, progressive, subsampled or not, arithmetic-coded
// where the library decodes it) and CMYK files written here with libjpeg-turbo open with exactly
// the pixels its own plain decoding gives, grey ones as 8-bit indices; sound files of kinds the
// library does not decode are said to be so, and damaged or cut files are refused without a crash.

#include "decoders/JpegDecoder.h"

#include "decoders/BitmapFile.h"
#include "decoders/DecodingChecks.h"
#include "errors/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <random>
#include <vector>

namespace {

const QString Invalid = QStringLiteral("Bitmap image is not valid");
const QString Unread = QStringLiteral("This JPEG picture is stored in a way QORN Digitizer does not read");

struct JpegSpec {
    int Width = 45;  // not a whole number of blocks
    int Height = 27;
    J_COLOR_SPACE Colours = JCS_RGB; // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK as written
    bool Progressive = false;
    bool FullChroma = false; // no subsampling
    bool Arithmetic = false; // arithmetic coding instead of Huffman's
};

int Components(const JpegSpec &spec)
{
    return spec.Colours == JCS_GRAYSCALE ? 1 : spec.Colours == JCS_CMYK ? 4 : 3;
}

struct Jump {
    jpeg_error_mgr Manager;
    std::jmp_buf Buffer;
};

[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Jump *>(info->err)->Buffer, 1);
}

// libjpeg's writer and reader in frames of plain values, as its longjmp needs.
bool Compress(j_compress_ptr info, const JpegSpec *spec, const std::uint8_t *pixels, unsigned char **out,
              unsigned long *size)
{
    if (setjmp(reinterpret_cast<Jump *>(info->err)->Buffer))
        return false;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, out, size);
    info->image_width = JDIMENSION(spec->Width);
    info->image_height = JDIMENSION(spec->Height);
    info->input_components = Components(*spec);
    info->in_color_space = spec->Colours;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, 80, TRUE);
    if (spec->Progressive)
        jpeg_simple_progression(info);
    if (spec->FullChroma && spec->Colours == JCS_RGB)
        info->comp_info[0].h_samp_factor = info->comp_info[0].v_samp_factor = 1;
    info->arith_code = spec->Arithmetic ? TRUE : FALSE;
    jpeg_start_compress(info, TRUE);
    const std::size_t rowBytes = std::size_t(spec->Width) * std::size_t(Components(*spec));
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + info->next_scanline * rowBytes);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

// libjpeg-turbo's own plain decoding into one buffer: RGB, grey or CMYK as stored.
bool Decompress(j_decompress_ptr info, const QByteArray *file, std::vector<std::uint8_t> *pixels, int *components)
{
    if (setjmp(reinterpret_cast<Jump *>(info->err)->Buffer))
        return false;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(file->constData()), (unsigned long)file->size());
    jpeg_read_header(info, TRUE);
    jpeg_start_decompress(info);
    *components = info->output_components;
    const std::size_t rowBytes = std::size_t(info->output_width) * std::size_t(info->output_components);
    pixels->resize(rowBytes * info->output_height);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = pixels->data() + info->output_scanline * rowBytes;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

QByteArray WriteJpeg(const JpegSpec &spec)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < spec.Height; ++y)
        for (int x = 0; x < spec.Width; ++x)
            for (int c = 0; c < Components(spec); ++c)
                pixels.push_back(std::uint8_t((x * 9 + y * 5 + c * 80 + ((x / 6 + y / 4) % 2) * 90) % 256));
    jpeg_compress_struct info {};
    Jump jump {};
    info.err = jpeg_std_error(&jump.Manager);
    jump.Manager.error_exit = Fail;
    unsigned char *out = nullptr;
    unsigned long size = 0;
    const bool written = Compress(&info, &spec, pixels.data(), &out, &size);
    jpeg_destroy_compress(&info);
    QByteArray file = written ? QByteArray(reinterpret_cast<const char *>(out), qsizetype(size)) : QByteArray();
    std::free(out);
    return file;
}

// The colours libjpeg-turbo itself decodes from `file`; CMYK turned into RGB as Adobe's
// inverted CMYK, which is what libjpeg writes.
std::vector<QRgb> Reference(const QByteArray &file)
{
    jpeg_decompress_struct info {};
    Jump jump {};
    info.err = jpeg_std_error(&jump.Manager);
    jump.Manager.error_exit = Fail;
    std::vector<std::uint8_t> pixels;
    int components = 0;
    const bool read = Decompress(&info, &file, &pixels, &components);
    jpeg_destroy_decompress(&info);
    std::vector<QRgb> colours;
    if (!read)
        return colours;
    for (std::size_t at = 0; at < pixels.size(); at += std::size_t(components)) {
        const std::uint8_t *p = pixels.data() + at;
        if (components == 1)
            colours.push_back(qRgb(p[0], p[0], p[0]));
        else if (components == 3)
            colours.push_back(qRgb(p[0], p[1], p[2]));
        else
            colours.push_back(qRgb((p[0] * p[3] + 127) / 255, (p[1] * p[3] + 127) / 255, (p[2] * p[3] + 127) / 255));
    }
    return colours;
}

Picture DecodeBytes(const QByteArray &bytes)
{
    return DecodeJpeg(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

JpegSpec Spec(J_COLOR_SPACE colours, bool progressive = false, bool fullChroma = false, bool arithmetic = false)
{
    JpegSpec spec;
    spec.Colours = colours;
    spec.Progressive = progressive;
    spec.FullChroma = fullChroma;
    spec.Arithmetic = arithmetic;
    return spec;
}

// Frame markers, by coding process.
enum : std::uint8_t {
    Baseline = 0xC0,
    ExtendedSequential = 0xC1,
    Progressive = 0xC2,
    Lossless = 0xC3,
    ReservedFrame = 0xC8, // "JPG", reserved for extensions: no coding process
    DefineHierarchicalProgression = 0xDE,
};

void AppendSegment(QByteArray &file, std::uint8_t marker, const QByteArray &payload)
{
    const qsizetype length = payload.size() + 2;
    file += char(0xFF);
    file += char(marker);
    file += char(length >> 8);
    file += char(length & 0xFF);
    file += payload;
}

// A whole JPEG put together by hand: one component of 8 x 8 samples, all at the middle of the
// range, in the frame `frameMarker` with `precision` bits, behind a DHP marker when
// hierarchical. Its Huffman tables have one 1-bit code each, for a difference of 0 and (DCT
// frames) for the end of a block; the quantisation table's steps are 1. A DCT scan codes the
// block's DC difference 0 and ends the block (progressive: a DC-only first scan); a lossless
// scan codes each sample's difference 0 from its left neighbour.
QByteArray AssembledJpeg(std::uint8_t frameMarker, int precision, bool hierarchical = false)
{
    const bool lossless = frameMarker == Lossless;
    const bool progressive = frameMarker == Progressive;
    // P, 8 lines, 8 samples a line, one component: id 1, 1 x 1 sampling, table 0.
    const QByteArray frame = QByteArray::fromRawData("\x00\x00\x08\x00\x08\x01\x01\x11\x00", 9)
                                 .replace(0, 1, QByteArray(1, char(precision)));
    QByteArray file("\xFF\xD8", 2);
    if (hierarchical)
        AppendSegment(file, DefineHierarchicalProgression, frame);
    if (!lossless) {
        const bool wide = precision > 8; // 16-bit steps
        QByteArray steps(1, char(wide ? 0x10 : 0x00));
        for (int i = 0; i < 64; ++i)
            steps += wide ? QByteArray("\x00\x01", 2) : QByteArray(1, char(1));
        AppendSegment(file, 0xDB, steps);
    }
    const auto oneCodeTable = [](char tableClassAndId) {
        QByteArray table(1, tableClassAndId);
        table += char(1);           // one code of 1 bit
        table += QByteArray(15, 0); // none longer
        table += char(0);           // for the symbol 0: no difference, or the end of the block
        return table;
    };
    AppendSegment(file, 0xC4, oneCodeTable(0x00));
    if (!lossless)
        AppendSegment(file, 0xC4, oneCodeTable(0x10));
    AppendSegment(file, frameMarker, frame);
    // One component with tables 0 and 0; spectral selection (lossless: the predictor, left
    // neighbour), no successive approximation.
    QByteArray scan("\x01\x01\x00", 3);
    scan += char(lossless ? 1 : 0);
    scan += char(lossless || progressive ? 0 : 63);
    scan += char(0);
    AppendSegment(file, 0xDA, scan);
    if (lossless)
        file += QByteArray(8, 0); // 64 codes "0", one per sample
    else
        file += char(progressive ? 0x7F : 0x3F); // "0" (then "0" for the block's end), padded with ones
    file += QByteArray("\xFF\xD9", 2);
    return file;
}

} // namespace

Q_DECLARE_METATYPE(JpegSpec)
Q_DECLARE_METATYPE(PixelLayout)

class TestJpegDecoder : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Picture::FillNewPicturesForTesting(std::nullopt); }
    void opensAsLibjpegDecodes_data();
    void opensAsLibjpegDecodes();
    void cutFilesAreRefused_data();
    void cutFilesAreRefused();
    void damagedFilesNeverCrash();
    void assembledFiles_data();
    void assembledFiles();
};

void TestJpegDecoder::opensAsLibjpegDecodes_data()
{
    QTest::addColumn<JpegSpec>("spec");
    QTest::addColumn<PixelLayout>("layout");
    QTest::newRow("grey") << Spec(JCS_GRAYSCALE) << PixelLayout::Indexed8;
    QTest::newRow("grey progressive") << Spec(JCS_GRAYSCALE, true) << PixelLayout::Indexed8;
    QTest::newRow("colour 4:2:0") << Spec(JCS_RGB) << PixelLayout::Bgr24;
    QTest::newRow("colour 4:4:4") << Spec(JCS_RGB, false, true) << PixelLayout::Bgr24;
    QTest::newRow("colour progressive") << Spec(JCS_RGB, true) << PixelLayout::Bgr24;
    QTest::newRow("CMYK") << Spec(JCS_CMYK) << PixelLayout::Bgr24;
#ifdef D_ARITH_CODING_SUPPORTED
    QTest::newRow("colour arithmetic-coded") << Spec(JCS_RGB, false, false, true) << PixelLayout::Bgr24;
    QTest::newRow("grey arithmetic-coded progressive") << Spec(JCS_GRAYSCALE, true, false, true) << PixelLayout::Indexed8;
#endif
}

void TestJpegDecoder::opensAsLibjpegDecodes()
{
    QFETCH(JpegSpec, spec);
    QFETCH(PixelLayout, layout);
    const QByteArray bytes = WriteJpeg(spec);
    QVERIFY(!bytes.isEmpty());
    const std::vector<QRgb> reference = Reference(bytes);
    QCOMPARE(reference.size(), std::size_t(spec.Width * spec.Height));

    Decoding decoding;
    const QString why = DecodeTwice([&] { return DecodeBytes(bytes); }, &decoding);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY2(decoding.Opened.has_value(), qPrintable(decoding.Refusal));
    const Picture &picture = *decoding.Opened;
    QCOMPARE(picture.Layout(), layout);
    QCOMPARE(picture.Width(), spec.Width);
    QCOMPARE(picture.Height(), spec.Height);
    for (int y = 0; y < spec.Height; ++y)
        for (int x = 0; x < spec.Width; ++x)
            QCOMPARE(picture.Pixel(x, y), reference[std::size_t(y * spec.Width + x)]);

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("scan.JPEG")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const Picture opened = LoadBitmapFile(QFile::encodeName(file.fileName()).toStdString());
    QVERIFY(PictureDifference(opened, picture).isEmpty());
}

void TestJpegDecoder::cutFilesAreRefused_data()
{
    QTest::addColumn<JpegSpec>("spec");
    QTest::addColumn<double>("kept");
    for (const double kept : {0.0, 0.01, 0.3, 0.6, 0.95}) {
        QTest::addRow("colour cut to %g", kept) << Spec(JCS_RGB) << kept;
        QTest::addRow("progressive cut to %g", kept) << Spec(JCS_RGB, true) << kept;
    }
    // Only the end marker lost.
    QTest::newRow("colour without its end") << Spec(JCS_RGB) << -2.0;
    QTest::newRow("grey without its end") << Spec(JCS_GRAYSCALE) << -2.0;
}

void TestJpegDecoder::cutFilesAreRefused()
{
    QFETCH(JpegSpec, spec);
    QFETCH(double, kept);
    const QByteArray whole = WriteJpeg(spec);
    const QByteArray cut = kept < 0 ? whole.left(whole.size() + qsizetype(kept))
                                    : whole.left(qsizetype(double(whole.size()) * kept));
    const Decoding decoding = Attempt([&] { return DecodeBytes(cut); });
    QCOMPARE(decoding.Refusal, Invalid);
}

void TestJpegDecoder::damagedFilesNeverCrash()
{
    const QByteArray seeds[] = {WriteJpeg(Spec(JCS_RGB)), WriteJpeg(Spec(JCS_GRAYSCALE, true)),
                                WriteJpeg(Spec(JCS_CMYK))};
    std::mt19937 random(1993);
    for (const QByteArray &seed : seeds) {
        QVERIFY(!seed.isEmpty());
        const QString fault = DamageFault(seed, 300, random, [](const QByteArray &bytes) { return DecodeBytes(bytes); });
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
}

void TestJpegDecoder::assembledFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("refusal"); // empty: it opens

    // The same assembly in the kinds the library decodes: the files are sound.
    QTest::newRow("baseline") << AssembledJpeg(Baseline, 8) << QString();
    QTest::newRow("extended sequential") << AssembledJpeg(ExtendedSequential, 8) << QString();
    QTest::newRow("progressive") << AssembledJpeg(Progressive, 8) << QString();

    // Sound files of kinds it does not decode.
#if LIBJPEG_TURBO_VERSION_NUMBER >= 3000000
    QTest::newRow("lossless, 8 bits") << AssembledJpeg(Lossless, 8) << QString(); // decoded since 3.0
#else
    QTest::newRow("lossless, 8 bits") << AssembledJpeg(Lossless, 8) << Unread;
#endif
    QTest::newRow("lossless, 16 bits") << AssembledJpeg(Lossless, 16) << Unread;
    QTest::newRow("12 bits, extended sequential") << AssembledJpeg(ExtendedSequential, 12) << Unread;
    QTest::newRow("12 bits, progressive") << AssembledJpeg(Progressive, 12) << Unread;
    QTest::newRow("hierarchical") << AssembledJpeg(ExtendedSequential, 8, true) << Unread;
#ifndef D_ARITH_CODING_SUPPORTED
    // A library built without arithmetic decoding stops at the frame, before any coded data.
    QTest::newRow("arithmetic-coded") << AssembledJpeg(0xC9, 8) << Unread;
#endif

    // Damaged: no kind of JPEG at all, or cut before the frame says what kind it is.
    QTest::newRow("reserved frame type") << AssembledJpeg(ReservedFrame, 8) << Invalid;
    QTest::newRow("7-bit samples") << AssembledJpeg(ExtendedSequential, 7) << Invalid;
    const QByteArray twelveBits = AssembledJpeg(ExtendedSequential, 12);
    QTest::newRow("12 bits, cut before its frame")
        << twelveBits.left(twelveBits.indexOf(QByteArray("\xFF\xC1", 2))) << Invalid;
    QByteArray noStart = AssembledJpeg(Lossless, 8);
    noStart[1] = char(0xD9);
    QTest::newRow("lossless without its start marker") << noStart << Invalid;
}

// The message when a scan is opened: through the decoder, and from a .jpg file as Open reads it.
void TestJpegDecoder::assembledFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, refusal);
    const Decoding decoding = Attempt([&] { return DecodeBytes(file); });
    QCOMPARE(decoding.Refusal, refusal);
    if (refusal.isEmpty()) {
        QVERIFY(decoding.Opened);
        QCOMPARE(decoding.Opened->Width(), 8);
        QCOMPARE(decoding.Opened->Height(), 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(decoding.Opened->Pixel(x, y), qRgb(128, 128, 128));
    }

    QTemporaryDir folder;
    QFile saved(folder.filePath(QStringLiteral("scan.jpg")));
    QVERIFY(saved.open(QIODevice::WriteOnly) && saved.write(file) == file.size());
    saved.close();
    const Decoding opened = Attempt([&] { return LoadBitmapFile(QFile::encodeName(saved.fileName()).toStdString()); });
    QCOMPARE(opened.Refusal, refusal);
}

QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "tst_jpegdecoder.moc"
