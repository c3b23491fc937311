// Reading Windows bitmaps at their own depth: the shared corpus against its reference
// renderings, hand-built files for each rule of the format, and files that are not what they
// seem (folders, FIFOs, files cut short while they are read).

#include "decoders/BmpDecoder.h"

#include "decoders/BmpBuilder.h"
#include "decoders/PictureDifference.h"
#include "errors/Errors.h"
#include "support/BmpCorpus.h"

#include <QDir>
#include <QFile>
#include <QColorSpace>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Invalid = QStringLiteral("Bitmap image is not valid");

// One decoding: the picture, or the kind and message of the error it was refused with. Any
// other exception escapes and fails the test.
struct Outcome {
    std::optional<Picture> Opened;
    QString Kind;
    QString Message;
};

template <typename Read>
Outcome Attempt(const Read &read)
{
    Outcome outcome;
    try {
        outcome.Opened = read();
    } catch (const PictureError &error) {
        outcome.Kind = QStringLiteral("PictureError");
        outcome.Message = QString::fromStdString(error.what());
    } catch (const InOutError &error) {
        outcome.Kind = QStringLiteral("InOutError");
        outcome.Message = QString::fromStdString(error.what());
    } catch (const NotRegularFileError &error) {
        outcome.Kind = QStringLiteral("NotRegularFileError");
        outcome.Message = QString::fromStdString(error.what());
    }
    return outcome;
}

// Why two decodings differ, or nothing when they agree in every byte and pixel.
QString Difference(const Outcome &first, const Outcome &second)
{
    if (first.Opened.has_value() != second.Opened.has_value() || first.Message != second.Message)
        return QStringLiteral("one decoding was refused (%1), the other not (%2)")
            .arg(first.Message, second.Message);
    if (!first.Opened)
        return {};
    return PictureDifference(*first.Opened, *second.Opened);
}

// Decodes once into pictures filled with 0x00 and once into pictures filled with 0xff, so a
// byte the decoder never writes shows up as a difference; the first outcome is returned.
template <typename Read>
Outcome DecodeTwice(const Read &read, QString *difference)
{
    Picture::FillNewPicturesForTesting(0x00);
    Outcome first = Attempt(read);
    Picture::FillNewPicturesForTesting(0xff);
    const Outcome second = Attempt(read);
    Picture::FillNewPicturesForTesting(std::nullopt);
    *difference = Difference(first, second);
    return first;
}

// The widest colour mask of a masked picture, in bits; 8 for the others.
int WidestChannel(const Picture &picture)
{
    if (picture.Layout() != PixelLayout::Masked16 && picture.Layout() != PixelLayout::Masked32)
        return 8;
    const ChannelMasks masks = picture.Masks();
    return std::max({std::popcount(masks.Red), std::popcount(masks.Green),
                     std::popcount(masks.Blue)});
}

// Whether the picture shows the reference rendering. The program shows every bitmap opaque
// and does not use alpha, so the reference's colour channels are compared and its alpha is
// ignored; only where the reference is fully transparent is a pixel left out, since a PNG need
// not keep the colour of an invisible pixel (these references store black there). At least
// half the pixels must be compared, so a reference that is mostly transparent proves nothing.
// Channels of more than 8 bits are widened, rounded to nearest, so that full scale is 255; the
// references of such files were made by dividing by 2^n instead of 2^n - 1, which lands one
// step higher on some values (an 11-bit 357 is 44.47 of 255, which the reference shows as 45).
// There, and only there, a difference of one step is allowed.
bool ShowsReference(const Picture &picture, const QImage &reference)
{
    if (reference.isNull() || reference.width() != picture.Width()
        || reference.height() != picture.Height())
        return false;
    const int tolerance = WidestChannel(picture) > 8 ? 1 : 0;
    qint64 compared = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const QRgb expected = reference.pixel(x, y);
            if (qAlpha(expected) == 0)
                continue;
            ++compared;
            const QRgb shown = picture.Pixel(x, y);
            if (std::abs(qRed(shown) - qRed(expected)) > tolerance
                || std::abs(qGreen(shown) - qGreen(expected)) > tolerance
                || std::abs(qBlue(shown) - qBlue(expected)) > tolerance)
                return false;
        }
    }
    return 2 * compared >= qint64(picture.Width()) * picture.Height();
}

bool ShowsOneOf(const Picture &picture, const QStringList &references)
{
    for (const QString &reference : references) {
        if (ShowsReference(picture, QImage(Corpus() + "/ref/" + reference)))
            return true;
    }
    return false;
}

std::string Path(const QString &corpusFile)
{
    return (Corpus() + "/" + corpusFile).toStdString();
}

QByteArray Contents(const QString &corpusFile)
{
    QFile file(Corpus() + "/" + corpusFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Picture FromMemory(const QByteArray &bytes)
{
    return DecodeBmp(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                     std::size_t(bytes.size()));
}

void AddCorpusRows(const QString &folder)
{
    QTest::addColumn<QString>("file");
    if (!CorpusPresent()) {
        QTest::newRow("corpus absent") << QString();
        return;
    }
    for (const QString &name : QDir(Corpus() + "/" + folder).entryList({"*.bmp"}, QDir::Files))
        QTest::newRow(qPrintable(name)) << folder + "/" + name;
}

// --- Hand-built files ------------------------------------------------------------------

// Index 0 is not black, so a gap shown as index 0 is told apart from one shown as black.
const std::vector<QRgb> Colours = {
    qRgb(16, 32, 48),  qRgb(255, 0, 0),    qRgb(0, 200, 0),   qRgb(0, 0, 250),
    qRgb(90, 90, 90),  qRgb(255, 255, 0),  qRgb(0, 255, 255), qRgb(255, 0, 255),
    qRgb(1, 2, 3),     qRgb(200, 100, 50), qRgb(50, 100, 200), qRgb(7, 77, 177),
    qRgb(250, 250, 250), qRgb(128, 0, 0), qRgb(0, 128, 0),    qRgb(0, 0, 128),
};

std::vector<QRgb> Greys(int count)
{
    std::vector<QRgb> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(qRgb(i % 256, (i * 7) % 256, 255 - i % 256));
    return colours;
}

QImage Expected(int width, int height, const std::function<QRgb(int x, int y)> &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    }
    return image;
}

// A channel of `bits` bits widened to 8, rounded to nearest: full scale is 255.
int Widened(std::uint32_t value, int bits)
{
    return qRound(double(value) * 255.0 / double((1u << bits) - 1));
}

QByteArray WithField(QByteArray file, std::size_t at, std::uint32_t value, int size = 4)
{
    PutLittle(file, at, value, size);
    return file;
}

BmpFields Indexed(int width, int height, int bits, int colours, bool topDown = false)
{
    BmpFields fields;
    fields.Width = width;
    fields.Height = topDown ? -height : height;
    fields.Bits = std::uint16_t(bits);
    fields.Palette.assign(Colours.begin(), Colours.begin() + colours);
    fields.Pixels = PackRows(width, height, bits,
                             [colours](int x, int y) { return std::uint32_t((x + 2 * y) % colours); },
                             topDown);
    return fields;
}

QImage IndexedImage(int width, int height, int colours)
{
    return Expected(width, height, [colours](int x, int y) { return Colours[std::size_t((x + 2 * y) % colours)]; });
}

// A picture of word-sized pixels whose channels run through 0, full scale and values between.
struct Channels {
    int RedBits, RedShift, GreenBits, GreenShift, BlueBits, BlueShift;
    std::uint32_t Value(int x, int y, int channel, int bits) const
    {
        const std::uint32_t maximum = (1u << bits) - 1;
        const std::uint32_t steps[] = {0, maximum, maximum / 2, maximum / 3 + 1, 1};
        return steps[(x + y + channel) % 5];
    }
    std::uint32_t Word(int x, int y) const
    {
        return Value(x, y, 0, RedBits) << RedShift | Value(x, y, 1, GreenBits) << GreenShift
               | Value(x, y, 2, BlueBits) << BlueShift;
    }
    QRgb Colour(int x, int y) const
    {
        return qRgb(Widened(Value(x, y, 0, RedBits), RedBits),
                    Widened(Value(x, y, 1, GreenBits), GreenBits),
                    Widened(Value(x, y, 2, BlueBits), BlueBits));
    }
    std::vector<std::uint32_t> Masks() const
    {
        return {((1u << RedBits) - 1) << RedShift, ((1u << GreenBits) - 1) << GreenShift,
                ((1u << BlueBits) - 1) << BlueShift};
    }
};

// Bytes of a run-length stream written out as numbers.
QByteArray Stream(std::initializer_list<int> bytes)
{
    QByteArray stream;
    for (const int byte : bytes)
        stream.append(char(byte));
    return stream;
}

// Index rows from the top, for small run-length pictures whose expected indices are listed.
QImage FromIndices(const std::vector<std::vector<int>> &rows)
{
    return Expected(int(rows[0].size()), int(rows.size()),
                    [&rows](int x, int y) { return Colours[std::size_t(rows[std::size_t(y)][std::size_t(x)])]; });
}

BmpFields RunLengths(int width, int height, int bits, const QByteArray &stream)
{
    BmpFields fields;
    fields.Width = width;
    fields.Height = height;
    fields.Bits = std::uint16_t(bits);
    fields.Compression = bits == 8 ? 1 : 2;
    fields.Palette.assign(Colours.begin(), Colours.begin() + 4);
    fields.Pixels = stream;
    return fields;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A 24-bit picture of some 9 MB, read in several chunks.
QByteArray LargeBitmap()
{
    static QByteArray file;
    if (!file.isEmpty())
        return file;
    BmpFields fields;
    fields.Width = 2100;
    fields.Height = 1500;
    fields.Bits = 24;
    fields.Pixels = PackRows(fields.Width, fields.Height, 24, [](int x, int y) {
        return std::uint32_t((x * 2654435761u) ^ (y * 40503u)) & 0xffffff;
    });
    file = BuildBmp(fields);
    return file;
}

// An RLE8 picture whose stream of some 2.4 MB is read in several chunks.
QByteArray LargeRunLengthBitmap(int width, int height)
{
    QByteArray stream;
    for (int y = 0; y < height; ++y) { // bottom row first
        for (int x = 0; x < width;) {
            const int count = std::min(255, width - x);
            if (count < 3) {
                for (int i = 0; i < count; ++i)
                    stream.append(char(1)).append(char((x + i + y) % 256));
            } else {
                stream.append(char(0)).append(char(count));
                for (int i = 0; i < count; ++i)
                    stream.append(char((x + i + y) % 256));
                if (count % 2 == 1)
                    stream.append(char(0));
            }
            x += count;
        }
        stream.append(char(0)).append(char(0));
    }
    stream.append(char(0)).append(char(1));
    BmpFields fields;
    fields.Width = width;
    fields.Height = height;
    fields.Compression = 1;
    fields.Palette = Greys(256);
    fields.Pixels = stream;
    return BuildBmp(fields);
}

// --- Run lengths, checked against a decoding one pixel at a time -------------------------

using IndexRows = std::vector<std::vector<int>>; // the indices of each row, from the top

// The run-length rules applied the plainest way, one pixel at a time, for the decoder to be
// checked against: the indices of every row, or nothing where the stream must be refused.
std::optional<IndexRows> DecodedPixelByPixel(int width, int height, int bits, int colours,
                                             const QByteArray &stream)
{
    // Two bytes draw at most 255 pixels: a stream too short for its picture is refused first.
    if (qint64(width) * height > stream.size() / 2 * 255)
        return std::nullopt;
    IndexRows stored(std::size_t(height), std::vector<int>(std::size_t(width), 0)); // bottom first
    int x = 0;
    int row = 0;
    qsizetype at = 0;
    const auto byte = [&](qsizetype i) { return int(std::uint8_t(stream[i])); };
    // The index of pixel i of a run whose indices are packed from stream byte `from` on.
    const auto packed = [&](qsizetype from, int i) {
        if (bits == 8)
            return byte(from + i);
        return i % 2 == 0 ? byte(from + i / 2) >> 4 : byte(from + i / 2) & 15;
    };
    for (;;) {
        if (at + 2 > stream.size())
            return std::nullopt;
        const int first = byte(at);
        const int second = byte(at + 1);
        at += 2;
        if (first > 0) { // a run: `second` repeated, or its two nibbles alternating
            if (row >= height || x + first > width)
                return std::nullopt;
            for (int i = 0; i < first; ++i) {
                const int index = bits == 8 ? second : i % 2 == 0 ? second >> 4 : second & 15;
                if (index >= colours)
                    return std::nullopt;
                stored[std::size_t(row)][std::size_t(x++)] = index;
            }
        } else if (second == 0) { // end of line
            if (row >= height)
                return std::nullopt;
            ++row;
            x = 0;
        } else if (second == 1) { // end of bitmap
            break;
        } else if (second == 2) { // delta
            if (at + 2 > stream.size())
                return std::nullopt;
            const int right = byte(at);
            const int up = byte(at + 1);
            at += 2;
            if (row >= height || x + right > width || row + up >= height)
                return std::nullopt;
            x += right;
            row += up;
        } else { // absolute
            const int bytes = bits == 8 ? second : (second + 1) / 2;
            if (row >= height || x + second > width || at + bytes + bytes % 2 > stream.size())
                return std::nullopt;
            for (int i = 0; i < second; ++i) {
                if (packed(at, i) >= colours)
                    return std::nullopt;
                stored[std::size_t(row)][std::size_t(x++)] = packed(at, i);
            }
            at += bytes + bytes % 2;
        }
    }
    std::reverse(stored.begin(), stored.end());
    return stored;
}

// The index of pixel x of row y (from the top) of an 8 or 4-bit picture.
int IndexAt(const Picture &picture, int x, int y)
{
    const std::uint8_t *row = picture.Row(y);
    if (picture.Layout() == PixelLayout::Indexed8)
        return row[x];
    return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
}

QByteArray RunLengthFile(int width, int height, int bits, int colours, const QByteArray &stream)
{
    BmpFields fields;
    fields.Width = width;
    fields.Height = height;
    fields.Bits = std::uint16_t(bits);
    fields.Compression = bits == 8 ? 1 : 2;
    fields.Palette = Greys(colours);
    fields.Pixels = stream;
    return BuildBmp(fields);
}

// Why decoding the stream disagrees with decoding it pixel by pixel, or nothing. The file is
// decoded twice, into pictures filled differently, so a byte left unwritten shows too.
QString DisagreementWithPixelByPixel(int width, int height, int bits, int colours,
                                     const QByteArray &stream)
{
    const QByteArray file = RunLengthFile(width, height, bits, colours, stream);
    QString difference;
    const Outcome outcome = DecodeTwice([&] { return FromMemory(file); }, &difference);
    if (!difference.isEmpty())
        return difference;
    const std::optional<IndexRows> expected =
        DecodedPixelByPixel(width, height, bits, colours, stream);
    if (!expected)
        return outcome.Message == Invalid ? QString()
                                          : QStringLiteral("opened; expected to be refused");
    if (!outcome.Opened)
        return QStringLiteral("refused (%1); expected to open").arg(outcome.Message);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int index = IndexAt(*outcome.Opened, x, y);
            const int wanted = (*expected)[std::size_t(y)][std::size_t(x)];
            if (index != wanted)
                return QStringLiteral("pixel %1,%2 is index %3, expected %4")
                    .arg(x).arg(y).arg(index).arg(wanted);
        }
    }
    return {};
}

// An absolute run of `indices` as the stream holds it: its escape, the indices packed one or two
// a byte, and padding to a 16-bit boundary. The nibble and byte no pixel uses are `unused`.
QByteArray Absolute(int bits, const std::vector<int> &indices, int unused = 0)
{
    QByteArray bytes;
    bytes.append(char(0)).append(char(indices.size()));
    for (std::size_t i = 0; i < indices.size(); i += bits == 8 ? 1 : 2) {
        if (bits == 8) {
            bytes.append(char(indices[i]));
        } else {
            const int low = i + 1 < indices.size() ? indices[i + 1] : unused & 15;
            bytes.append(char(indices[i] << 4 | low));
        }
    }
    if (bytes.size() % 2 == 1)
        bytes.append(char(unused));
    return bytes;
}

// `count` indices counting up from `from`, wrapping at `colours`.
std::vector<int> Counting(int count, int from, int colours)
{
    std::vector<int> indices;
    for (int i = 0; i < count; ++i)
        indices.push_back((from + i) % colours);
    return indices;
}

// A valid stream of every kind of code at random: runs of one to 255 pixels, mostly short as
// a scan's are, absolute runs, deltas, ends of line, and an end of bitmap that may come before
// the last row. The nibbles no pixel uses (the second of a run of one, the padding of an
// absolute run of odd length) take any value, past a short palette too. With `shortCodes`
// almost every code draws one to four pixels, so the stream is long for its picture.
// Deltas by nothing lead the stream where it would otherwise be too short for its picture.
QByteArray RandomRunLengths(std::uint32_t seed, int width, int height, int bits, int colours,
                            bool shortCodes = false)
{
    std::mt19937 random(seed);
    const auto below = [&](int bound) { return int(random() % std::uint32_t(bound)); };
    // Run lengths as scans have them: mostly a few pixels, some dozens, a few up to 255.
    const auto length = [&](int room) {
        const int classes[] = {4, 4, 4, 40, 40, 255};
        const int longest = shortCodes ? 2 : classes[below(6)];
        return 1 + below(std::min({room, longest, 255}));
    };
    QByteArray stream;
    const auto add = [&](int byte) { stream.append(char(byte)); };
    int x = 0;
    int row = 0;
    while (row < height) {
        const int room = width - x;
        const int kind = below(shortCodes ? 1000 : 100);
        if (room == 0 || kind == 0) { // end of line, after the last row too
            add(0);
            add(0);
            ++row;
            x = 0;
        } else if (kind == 1 && !shortCodes) { // an early end of bitmap
            break;
        } else if (kind < 5) { // delta, often by nothing or into the next row
            const int right = below(std::min(room, shortCodes ? 4 : 255) + 1);
            const int up = shortCodes ? 0 : below(std::min(height - row, 3));
            add(0);
            add(2);
            add(right);
            add(up);
            x += right;
            row += up;
        } else if (kind < 25 && room >= 3) {
            const int count = 2 + length(room - 2);
            std::vector<int> indices;
            for (int i = 0; i < count; ++i)
                indices.push_back(below(colours));
            stream += Absolute(bits, indices, below(256));
            x += count;
        } else {
            const int count = length(room);
            const int high = below(colours);
            const int low = bits == 4 && count == 1 ? below(16) : below(colours);
            add(count);
            add(bits == 8 ? high : high << 4 | low);
            x += count;
        }
    }
    add(0);
    add(1);
    QByteArray lead;
    while (qint64(width) * height > (lead.size() + stream.size()) / 2 * 255)
        lead += Stream({0, 2, 0, 0});
    return lead + stream;
}

// The stream with one of its bytes changed, or cut short: anything a damaged file holds.
QByteArray Damaged(const QByteArray &stream, std::uint32_t seed)
{
    std::mt19937 random(seed);
    QByteArray damaged = stream;
    const auto at = qsizetype(random() % std::uint32_t(stream.size()));
    const int values[] = {0, 1, 2, 3, 255, int(random() % 256)};
    if (random() % 4 == 0)
        damaged.truncate(at);
    else
        damaged[at] = char(values[random() % 6]);
    return damaged;
}

} // namespace

class TestBmpDecoder : public QObject {
    Q_OBJECT
private slots:
    void goodFilesShowTheirReference_data();
    void goodFilesShowTheirReference();
    void questionableFilesOpenCorrectlyOrAreRefused_data();
    void questionableFilesOpenCorrectlyOrAreRefused();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void handBuiltFiles_data();
    void handBuiltFiles();
    void runLengthEdgesDecodeAsPixelByPixel_data();
    void runLengthEdgesDecodeAsPixelByPixel();
    void randomRunLengthsDecodeAsPixelByPixel_data();
    void randomRunLengthsDecodeAsPixelByPixel();
    void uncompressedRowsAreTheFilesRows_data();
    void uncompressedRowsAreTheFilesRows();
    void whatIsNotARegularFileIsRefused_data();
    void whatIsNotARegularFileIsRefused();
    void progressRisesToOne_data();
    void progressRisesToOne();
    void fileCutShortWhileReadIsRefused();
};

// --- The corpus ----------------------------------------------------------------------

void TestBmpDecoder::goodFilesShowTheirReference_data()
{
    AddCorpusRows(QStringLiteral("g"));
}

void TestBmpDecoder::goodFilesShowTheirReference()
{
    QFETCH(QString, file);
    if (!CorpusPresent())
        QSKIP("the shared BMP corpus (QORN_TESTDATA_DIR/bmpsuite) is not present");
    const QStringList references = ReferenceMap().value(file);
    QVERIFY2(!references.isEmpty(), "refmap.txt names no reference");
    QString difference;
    const Outcome outcome = DecodeTwice([&] { return ReadBmpFile(Path(file)); }, &difference);
    QVERIFY2(outcome.Opened, qPrintable(outcome.Message));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(ShowsOneOf(*outcome.Opened, references));
    // The same bytes held in memory decode to the same picture.
    const Outcome fromMemory = Attempt([&] { return FromMemory(Contents(file)); });
    QVERIFY2(Difference(outcome, fromMemory).isEmpty(), qPrintable(Difference(outcome, fromMemory)));
}

void TestBmpDecoder::questionableFilesOpenCorrectlyOrAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("refusal"); // empty: the file opens
    if (!CorpusPresent()) {
        QTest::newRow("corpus absent") << QString() << QString();
        return;
    }
    // Our choice for each file; any of them must either open showing a reference or be
    // refused, never show made-up pixels.
    const QMap<QString, QString> refused = {
        {"pal1huffmsb.bmp", "This bitmap is compressed with OS/2 Huffman coding, which QORN "
                            "Digitizer does not read"},
        {"rgb24jpeg.bmp", "This bitmap holds a JPEG picture, which QORN Digitizer does not read"},
        {"rgb24png.bmp", "This bitmap holds a PNG picture, which QORN Digitizer does not read"},
        {"rgb24rle24.bmp", "This bitmap is compressed with OS/2 24-bit run lengths, which QORN "
                           "Digitizer does not read"},
        {"rgba64.bmp", Invalid}, // 64 bits per pixel is no Windows bitmap depth
        // Its profile swaps red and green; shown as stored, its colours would be wrong.
        {"rgb24prof2.bmp", "This bitmap's colours depend on its own colour profile, which QORN "
                           "Digitizer does not apply"},
    };
    for (const QString &name : QDir(Corpus() + "/q").entryList({"*.bmp"}, QDir::Files))
        QTest::newRow(qPrintable(name)) << "q/" + name << refused.value(name);
}

void TestBmpDecoder::questionableFilesOpenCorrectlyOrAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, refusal);
    if (!CorpusPresent())
        QSKIP("the shared BMP corpus (QORN_TESTDATA_DIR/bmpsuite) is not present");
    QString difference;
    const Outcome outcome = DecodeTwice([&] { return ReadBmpFile(Path(file)); }, &difference);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    if (outcome.Opened) {
        QVERIFY2(ShowsOneOf(*outcome.Opened, ReferenceMap().value(file)),
                 "opens, but shows none of its references");
    } else {
        QVERIFY(!outcome.Message.isEmpty());
    }
    QCOMPARE(outcome.Message, refusal);
}

void TestBmpDecoder::badFilesAreRefused_data()
{
    AddCorpusRows(QStringLiteral("b"));
}

void TestBmpDecoder::badFilesAreRefused()
{
    QFETCH(QString, file);
    if (!CorpusPresent())
        QSKIP("the shared BMP corpus (QORN_TESTDATA_DIR/bmpsuite) is not present");
    for (const Outcome &outcome : {Attempt([&] { return ReadBmpFile(Path(file)); }),
                                   Attempt([&] { return FromMemory(Contents(file)); })}) {
        QVERIFY2(!outcome.Opened, "a damaged file opened");
        QVERIFY(!outcome.Message.isEmpty());
        QVERIFY(outcome.Kind == "PictureError" || outcome.Kind == "InOutError");
    }
}

// --- Hand-built files ------------------------------------------------------------------

void TestBmpDecoder::handBuiltFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("refusal"); // empty: the file opens
    QTest::addColumn<int>("layout");      // PixelLayout of the picture opened
    QTest::addColumn<QImage>("expected");
    const auto opens = [](const char *name, const BmpFields &fields, PixelLayout layout,
                          const QImage &expected) {
        QTest::newRow(name) << BuildBmp(fields) << QString() << int(layout) << expected;
    };
    const auto refused = [](const char *name, const QByteArray &file,
                            const QString &message = Invalid) {
        QTest::newRow(name) << file << message << 0 << QImage();
    };

    // Depths and row orders.
    opens("1-bit", Indexed(13, 3, 1, 2), PixelLayout::Indexed1, IndexedImage(13, 3, 2));
    opens("2-bit", Indexed(7, 3, 2, 4), PixelLayout::Indexed2, IndexedImage(7, 3, 4));
    opens("4-bit", Indexed(5, 4, 4, 16), PixelLayout::Indexed4, IndexedImage(5, 4, 16));
    opens("8-bit bottom-up", Indexed(5, 3, 8, 12), PixelLayout::Indexed8, IndexedImage(5, 3, 12));
    opens("8-bit top-down", Indexed(5, 3, 8, 12, true), PixelLayout::Indexed8,
          IndexedImage(5, 3, 12));
    opens("1-bit top-down", Indexed(9, 2, 1, 2, true), PixelLayout::Indexed1,
          IndexedImage(9, 2, 2));
    {
        BmpFields fields;
        fields.Width = 5;
        fields.Height = -3;
        fields.Bits = 24;
        const auto colour = [](int x, int y) { return std::uint32_t(x * 50) << 16 | std::uint32_t(y * 80) << 8 | 200; };
        fields.Pixels = PackRows(5, 3, 24, colour, true);
        opens("24-bit top-down", fields, PixelLayout::Bgr24,
              Expected(5, 3, [&](int x, int y) { return colour(x, y) | 0xff000000u; }));
    }

    // Words with channel masks, widened with rounding so full scale is 255.
    const auto masked = [&](const char *name, int bits, std::uint32_t headerSize,
                            std::uint32_t compression, const Channels &channels,
                            std::vector<std::uint32_t> masks, std::uint32_t ignoredBits) {
        BmpFields fields;
        fields.HeaderSize = headerSize;
        fields.Width = 7;
        fields.Height = 3;
        fields.Bits = std::uint16_t(bits);
        fields.Compression = compression;
        fields.Masks = std::move(masks);
        // Bits outside the colour channels (alpha, or the unused top bit) are set here and
        // there: they must not change the colour shown.
        fields.Pixels = PackRows(7, 3, bits, [&](int x, int y) {
            return channels.Word(x, y) | ((x + y) % 2 == 1 ? ignoredBits : 0);
        });
        opens(name, fields, bits == 16 ? PixelLayout::Masked16 : PixelLayout::Masked32,
              Expected(7, 3, [&](int x, int y) { return channels.Colour(x, y); }));
    };
    const Channels c555 = {5, 10, 5, 5, 5, 0};
    const Channels c565 = {5, 11, 6, 5, 5, 0};
    const Channels c888 = {8, 16, 8, 8, 8, 0};
    const Channels c111110 = {11, 21, 11, 10, 10, 0};
    const Channels c101010 = {10, 20, 10, 10, 10, 0};
    const Channels c4444 = {4, 8, 4, 4, 4, 0};
    const Channels c3103 = {3, 3, 10, 6, 3, 0};
    masked("16-bit without masks is 5-5-5", 16, 40, 0, c555, {}, 0x8000);
    masked("16-bit 5-6-5 after a 40-byte header", 16, 40, 3, c565, c565.Masks(), 0);
    masked("16-bit 3-10-3", 16, 40, 3, c3103, c3103.Masks(), 0);
    masked("16-bit 4-4-4 with alpha after a 40-byte header", 16, 40, 6, c4444,
           {0xf00, 0xf0, 0xf, 0xf000}, 0xf000);
    masked("32-bit without masks is 8-8-8", 32, 40, 0, c888, {}, 0xff000000);
    masked("32-bit 11-11-10", 32, 40, 3, c111110, c111110.Masks(), 0);
    masked("32-bit 10-10-10-2 in a V5 header", 32, 124, 3, c101010,
           {0x3ff00000, 0xffc00, 0x3ff, 0xc0000000}, 0xc0000000);
    masked("32-bit 8-8-8 in a 52-byte header", 32, 52, 3, c888, c888.Masks(), 0xff000000);
    masked("32-bit 10-10-10-2 in a 56-byte header", 32, 56, 3, c101010,
           {0x3ff00000, 0xffc00, 0x3ff, 0xc0000000}, 0xc0000000);
    masked("32-bit 8-8-8 in a V4 header", 32, 108, 3, c888, c888.Masks(), 0);

    // Headers and palettes.
    {
        BmpFields fields = Indexed(6, 3, 4, 16);
        fields.HeaderSize = 12; // 3-byte palette entries
        opens("core header, 3-byte palette", fields, PixelLayout::Indexed4, IndexedImage(6, 3, 16));
        fields.Palette.resize(5); // the pixels start where five colours end
        fields.Pixels = PackRows(6, 3, 4, [](int x, int y) { return std::uint32_t((x + 2 * y) % 5); });
        opens("core header, palette cut short by the pixels", fields, PixelLayout::Indexed4,
              IndexedImage(6, 3, 5));
        fields.Pixels = PackRows(6, 3, 4, [](int x, int y) { return std::uint32_t((x + 2 * y) % 6); });
        refused("core header, index past a short palette", BuildBmp(fields));
    }
    for (const std::uint32_t size : {16u, 36u, 64u}) {
        BmpFields fields = Indexed(5, 3, 4, 16);
        fields.HeaderSize = size;
        const QByteArray name = "OS/2 " + QByteArray::number(size) + "-byte header";
        opens(name.constData(), fields, PixelLayout::Indexed4, IndexedImage(5, 3, 16));
    }
    {
        BmpFields fields = Indexed(5, 3, 8, 12);
        fields.HeaderSize = 124;
        opens("8-bit V5 header", fields, PixelLayout::Indexed8, IndexedImage(5, 3, 12));
    }
    {
        BmpFields fields = Indexed(5, 3, 4, 16);
        fields.Palette.resize(20, qRgb(1, 1, 1)); // 20 colours in the file, 16 reachable
        opens("palette longer than the indices reach", fields, PixelLayout::Indexed4,
              IndexedImage(5, 3, 16));
        fields.ColoursUsed = 100000;
        refused("palette longer than the file", BuildBmp(fields));
    }
    {
        BmpFields fields = Indexed(12, 3, 8, 12); // indices 0 to 11
        fields.Palette.resize(11);
        refused("index past the palette", BuildBmp(fields));
        fields.ColoursUsed = 0; // 0 colours used: the full 256, which the file does not hold
        refused("full palette missing", BuildBmp(fields));
    }
    // Indices past a short palette, looked for in every row at every depth, but not in padding.
    const auto onePastThePalette = [&](const char *name, int width, int bits, int colours,
                                       int badX) {
        BmpFields fields = Indexed(width, 3, bits, colours);
        fields.Pixels = PackRows(width, 3, bits, [=](int x, int y) {
            return std::uint32_t(x == badX && y == 1 ? colours : x % colours);
        });
        refused(name, BuildBmp(fields));
    };
    onePastThePalette("8-bit index past the palette, far along a wide row", 150, 8, 11, 100);
    onePastThePalette("8-bit index past the palette, in the last pixel", 150, 8, 11, 149);
    onePastThePalette("4-bit index past the palette", 75, 4, 5, 70);
    onePastThePalette("4-bit index past the palette, last pixel of an odd row", 75, 4, 5, 74);
    onePastThePalette("2-bit index past the palette", 7, 2, 3, 6);
    onePastThePalette("1-bit index past the palette", 70, 1, 1, 69);
    {
        // Padding set to the highest index after an odd number of pixels: not a pixel.
        BmpFields fields = Indexed(5, 1, 4, 5);
        fields.Pixels = QByteArray::fromHex("0123 4f ff");
        opens("4-bit odd row, padding nibble past the palette", fields, PixelLayout::Indexed4,
              FromIndices({{0, 1, 2, 3, 4}}));
        fields = Indexed(5, 1, 2, 3);
        fields.Pixels = QByteArray::fromHex("12 bf ff ff"); // 0 1 0 2 | 2, then padding 3 3 3
        opens("2-bit row, padding past the palette", fields, PixelLayout::Indexed2,
              FromIndices({{0, 1, 0, 2, 2}}));
    }
    {
        // One colour, and padding bits that would be index 1: padding is not a pixel.
        BmpFields fields = Indexed(13, 2, 1, 1);
        fields.Pixels = QByteArray::fromHex("00070000" "00 07 ff ff");
        opens("index past the palette in padding bits only", fields, PixelLayout::Indexed1,
              IndexedImage(13, 2, 1));
    }
    {
        BmpFields fields = Indexed(5, 3, 8, 12);
        fields.PixelOffset = 200; // a gap between palette and pixels is allowed
        opens("gap before the pixels", fields, PixelLayout::Indexed8, IndexedImage(5, 3, 12));
    }

    // Run lengths: gaps left by a delta, an end of line and an early end of bitmap are index 0.
    opens("RLE8 gaps become index 0",
          RunLengths(6, 4, 8, Stream({3, 1, 0, 0,            // bottom row: 1 1 1, end of line
                                      0, 2, 2, 1,            // up one row, right two
                                      0, 3, 2, 3, 1, 0,      // absolute 2 3 1, padded
                                      0, 0,                  // end of line
                                      2, 3, 0, 1})),         // top row: 3 3, end of bitmap
          PixelLayout::Indexed8,
          FromIndices({{3, 3, 0, 0, 0, 0}, {0, 0, 2, 3, 1, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0}}));
    opens("RLE4 gaps become index 0, odd width",
          RunLengths(5, 3, 4, Stream({3, 0x12, 0, 0,        // bottom row: 1 2 1
                                      0, 2, 1, 1,           // up one row, right one
                                      0, 3, 0x32, 0x10,     // absolute 3 2 1
                                      0, 1})),              // end of bitmap
          PixelLayout::Indexed4,
          FromIndices({{0, 3, 2, 1, 0}, {0, 0, 0, 0, 0}, {1, 2, 1, 0, 0}}));
    opens("RLE8 end of line after the last row",
          RunLengths(3, 2, 8, Stream({3, 2, 0, 0, 3, 1, 0, 0, 0, 1})), PixelLayout::Indexed8,
          FromIndices({{1, 1, 1}, {2, 2, 2}}));
    refused("RLE8 cut off before its end of bitmap",
            BuildBmp(RunLengths(3, 2, 8, Stream({3, 2, 0, 0, 3, 1, 0, 0}))));
    refused("RLE8 cut off inside an absolute run",
            BuildBmp(RunLengths(6, 1, 8, Stream({0, 5, 1, 2, 3}))));
    refused("RLE8 run past the end of its row",
            BuildBmp(RunLengths(3, 2, 8, Stream({4, 2, 0, 1}))));
    refused("RLE4 absolute run past the end of its row",
            BuildBmp(RunLengths(3, 2, 4, Stream({0, 4, 0x12, 0x12, 0, 1}))));
    refused("RLE8 delta past the top", BuildBmp(RunLengths(3, 2, 8, Stream({0, 2, 0, 2, 0, 1}))));
    refused("RLE8 delta past the right edge",
            BuildBmp(RunLengths(3, 2, 8, Stream({0, 2, 4, 0, 0, 1}))));
    refused("RLE8 row past the top", BuildBmp(RunLengths(3, 1, 8, Stream({0, 0, 3, 1, 0, 1}))));
    refused("RLE8 index past the palette", BuildBmp(RunLengths(3, 1, 8, Stream({3, 4, 0, 1}))));
    refused("RLE4 index past the palette", BuildBmp(RunLengths(3, 1, 4, Stream({3, 0x14, 0, 1}))));
    {
        BmpFields fields = RunLengths(3, 2, 8, Stream({3, 2, 0, 0, 3, 1, 0, 1}));
        fields.Height = -2;
        refused("RLE8 top-down", BuildBmp(fields));
    }
    {
        QByteArray stream(1000, '\0'); // end-of-line marks, then the end of bitmap
        stream.append(char(0)).append(char(1));
        refused("RLE8 claiming 16384 x 16384 in 1 KB",
                BuildBmp(RunLengths(16384, 16384, 8, stream)));
    }

    // Embedded colour profiles: not applied, so only one that leaves the colours as they are.
    {
        BmpFields fields;
        fields.HeaderSize = 124;
        fields.Width = 5;
        fields.Height = 3;
        fields.Bits = 24;
        const auto colour = [](int x, int y) { return std::uint32_t(x * 60) << 16 | std::uint32_t(y * 90) << 8 | 30; };
        fields.Pixels = PackRows(5, 3, 24, colour);
        const QImage expected = Expected(5, 3, [&](int x, int y) { return colour(x, y) | 0xff000000u; });
        fields.Profile = QColorSpace(QColorSpace::SRgb).iccProfile();
        opens("embedded sRGB profile", fields, PixelLayout::Bgr24, expected);
        const QByteArray withProfile = BuildBmp(fields);
        refused("embedded profile past the end of the file",
                WithField(withProfile, 14 + 116, std::uint32_t(fields.Profile.size()) + 1));
        refused("embedded profile of no bytes", WithField(withProfile, 14 + 116, 0));
        // Red and green primaries exchanged.
        fields.Profile = QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.30, 0.60), QPointF(0.64, 0.33),
                                     QPointF(0.15, 0.06), QColorSpace::TransferFunction::SRgb)
                             .iccProfile();
        refused("embedded profile that changes the colours", BuildBmp(fields),
                "This bitmap's colours depend on its own colour profile, which QORN Digitizer "
                "does not apply");
        fields.Profile = QByteArray(200, 'x');
        refused("embedded profile that is not one", BuildBmp(fields),
                "This bitmap's colours depend on its own colour profile, which QORN Digitizer "
                "does not apply");
    }

    // Sizes and offsets that disagree with the file.
    const QByteArray good = BuildBmp(Indexed(5, 3, 8, 12));
    refused("offset before the end of the headers", WithField(good, 10, 30));
    refused("offset inside the palette", WithField(good, 10, 54 + 4 * 11));
    refused("offset past the end", WithField(good, 10, std::uint32_t(good.size()) + 10));
    // The file size field is cleared where the file is cut, so the cut itself is what is found.
    refused("pixels one byte short", WithField(good.left(good.size() - 1), 2, 0));
    refused("file size field beyond the file", WithField(good, 2, std::uint32_t(good.size()) + 1));
    refused("image size field beyond the file", WithField(good, 34, 1000));
    refused("empty file", QByteArray());
    refused("file header only", good.left(14));
    refused("no BM signature", WithField(good, 0, 'B' | 'A' << 8, 2));
    refused("width 0", WithField(good, 18, 0));
    refused("negative width", WithField(good, 18, std::uint32_t(-5)));
    refused("height 0", WithField(good, 22, 0));
    refused("lowest height", WithField(good, 22, 0x80000000u));
    refused("two planes", WithField(good, 26, 2, 2));
    refused("3 bits per pixel", WithField(good, 28, 3, 2));
    refused("64 bits per pixel", WithField(good, 28, 64, 2));
    refused("unknown compression", WithField(good, 30, 7));
    refused("RLE8 on a 4-bit picture", WithField(WithField(good, 28, 4, 2), 30, 1));
    refused("bit fields on an 8-bit picture", WithField(good, 30, 3));
    refused("unknown header size", WithField(good, 14, 41));
    refused("header longer than the file", WithField(WithField(good, 14, 124).left(60), 2, 0));
    refused("density beyond any scanner", WithField(good, 38, 30000000));
    refused("negative density", WithField(good, 42, std::uint32_t(-1)));
    refused("JPEG inside", WithField(WithField(good, 30, 4), 28, 0, 2),
            "This bitmap holds a JPEG picture, which QORN Digitizer does not read");
    refused("PNG inside", WithField(WithField(good, 30, 5), 28, 0, 2),
            "This bitmap holds a PNG picture, which QORN Digitizer does not read");
    {
        BmpFields fields = Indexed(5, 3, 1, 2);
        fields.HeaderSize = 64;
        fields.Compression = 3;
        refused("OS/2 Huffman coding", BuildBmp(fields),
                "This bitmap is compressed with OS/2 Huffman coding, which QORN Digitizer does "
                "not read");
    }
    const auto badMasks = [&](const char *name, int bits, std::vector<std::uint32_t> masks) {
        BmpFields fields;
        fields.Width = 3;
        fields.Height = 2;
        fields.Bits = std::uint16_t(bits);
        fields.Compression = 3;
        fields.Masks = std::move(masks);
        fields.Pixels = PackRows(3, 2, bits, [](int x, int y) { return std::uint32_t(x * 1000 + y); });
        refused(name, BuildBmp(fields));
    };
    badMasks("masks not contiguous", 16, {0x7c00, 0x03e0, 0x0015});
    badMasks("masks overlapping", 32, {0xff0000, 0x01ff00, 0xff});
    badMasks("mask empty", 16, {0xff00, 0xff, 0});
    badMasks("mask beyond a 16-bit word", 16, {0x1f0000, 0x03e0, 0x001f});
    badMasks("bit fields on a 24-bit picture", 24, {0xff0000, 0xff00, 0xff});
    {
        BmpFields fields;
        fields.Width = 3;
        fields.Height = 2;
        fields.Bits = 32;
        fields.Compression = 3;
        fields.Masks = {0xff0000, 0xff00}; // the blue mask is missing: the file ends first
        refused("masks cut off by the end of the file", WithField(BuildBmp(fields).left(62), 2, 0));
    }
}

void TestBmpDecoder::handBuiltFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, refusal);
    QFETCH(int, layout);
    QFETCH(QImage, expected);
    QString difference;
    const Outcome outcome = DecodeTwice([&] { return FromMemory(file); }, &difference);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(outcome.Message, refusal);
    if (!refusal.isEmpty()) {
        QCOMPARE(outcome.Kind, QStringLiteral("PictureError"));
        return;
    }
    const Picture &picture = *outcome.Opened;
    if (expected.isNull())
        QFAIL("every file expected to open lists its pixels");
    QCOMPARE(int(picture.Layout()), layout);
    QCOMPARE(picture.Width(), expected.width());
    QCOMPARE(picture.Height(), expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (picture.Pixel(x, y) != expected.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                     .arg(x).arg(y)
                                     .arg(picture.Pixel(x, y), 8, 16)
                                     .arg(expected.pixel(x, y), 8, 16)));
        }
    }
}

// --- Run lengths, checked against a decoding one pixel at a time -------------------------

void TestBmpDecoder::runLengthEdgesDecodeAsPixelByPixel_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("colours");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("opens");
    const auto row = [](const char *name, int width, int height, int bits, int colours,
                        const QByteArray &stream, bool opens) {
        QTest::newRow(name) << width << height << bits << colours << stream << opens;
    };
    const auto withLast = [](std::vector<int> indices, int last) {
        indices.back() = last;
        return indices;
    };

    // 4-bit: a run or an absolute run from an odd column starts in the low nibble of a byte
    // whose high nibble is already drawn.
    row("RLE4 runs from odd columns", 9, 2, 4, 16,
        Stream({1, 0x10, 4, 0x23, 3, 0x45, 1, 0x60, 0, 0, 1, 0x70, 2, 0x89, 2, 0xab, 3, 0xcd,
                1, 0xe0, 0, 1}),
        true);
    row("RLE4 runs ending at the row end, odd width", 7, 2, 4, 16,
        Stream({1, 0x10, 6, 0x23, 0, 0, 2, 0x45, 5, 0x67, 0, 1}), true);
    row("RLE4 run from an odd column ending at an even row end", 8, 2, 4, 16,
        Stream({3, 0x45, 5, 0x67, 0, 0, 1, 0x10, 7, 0x23, 0, 1}), true);
    row("RLE4 long runs from odd and even columns", 300, 3, 4, 16,
        Stream({1, 0x10, 255, 0x23, 44, 0x45, 0, 0, 200, 0x67, 100, 0x89, 0, 0, 63, 0xab,
                64, 0xcd, 65, 0xef, 62, 0x12, 46, 0x34, 0, 1}),
        true);
    row("RLE4 absolute runs of odd lengths at odd and even columns", 40, 2, 4, 16,
        Stream({1, 0x10}) + Absolute(4, {1, 2, 3}, 0xff) + Absolute(4, Counting(5, 4, 16), 0xff)
            + Absolute(4, Counting(7, 9, 16), 0xee) + Stream({0, 0, 3, 0x12})
            + Absolute(4, Counting(33, 2, 16), 0xab) + Stream({0, 1}),
        true);
    row("RLE4 absolute runs ending at the row end", 21, 2, 4, 16,
        Stream({1, 0x10}) + Absolute(4, Counting(20, 3, 16)) + Stream({0, 0})
            + Absolute(4, Counting(21, 5, 16), 0x77) + Stream({0, 1}),
        true);
    row("RLE4 longest absolute runs at an odd and an even column", 300, 3, 4, 16,
        Stream({1, 0x10}) + Absolute(4, Counting(255, 1, 16), 0xff) + Stream({0, 0, 2, 0x11})
            + Absolute(4, Counting(255, 7, 16), 0x55) + Stream({0, 1}),
        true);
    row("RLE4 delta into the next row from an odd column", 9, 3, 4, 16,
        Stream({3, 0x12, 0, 2, 2, 1, 2, 0x34, 0, 2, 0, 1, 1, 0x50, 0, 1}), true);
    row("RLE4 delta up several rows, by nothing and to an odd column", 9, 6, 4, 16,
        Stream({2, 0x11, 0, 2, 3, 3, 0, 2, 0, 0, 1, 0x20, 0, 2, 1, 0, 2, 0x22, 0, 1}), true);
    row("RLE4 end of bitmap mid-row at an odd column", 9, 3, 4, 16, Stream({3, 0x12, 0, 1}),
        true);
    row("RLE4 end of bitmap after a delta to an odd column", 10, 3, 4, 16,
        Stream({0, 2, 3, 1, 0, 1}), true);
    row("RLE4 run of one whose unused nibble is past the palette", 4, 1, 4, 5,
        Stream({1, 0x4f, 3, 0x01, 0, 1}), true);
    row("RLE4 run of two whose second index is past the palette", 4, 1, 4, 5,
        Stream({2, 0x45, 0, 1}), false);
    row("RLE4 long run whose second index is past the palette", 300, 2, 4, 5,
        Stream({100, 0x25, 0, 1}), false);
    row("RLE4 absolute run of odd length, padding nibble past the palette", 9, 1, 4, 5,
        Stream({1, 0x10}) + Absolute(4, {1, 2, 3}, 0xff) + Stream({0, 1}), true);
    row("RLE4 long absolute run, its last index past the palette", 300, 2, 4, 5,
        Stream({1, 0x10}) + Absolute(4, withLast(Counting(201, 0, 5), 5)) + Stream({0, 1}),
        false);
    row("RLE4 cut off before an absolute run's padding", 9, 1, 4, 16,
        Absolute(4, {1, 2, 3, 4, 5}).chopped(1), false);
    row("RLE4 cut off in a delta", 9, 2, 4, 16, Stream({0, 2, 1}), false);

    // 8-bit.
    row("RLE8 runs ending at the row end", 40, 2, 8, 256,
        Stream({8, 1, 32, 2, 0, 0, 7, 3, 33, 4, 0, 1}), true);
    row("RLE8 long runs", 300, 3, 8, 256,
        Stream({255, 3, 45, 4, 0, 0, 31, 5, 32, 6, 33, 7, 64, 8, 65, 9, 75, 10, 0, 0, 0, 1}),
        true);
    row("RLE8 absolute runs of odd lengths", 40, 2, 8, 256,
        Absolute(8, {1, 2, 3}, 0xee) + Absolute(8, Counting(5, 4, 256), 0xdd)
            + Absolute(8, Counting(31, 9, 256), 0x11) + Stream({1, 200, 0, 0})
            + Absolute(8, Counting(33, 50, 256), 0x99) + Stream({0, 1}),
        true);
    row("RLE8 longest absolute runs, ending at the row end", 255, 2, 8, 256,
        Absolute(8, Counting(255, 0, 256), 0x42) + Stream({0, 0, 1, 7})
            + Absolute(8, Counting(254, 3, 256)) + Stream({0, 1}),
        true);
    row("RLE8 delta into the next row", 9, 3, 8, 256,
        Stream({3, 1, 0, 2, 2, 1, 2, 2, 0, 2, 0, 1, 1, 3, 0, 1}), true);
    row("RLE8 delta up several rows, by nothing and to the row end", 50, 6, 8, 256,
        Stream({20, 1, 0, 2, 30, 3, 0, 2, 0, 0, 0, 1}), true);
    row("RLE8 end of bitmap mid-row", 40, 3, 8, 256, Stream({17, 5, 0, 1}), true);
    row("RLE8 absolute run, padding byte past the palette", 3, 1, 8, 100,
        Absolute(8, {1, 2, 3}, 250) + Stream({0, 1}), true);
    row("RLE8 long run of an index past the palette", 300, 2, 8, 100,
        Stream({200, 100, 0, 1}), false);
    row("RLE8 long absolute run, its last index past the palette", 300, 2, 8, 100,
        Absolute(8, withLast(Counting(201, 0, 100), 100)) + Stream({0, 1}), false);
    row("RLE8 cut off before an absolute run's padding", 9, 1, 8, 256,
        Absolute(8, {1, 2, 3}).chopped(1), false);
}

void TestBmpDecoder::runLengthEdgesDecodeAsPixelByPixel()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bits);
    QFETCH(int, colours);
    QFETCH(QByteArray, stream);
    QFETCH(bool, opens);
    // The case is what its name says, by the plain decoding too.
    QCOMPARE(DecodedPixelByPixel(width, height, bits, colours, stream).has_value(), opens);
    const QString disagreement =
        DisagreementWithPixelByPixel(width, height, bits, colours, stream);
    QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
}

void TestBmpDecoder::randomRunLengthsDecodeAsPixelByPixel_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("streams");
    QTest::addColumn<bool>("severalChunks");
    // Widths about the lengths runs are written in, odd and even; full and short palettes.
    const int widths[] = {1, 2, 3, 5, 8, 9, 31, 32, 33, 62, 63, 64, 65, 127, 130, 255, 257, 520};
    for (const int bits : {4, 8}) {
        for (const int width : widths) {
            for (const int colours : {1 << bits, bits == 4 ? 5 : 100}) {
                const QByteArray name = "RLE" + QByteArray::number(bits) + ", "
                                        + QByteArray::number(width) + " wide, "
                                        + QByteArray::number(colours) + " colours";
                QTest::newRow(name.constData()) << bits << width << 5 << colours << 40 << false;
            }
        }
    }
    // Streams of more than one chunk, so that codes lie across the place where the next is read.
    QTest::newRow("RLE4 read in two chunks") << 4 << 1000 << 1400 << 16 << 1 << true;
    QTest::newRow("RLE8 read in two chunks") << 8 << 1000 << 1400 << 256 << 1 << true;
}

void TestBmpDecoder::randomRunLengthsDecodeAsPixelByPixel()
{
    QFETCH(int, bits);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, colours);
    QFETCH(int, streams);
    QFETCH(bool, severalChunks);
    for (int i = 0; i < streams; ++i) {
        const auto seed = std::uint32_t(i * 7919 + width * 31 + colours);
        const QByteArray stream =
            RandomRunLengths(seed, width, height, bits, colours, severalChunks);
        if (severalChunks)
            QVERIFY(stream.size() > (1 << 20));
        QVERIFY(DecodedPixelByPixel(width, height, bits, colours, stream).has_value());
        QString disagreement = DisagreementWithPixelByPixel(width, height, bits, colours, stream);
        if (!disagreement.isEmpty())
            QFAIL(qPrintable(QStringLiteral("stream %1: %2").arg(seed).arg(disagreement)));
        const QByteArray damaged = Damaged(stream, seed);
        disagreement = DisagreementWithPixelByPixel(width, height, bits, colours, damaged);
        if (!disagreement.isEmpty())
            QFAIL(qPrintable(QStringLiteral("stream %1, damaged: %2").arg(seed).arg(disagreement)));
    }
}

// --- Files on disk ----------------------------------------------------------------------

void TestBmpDecoder::uncompressedRowsAreTheFilesRows_data()
{
    QTest::addColumn<bool>("topDown");
    QTest::newRow("bottom-up") << false;
    QTest::newRow("top-down") << true;
}

void TestBmpDecoder::uncompressedRowsAreTheFilesRows()
{
    QFETCH(bool, topDown);
    QByteArray file = LargeBitmap();
    if (topDown)
        PutLittle(file, 22, std::uint32_t(-1500), 4);
    QTemporaryDir folder;
    const QString path = folder.filePath("scan.bmp");
    WriteFile(path, file);
    const Picture picture = ReadBmpFile(path.toStdString());
    // The file's pixel array, padding and all, is the picture's storage.
    QCOMPARE(picture.Order(), topDown ? RowOrder::TopDown : RowOrder::BottomUp);
    QCOMPARE(picture.Layout(), PixelLayout::Bgr24);
    QCOMPARE(picture.Stride(), std::size_t(6300));
    QCOMPARE(qsizetype(picture.ByteSize()), file.size() - 54);
    QVERIFY(std::memcmp(picture.Data(), file.constData() + 54, picture.ByteSize()) == 0);
}

void TestBmpDecoder::whatIsNotARegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder") << "folder" << "File access denied";
    QTest::newRow("FIFO") << "fifo" << "scan.bmp is not a regular file";
    QTest::newRow("missing file") << "missing" << "File not found";
}

void TestBmpDecoder::whatIsNotARegularFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString path = folder.filePath("scan.bmp");
    if (kind == "folder")
        QVERIFY(QDir(folder.path()).mkdir("scan.bmp"));
    else if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // A FIFO with no writer must be refused at once, not waited on.
    const Outcome outcome = Attempt([&] { return ReadBmpFile(path.toStdString()); });
    QVERIFY(!outcome.Opened);
    QCOMPARE(outcome.Message, message);
}

void TestBmpDecoder::progressRisesToOne_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("uncompressed, 9 MB") << LargeBitmap();
    QTest::newRow("run lengths, 2.4 MB") << LargeRunLengthBitmap(2000, 1200);
}

void TestBmpDecoder::progressRisesToOne()
{
    QFETCH(QByteArray, file);
    QTemporaryDir folder;
    const QString path = folder.filePath("scan.bmp");
    WriteFile(path, file);
    std::vector<double> reported;
    const Picture picture =
        ReadBmpFile(path.toStdString(), [&](double fraction) { reported.push_back(fraction); });
    QVERIFY2(reported.size() >= 3, "a file of several chunks reports between them");
    QVERIFY(reported.front() > 0);
    for (std::size_t i = 1; i < reported.size(); ++i)
        QVERIFY(reported[i] > reported[i - 1]);
    QCOMPARE(reported.back(), 1.0);
    // And the picture read with progress is the one read without.
    const Outcome withProgress = Attempt([&] { return FromMemory(file); });
    QVERIFY(withProgress.Opened);
    QVERIFY(std::memcmp(picture.Data(), withProgress.Opened->Data(), picture.ByteSize()) == 0);
}

void TestBmpDecoder::fileCutShortWhileReadIsRefused()
{
    const QByteArray file = LargeBitmap();
    QTemporaryDir folder;
    const QString path = folder.filePath("scan.bmp");
    WriteFile(path, file);
    bool cut = false;
    const Outcome outcome = Attempt([&] {
        return ReadBmpFile(path.toStdString(), [&](double) {
            if (!cut)
                cut = ::truncate(QFile::encodeName(path).constData(), file.size() / 2) == 0;
        });
    });
    QVERIFY(cut);
    QVERIFY(!outcome.Opened);
    QCOMPARE(outcome.Kind, QStringLiteral("InOutError"));
    QCOMPARE(outcome.Message, QStringLiteral("Read beyond end of file"));
}

QTEST_GUILESS_MAIN(TestBmpDecoder)
#include "tst_bmpdecoder.moc"
