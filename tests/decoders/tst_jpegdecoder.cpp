// Reading JPEG scans: grey, colour (sequential, progressive, subsampled or not) and CMYK files
// written here with libjpeg-turbo open with exactly the pixels its own plain decoding gives, grey
// ones as 8-bit indices, and damaged or cut files are refused without a crash.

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

struct JpegSpec {
    int Width = 45;  // not a whole number of blocks
    int Height = 27;
    J_COLOR_SPACE Colours = JCS_RGB; // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK as written
    bool Progressive = false;
    bool FullChroma = false; // no subsampling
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

JpegSpec Spec(J_COLOR_SPACE colours, bool progressive = false, bool fullChroma = false)
{
    JpegSpec spec;
    spec.Colours = colours;
    spec.Progressive = progressive;
    spec.FullChroma = fullChroma;
    return spec;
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

QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "tst_jpegdecoder.moc"
