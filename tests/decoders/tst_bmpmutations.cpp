// Damaged bitmaps never crash the decoder, make it read out of bounds, allocate more than the
// file can justify, or show bytes it never wrote: thousands of deterministic mutations of small
// bitmaps of every kind, each decoded twice into differently filled pictures under the
// sanitizers, must either be refused with the program's own errors or decode identically.

#include "decoders/BmpDecoder.h"

#include "decoders/BmpBuilder.h"
#include "decoders/PictureDifference.h"
#include "errors/Errors.h"

#include <QColorSpace>
#include <QLoggingCategory>
#include <QtTest>

#include <cstring>
#include <random>

namespace {

std::vector<QRgb> Palette(int count)
{
    std::vector<QRgb> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(qRgb(i * 37 % 256, i * 91 % 256, i * 13 % 256));
    return colours;
}

BmpFields IndexedSeed(int width, int height, int bits, int colours)
{
    BmpFields fields;
    fields.Width = width;
    fields.Height = height;
    fields.Bits = std::uint16_t(bits);
    fields.Palette = Palette(colours);
    fields.Pixels = PackRows(width, height, bits, [colours](int x, int y) {
        return std::uint32_t((x * 3 + y) % colours);
    });
    return fields;
}

BmpFields WordSeed(int width, int height, int bits, std::uint32_t headerSize,
                   std::uint32_t compression, std::vector<std::uint32_t> masks)
{
    BmpFields fields;
    fields.HeaderSize = headerSize;
    fields.Width = width;
    fields.Height = height;
    fields.Bits = std::uint16_t(bits);
    fields.Compression = compression;
    fields.Masks = std::move(masks);
    fields.Pixels = PackRows(width, height, bits, [](int x, int y) {
        return std::uint32_t(x * 0x9e3779b1u + y * 0x85ebca6bu);
    });
    return fields;
}

BmpFields RunLengthSeed(int bits, QByteArray stream)
{
    BmpFields fields;
    fields.Width = 8;
    fields.Height = 4;
    fields.Bits = std::uint16_t(bits);
    fields.Compression = bits == 8 ? 1 : 2;
    fields.Palette = Palette(bits == 8 ? 20 : 12);
    fields.Pixels = std::move(stream);
    return fields;
}

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

// Header fields by offset and size, and the edge values they are set to.
struct Field {
    int At;
    int Size;
};
const Field Fields[] = {{2, 4},  {10, 4}, {14, 4}, {18, 4}, {20, 2}, {22, 4}, {24, 2}, {26, 2},
                        {28, 2}, {30, 4}, {34, 4}, {38, 4}, {42, 4}, {46, 4}, {54, 4}, {58, 4},
                        {62, 4}, {66, 4}, {70, 4}, {126, 4}, {130, 4}};

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    // One to three changes of the kinds a damaged or hostile file shows; `what` describes them.
    QByteArray Mutate(const QByteArray &seed, QString *what)
    {
        QByteArray file = seed;
        const int changes = Below(4) == 0 ? 2 + Below(2) : 1;
        what->clear();
        for (int change = 0; change < changes && !file.isEmpty(); ++change) {
            switch (Below(5)) {
            case 0: { // a flipped bit, mostly in the headers
                const int at = Below(2) == 0 ? Below(std::min<int>(70, file.size())) : Below(file.size());
                const int bit = Below(8);
                file[at] = char(file[at] ^ (1 << bit));
                *what += QStringLiteral(" flip bit %1 of byte %2;").arg(bit).arg(at);
                break;
            }
            case 1: { // a byte set to anything, or to a run-length escape
                const int at = Below(file.size());
                const int values[] = {0, 1, 2, 3, 255, Below(256)};
                const int value = values[Below(6)];
                file[at] = char(value);
                *what += QStringLiteral(" byte %1 = %2;").arg(at).arg(value);
                break;
            }
            case 2:
            case 3: { // a header field set to an edge value
                const Field &field = Fields[Below(std::size(Fields))];
                if (field.At + field.Size > file.size())
                    break;
                const std::uint32_t size = std::uint32_t(file.size());
                const std::uint32_t values[] = {0, 1, 2, 3, 4, 8, 12, 16, 24, 32, 40, 52, 56, 64,
                                                108, 124, 255, 256, 16384, 0xffff, 0x10000,
                                                0x7fffffff, 0x80000000, 0xffffffff, 0x40000000,
                                                size - 1, size, size + 1, size / 2, 0xfffffff0};
                const std::uint32_t value = values[Below(std::size(values))];
                PutLittle(file, std::size_t(field.At), value, field.Size);
                *what += QStringLiteral(" field at %1 = %2;").arg(field.At).arg(value);
                break;
            }
            case 4: { // cut short
                const int length = Below(file.size());
                file.truncate(length);
                *what += QStringLiteral(" cut to %1 bytes;").arg(length);
                break;
            }
            }
        }
        return file;
    }

private:
    int Below(std::size_t bound) { return int(random_() % std::uint32_t(bound)); }

    std::mt19937 random_;
};

struct Decoded {
    bool Opened = false;
    QString Refusal;
    Picture Image;
};

// Only the program's own errors may come out of the decoder.
Decoded Decode(const QByteArray &file, QString *failure)
{
    Decoded decoded;
    try {
        decoded.Image = DecodeBmp(reinterpret_cast<const std::uint8_t *>(file.constData()),
                                  std::size_t(file.size()));
        decoded.Opened = true;
    } catch (const PictureError &error) {
        decoded.Refusal = QString::fromUtf8(error.what());
    } catch (const InOutError &error) {
        decoded.Refusal = QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        *failure = QStringLiteral("raised %1").arg(error.what());
    }
    if (!decoded.Opened && decoded.Refusal.isEmpty() && failure->isEmpty())
        *failure = QStringLiteral("refused without a message");
    return decoded;
}

// Why the two decodings of one file disagree, or what is wrong with them.
QString Fault(const QByteArray &file, const Decoded &first, const Decoded &second)
{
    if (first.Opened != second.Opened || first.Refusal != second.Refusal)
        return QStringLiteral("decoded differently into differently filled pictures");
    if (!first.Opened)
        return {};
    // Uncompressed pixels come from the file itself; run lengths draw at most 255 pixels per
    // two bytes. Either way the picture is bounded by the file's size.
    if (first.Image.ByteSize() > 512 * std::size_t(file.size()))
        return QStringLiteral("a %1-byte picture from a %2-byte file")
            .arg(first.Image.ByteSize())
            .arg(file.size());
    return PictureDifference(first.Image, second.Image);
}

} // namespace

// Under the address sanitizer an allocation above 64 MB stops the test: no mutation of a
// bitmap of a few hundred bytes may make the decoder ask for one, whether the file is then
// opened or refused.
extern "C" const char *__asan_default_options()
{
    return "max_allocation_size_mb=64";
}

class TestBmpMutations : public QObject {
    Q_OBJECT
private slots:
    // Qt reports each damaged colour profile it is handed; the refusal is what is tested.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.icc=false")); }
    void cleanup() { Picture::FillNewPicturesForTesting(std::nullopt); }
    void mutatedBitmapsAreRefusedOrDecodedWhole_data();
    void mutatedBitmapsAreRefusedOrDecodedWhole();
};

void TestBmpMutations::mutatedBitmapsAreRefusedOrDecodedWhole_data()
{
    QTest::addColumn<QByteArray>("seed");
    QTest::addColumn<int>("mutations");
    const int mutations = 1000;
    QTest::newRow("1-bit") << BuildBmp(IndexedSeed(13, 5, 1, 2)) << mutations;
    QTest::newRow("2-bit") << BuildBmp(IndexedSeed(7, 3, 2, 3)) << mutations;
    QTest::newRow("4-bit") << BuildBmp(IndexedSeed(9, 4, 4, 16)) << mutations;
    // A short palette, so indices past it are looked for.
    QTest::newRow("8-bit, 12 colours") << BuildBmp(IndexedSeed(7, 5, 8, 12)) << mutations;
    {
        BmpFields core = IndexedSeed(6, 3, 8, 10);
        core.HeaderSize = 12;
        QTest::newRow("core header, 8-bit") << BuildBmp(core) << mutations;
    }
    QTest::newRow("RLE8")
        << BuildBmp(RunLengthSeed(8, Bytes({3, 1, 0, 3, 2, 3, 4, 0, 0, 0,     // run, absolute
                                            0, 2, 2, 1,                       // delta
                                            2, 5, 0, 4, 6, 7, 8, 9, 0, 0,    // run, absolute
                                            8, 19, 0, 1})))                  // run, end of bitmap
        << mutations;
    QTest::newRow("RLE4")
        << BuildBmp(RunLengthSeed(4, Bytes({3, 0x12, 0, 3, 0x34, 0x50, 0, 0,  // run, absolute
                                            0, 2, 1, 1,                       // delta
                                            4, 0x67, 0, 3, 0x89, 0xa0, 0, 0,   // run, absolute
                                            0, 1})))
        << mutations;
    QTest::newRow("16-bit 5-6-5 bit fields")
        << BuildBmp(WordSeed(6, 4, 16, 40, 3, {0xf800, 0x07e0, 0x001f})) << mutations;
    QTest::newRow("16-bit alpha bit fields")
        << BuildBmp(WordSeed(5, 3, 16, 40, 6, {0xf00, 0xf0, 0xf, 0xf000})) << mutations;
    QTest::newRow("32-bit 11-11-10 bit fields, V5 header")
        << BuildBmp(WordSeed(5, 3, 32, 124, 3, {0xffe00000, 0x1ffc00, 0x3ff})) << mutations;
    QTest::newRow("24-bit") << BuildBmp(WordSeed(5, 4, 24, 40, 0, {})) << mutations;
    {
        BmpFields profiled = WordSeed(4, 3, 24, 124, 0, {});
        profiled.Profile = QColorSpace(QColorSpace::SRgb).iccProfile();
        QTest::newRow("24-bit, V5 header with an sRGB profile") << BuildBmp(profiled) << mutations;
    }
}

void TestBmpMutations::mutatedBitmapsAreRefusedOrDecodedWhole()
{
    QFETCH(QByteArray, seed);
    QFETCH(int, mutations);
    // The seed itself is a good bitmap, or its mutations would prove little.
    QString failure;
    QVERIFY(Decode(seed, &failure).Opened);
    Mutator mutator(std::uint32_t(qHash(seed, 7)));
    int opened = 0;
    for (int i = 0; i < mutations; ++i) {
        QString what;
        const QByteArray file = mutator.Mutate(seed, &what);
        Picture::FillNewPicturesForTesting(0x00);
        const Decoded first = Decode(file, &failure);
        Picture::FillNewPicturesForTesting(0xff);
        const Decoded second = Decode(file, &failure);
        if (failure.isEmpty())
            failure = Fault(file, first, second);
        if (!failure.isEmpty())
            QFAIL(qPrintable(QStringLiteral("mutation %1 (%2): %3").arg(i).arg(what.trimmed(), failure)));
        opened += first.Opened ? 1 : 0;
    }
    // Both outcomes occur, so the mutations reach the pixels as well as the refusals.
    QVERIFY(opened > 0);
    QVERIFY(opened < mutations);
}

QTEST_GUILESS_MAIN(TestBmpMutations)
#include "tst_bmpmutations.moc"
