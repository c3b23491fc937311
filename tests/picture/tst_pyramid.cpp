// Reduced copies of a picture for zoomed-out painting: every level shows the rounded mean of the
// picture pixels each of its pixels covers, in every layout and row order, whether the level is
// stored or computed when asked, before or after the background build; stored levels keep
// within a third of the picture's memory; the drawing stays solid at every level.

#include "picture/Overlay.h"
#include "picture/OverlayReduction.h"
#include "picture/Picture.h"
#include "picture/Pyramid.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

// Checks the Pyramid's reduced levels against plainly computed means: random pictures in every
// layout, size and row order are read level by level through Fill, including areas starting at odd
// positions and with a margin that must stay untouched. Other tests check that the first stored
// level is the lowest from which all levels up to MaxLevel fit in a third of the picture's bytes,
// that Fill gives the same pixels while the build runs, from two threads, and after it ends, that
// out-of-range levels and areas throw std::out_of_range, and that ReduceOverlay keeps, for each
// square, the last drawn colour in row order.
Q_DECLARE_METATYPE(PixelLayout)
Q_DECLARE_METATYPE(RowOrder)

namespace {

const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);
// Sentinel preset in output buffers; an element that still holds it was not written by Fill or
// ReduceOverlay.
const QRgb Unwritten = 0x12345678u;

// GreyOnly gives palettes and masks whose three channels are equal; the memory test counts such
// pictures at one stored byte a level pixel.
enum class Colours { Any, GreyOnly };

// A picture of random bytes (row padding included, which must never show), with the first
// third of every row's bytes all ones so that whole squares reach the largest sums.
std::unique_ptr<Picture> RandomPicture(PixelLayout layout, int width, int height, RowOrder order,
                                       Colours colours, quint32 seed = 1)
{
    auto picture = std::make_unique<Picture>(width, height, layout, order);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = picture->Row(y);
        // Every byte of the stride is written, padding included, so padding leaking into a level
        // would change its means. The first third of each row is 0xff: the highest palette index,
        // or every mask bit set.
        for (std::size_t byte = 0; byte < picture->Stride(); ++byte)
            row[byte] = byte < picture->Stride() / 3 ? 0xff : std::uint8_t(random.bounded(256));
    }
    const bool grey = colours == Colours::GreyOnly;
    if (BitsPerPixel(layout) <= 8) {
        std::vector<QRgb> palette;
        // One entry per possible index, 2, 4, 16 or 256 of them, so no random index falls past the
        // palette.
        for (int index = 0; index < (1 << BitsPerPixel(layout)); ++index) {
            const int value = random.bounded(256);
            palette.push_back(grey ? qRgb(value, value, value)
                                   : qRgb(value, random.bounded(256), random.bounded(256)));
        }
        picture->SetPalette(palette);
    } else if (layout == PixelLayout::Masked16) {
        // Grey masks pick the same bits for red, green and blue, so every pixel reads grey.
        picture->SetMasks(grey ? ChannelMasks{0x03e0, 0x03e0, 0x03e0} : ChannelMasks{0xf800, 0x07e0, 0x001f});
    } else if (layout == PixelLayout::Masked32) {
        picture->SetMasks(grey ? ChannelMasks{0xff00, 0xff00, 0xff00}
                               : ChannelMasks{0x3ff00000, 0x000ffc00, 0x000003ff});
    }
    return picture;
}

// The mean of each square of a level, computed the plain way from the picture's own pixels.
std::vector<QRgb> ReferenceLevel(const Picture &picture, int level)
{
    // Level sizes round up: a width of 37 at level 3 (side 8) gives 5 level pixels, the last
    // covering only 5 picture columns.
    const int side = 1 << level;
    const int width = (picture.Width() + side - 1) / side;
    const int height = (picture.Height() + side - 1) / side;
    std::vector<QRgb> means;
    for (int levelY = 0; levelY < height; ++levelY) {
        for (int levelX = 0; levelX < width; ++levelX) {
            double red = 0, green = 0, blue = 0, count = 0;
            // The bounds clip squares at the picture's right and bottom edges, so edge squares
            // average only the pixels they cover.
            for (int y = levelY * side; y < std::min((levelY + 1) * side, picture.Height()); ++y) {
                for (int x = levelX * side; x < std::min((levelX + 1) * side, picture.Width()); ++x) {
                    const QRgb pixel = picture.Pixel(x, y);
                    red += qRed(pixel);
                    green += qGreen(pixel);
                    blue += qBlue(pixel);
                    ++count;
                }
            }
            // Rounded to nearest with qRound; Fill must match these values exactly.
            means.push_back(qRgb(qRound(red / count), qRound(green / count), qRound(blue / count)));
        }
    }
    return means;
}

// `area` of a level from the pyramid, with a margin right of each row that must stay unwritten.
std::vector<QRgb> Filled(const Pyramid &pyramid, int level, const QRect &area)
{
    // Three elements right of each row make the stride wider than the area, so a write past the
    // area's width shows as a changed sentinel.
    const int stride = area.width() + 3;
    std::vector<QRgb> out(std::size_t(stride) * std::size_t(area.height()), Unwritten);
    pyramid.Fill(level, area, out.data(), stride);
    return out;
}

// Where `filled` (with its margin) differs from `expected` over `area` of a level `levelWidth`
// pixels wide, or an empty string.
QString FirstDifference(const std::vector<QRgb> &filled, const std::vector<QRgb> &expected,
                        int levelWidth, const QRect &area)
{
    const int stride = area.width() + 3;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < stride; ++x) {
            const QRgb actual = filled[std::size_t(y * stride + x)];
            // Inside the area the wanted colour is the reference at the matching level position;
            // in the margin it is the sentinel.
            const QRgb wanted = x < area.width()
                ? expected[std::size_t((area.top() + y) * levelWidth + area.left() + x)]
                : Unwritten;
            if (actual != wanted)
                return QString("at level pixel (%1, %2): %3, expected %4")
                    .arg(area.left() + x).arg(area.top() + y)
                    .arg(actual, 8, 16, QChar('0')).arg(wanted, 8, 16, QChar('0'));
        }
    }
    return {};
}

// Bytes of levels `first` .. 6 stored at one or three bytes a pixel.
std::size_t BytesFromLevel(int width, int height, int first, int channels)
{
    std::size_t bytes = 0;
    // Sums each level from `first` to MaxLevel, rounded up like LevelSize: a 5 x 3 picture counts
    // 3 * 2 pixels at level 1.
    for (int level = first; level <= Pyramid::MaxLevel; ++level) {
        const std::size_t side = std::size_t(1) << level;
        bytes += std::size_t(channels) * ((std::size_t(width) + side - 1) / side)
                 * ((std::size_t(height) + side - 1) / side);
    }
    return bytes;
}

} // namespace

class TestPyramid : public QObject {
    Q_OBJECT
private slots:
    void everyLevelIsTheMeanOfItsSquares_data();
    void everyLevelIsTheMeanOfItsSquares();
    void oneBitLinesStayVisible_data();
    void oneBitLinesStayVisible();
    void storedLevelsKeepWithinAThird_data();
    void storedLevelsKeepWithinAThird();
    void largestScansStoreFromTheDocumentedLevel();
    void destroyingWhileBuildingIsSafe();
    void fillBeforeTheBuildEndsShowsTheSamePixels();
    void areasOutsideTheLevelAreRefused();
    void overlayLinesStaySolidAndUndrawnStaysClear_data();
    void overlayLinesStaySolidAndUndrawnStaysClear();
};

void TestPyramid::everyLevelIsTheMeanOfItsSquares_data()
{
    QTest::addColumn<PixelLayout>("layout");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<RowOrder>("order");
    QTest::addColumn<bool>("grey");

    const struct {
        const char *name;
        PixelLayout layout;
    } layouts[] = {{"1-bit", PixelLayout::Indexed1}, {"2-bit", PixelLayout::Indexed2},
                   {"4-bit", PixelLayout::Indexed4}, {"8-bit", PixelLayout::Indexed8},
                   {"16-bit", PixelLayout::Masked16}, {"32-bit", PixelLayout::Masked32},
                   {"24-bit", PixelLayout::Bgr24}};
    // Odd sizes, one square and part of one, and sizes with whole and part squares at level 6
    // that are split between the build threads.
    const QSize sizes[] = {{1, 1}, {7, 3}, {37, 23}, {130, 67}, {300, 200}};
    for (const auto &[name, layout] : layouts) {
        for (const bool grey : {false, true}) {
            // Bgr24 has neither palette nor masks to make grey, so it has no grey rows.
            if (grey && layout == PixelLayout::Bgr24)
                continue;
            for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
                for (const QSize size : sizes) {
                    QTest::addRow("%s%s %dx%d %s", name, grey ? " grey" : "", size.width(),
                                  size.height(), order == RowOrder::TopDown ? "top-down" : "bottom-up")
                        << layout << size.width() << size.height() << order << grey;
                }
            }
        }
    }
}

void TestPyramid::everyLevelIsTheMeanOfItsSquares()
{
    QFETCH(PixelLayout, layout);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(RowOrder, order);
    QFETCH(bool, grey);

    const auto picture = RandomPicture(layout, width, height, order,
                                       grey ? Colours::GreyOnly : Colours::Any);
    // Fill is called without WaitUntilBuilt, so these checks hold whether or not the background
    // build has ended.
    const Pyramid pyramid(*picture);
    for (int level = 0; level <= Pyramid::MaxLevel; ++level) {
        const std::vector<QRgb> expected = ReferenceLevel(*picture, level);
        const QSize size = Pyramid::LevelSize(width, height, level);
        // LevelSize must agree with the reference's rounded-up pixel count.
        QCOMPARE(std::size_t(size.width()) * std::size_t(size.height()), expected.size());
        // The whole level, and areas starting at every position within a byte of 1-bit pixels.
        std::vector<QRect> areas = {QRect(QPoint(0, 0), size)};
        // Left edges 1 to 8 are used only where the level is that wide; each such area keeps the
        // lower half of the rows, so a one-row level still gets areas of one row.
        for (int left = 1; left < std::min(size.width(), 9); ++left)
            areas.push_back(QRect(left, size.height() / 2, size.width() - left,
                                  size.height() - size.height() / 2));
        for (const QRect &area : areas) {
            const QString difference = FirstDifference(Filled(pyramid, level, area), expected,
                                                       size.width(), area);
            if (!difference.isEmpty())
                QFAIL(qPrintable(QString("level %1 (first stored %2), area from (%3, %4): %5")
                                     .arg(level).arg(pyramid.FirstStoredLevel())
                                     .arg(area.left()).arg(area.top()).arg(difference)));
        }
    }
}

void TestPyramid::oneBitLinesStayVisible_data()
{
    QTest::addColumn<int>("level");
    for (int level = 1; level <= Pyramid::MaxLevel; ++level)
        QTest::addRow("1/%d", 1 << level) << level;
}

void TestPyramid::oneBitLinesStayVisible()
{
    QFETCH(int, level);

    // White paper (palette colour 1) with black lines one pixel wide.
    const int width = 333;
    const int height = 251;
    Picture picture(width, height, PixelLayout::Indexed1);
    picture.SetPalette({Black, White});
    // Every bit set, padding included: palette index 1, White, everywhere.
    std::fill_n(picture.Data(), picture.ByteSize(), 0xff);
    std::vector<QPoint> line;
    for (int x = 0; x < width; ++x)
        line.emplace_back(x, 100);
    for (int y = 0; y < height; ++y)
        line.emplace_back(200, y);
    for (int step = 0; step < height; ++step)
        line.emplace_back(step + 40, step);
    // Clears the point's bit: x >> 3 picks its byte and 0x80 >> (x & 7) the bit, most significant
    // first, so x = 10 clears 0x20 of byte 1.
    for (const QPoint point : line)
        picture.Row(point.y())[point.x() >> 3] &= std::uint8_t(~(0x80 >> (point.x() & 7)));

    const Pyramid pyramid(picture);
    const QSize size = Pyramid::LevelSize(width, height, level);
    std::vector<QRgb> out(std::size_t(size.width()) * std::size_t(size.height()));
    pyramid.Fill(level, QRect(QPoint(0, 0), size), out.data(), size.width());

    std::vector<bool> crossed(out.size(), false);
    // A level pixel is crossed when any line point lies in its square; x >> level and y >> level
    // give its column and row.
    for (const QPoint point : line)
        crossed[std::size_t((point.y() >> level) * size.width() + (point.x() >> level))] = true;
    for (std::size_t pixel = 0; pixel < out.size(); ++pixel) {
        // A crossed pixel must be darker than white: a full level-6 square crossed only by the
        // horizontal line holds 64 black of 4096 pixels, so its mean red is round(255 * 4032 /
        // 4096) = 251. Uncrossed squares are all white and must read exactly White.
        if (crossed[pixel])
            QVERIFY2(qRed(out[pixel]) < 255, qPrintable(QString("line lost at level pixel %1").arg(pixel)));
        else
            QCOMPARE(out[pixel], White);
    }
}

void TestPyramid::storedLevelsKeepWithinAThird_data()
{
    QTest::addColumn<PixelLayout>("layout");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("grey");

    const auto add = [](PixelLayout layout, int width, int height, bool grey) {
        QTest::addRow("%d-bit%s %dx%d", BitsPerPixel(layout), grey ? " grey" : "", width, height)
            << layout << width << height << grey;
    };
    // Between them, every first stored level from 1 to 6, and nothing stored at all.
    add(PixelLayout::Indexed1, 1, 1, true);
    add(PixelLayout::Indexed1, 1, 1000, true);
    add(PixelLayout::Indexed1, 63, 65, true);
    add(PixelLayout::Indexed1, 129, 3, false);
    add(PixelLayout::Indexed1, 2000, 2800, true);
    add(PixelLayout::Indexed2, 17, 1, true);
    add(PixelLayout::Indexed4, 31, 17, true);
    add(PixelLayout::Indexed4, 31, 17, false);
    add(PixelLayout::Indexed8, 33, 33, true);
    add(PixelLayout::Indexed8, 33, 33, false);
    add(PixelLayout::Masked16, 640, 480, false);
    add(PixelLayout::Masked32, 641, 479, false);
    // A 1 x 1 colour picture takes one four-byte row; level 6 alone needs 3 bytes and 3 * 3 > 4,
    // so nothing is stored and the first stored level is MaxLevel + 1.
    add(PixelLayout::Bgr24, 1, 1, false);
    add(PixelLayout::Bgr24, 2, 2, false);
    add(PixelLayout::Bgr24, 5, 3, false);
    add(PixelLayout::Bgr24, 9, 7, false);
    add(PixelLayout::Bgr24, 100, 100, false);
    add(PixelLayout::Bgr24, 1000, 1, false);
    add(PixelLayout::Bgr24, 1001, 999, false);
}

void TestPyramid::storedLevelsKeepWithinAThird()
{
    QFETCH(PixelLayout, layout);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, grey);

    const auto picture = RandomPicture(layout, width, height, RowOrder::BottomUp,
                                       grey ? Colours::GreyOnly : Colours::Any);
    const Pyramid pyramid(*picture);
    const int channels = grey ? 1 : 3;
    // The budget is the picture's whole byte size, padding included; three times the stored bytes
    // must not exceed it.
    const std::size_t allowed = picture->ByteSize();
    // Starts at MaxLevel + 1, meaning nothing stored, and moves down while storing one finer level
    // as well still fits; it stops at 1, so level 0 is never counted.
    int expectedFirst = Pyramid::MaxLevel + 1;
    while (expectedFirst > 1 && 3 * BytesFromLevel(width, height, expectedFirst - 1, channels) <= allowed)
        --expectedFirst;

    QVERIFY2(3 * pyramid.StoredBytes() <= allowed,
             qPrintable(QString("%1 bytes stored for a picture of %2").arg(pyramid.StoredBytes()).arg(allowed)));
    QCOMPARE(pyramid.FirstStoredLevel(), expectedFirst);
    // Nothing stored means 0 bytes; otherwise exactly the rounded-up pixel count from the first
    // stored level, at one byte a pixel for grey and three otherwise.
    QCOMPARE(pyramid.StoredBytes(), expectedFirst > Pyramid::MaxLevel
                                        ? std::size_t(0)
                                        : BytesFromLevel(width, height, expectedFirst, channels));
}

void TestPyramid::largestScansStoreFromTheDocumentedLevel()
{
    // An A0 sheet scanned at 1 bit, and a large colour scan. The pixels are never looked at:
    // the pyramids are destroyed while their builds have barely begun.
    Picture sheet(20000, 28000, PixelLayout::Indexed1);
    sheet.SetPalette({Black, White});
    const Pyramid sheetLevels(sheet);
    // The sheet is 2500 bytes a row, 70,000,000 in all; level 2 would be 5000 x 7000 = 35,000,000
    // pixels, more than a third even at one byte each, while level 3 is 2500 x 3500.
    QCOMPARE(sheetLevels.FirstStoredLevel(), 3);
    QVERIFY(3 * sheetLevels.StoredBytes() <= sheet.ByteSize());

    Picture colour(12000, 9000, PixelLayout::Bgr24);
    const Pyramid colourLevels(colour);
    // At three bytes a pixel the scan is 324,000,000 bytes; levels 1 to 6 hold 35,992,008 pixels,
    // 107,976,024 bytes, and three times that is 323,928,072, just within, so level 1 is the first
    // stored.
    QCOMPARE(colourLevels.FirstStoredLevel(), 1);
    QVERIFY(3 * colourLevels.StoredBytes() <= colour.ByteSize());
}

void TestPyramid::destroyingWhileBuildingIsSafe()
{
    const auto sheet = RandomPicture(PixelLayout::Indexed1, 4000, 3000, RowOrder::BottomUp, Colours::GreyOnly);
    const auto colour = RandomPicture(PixelLayout::Bgr24, 1500, 1000, RowOrder::TopDown, Colours::Any);
    // Five rounds of building two pyramids and destroying them as soon as the checks pass, with no
    // wait for their builds; the test passes if that neither crashes nor hangs.
    for (int round = 0; round < 5; ++round) {
        const Pyramid sheetLevels(*sheet);
        const Pyramid colourLevels(*colour);
        QVERIFY(sheetLevels.FirstStoredLevel() <= Pyramid::MaxLevel);
        QVERIFY(colourLevels.FirstStoredLevel() <= Pyramid::MaxLevel);
    }
}

void TestPyramid::fillBeforeTheBuildEndsShowsTheSamePixels()
{
    const auto picture = RandomPicture(PixelLayout::Indexed8, 1500, 1100, RowOrder::BottomUp, Colours::Any);
    const int width = picture->Width();
    const int height = picture->Height();
    const auto wholeLevel = [&](const Pyramid &pyramid, int level) {
        return Filled(pyramid, level, QRect(QPoint(0, 0), Pyramid::LevelSize(width, height, level)));
    };

    std::vector<std::vector<QRgb>> early(Pyramid::MaxLevel + 1);
    std::vector<std::vector<QRgb>> alongside(Pyramid::MaxLevel + 1);
    // Its levels are filled before any WaitUntilBuilt, so early calls can meet the build while it
    // runs.
    const Pyramid pyramid(*picture);
    QVERIFY(pyramid.FirstStoredLevel() <= Pyramid::MaxLevel);
    {
        // Coarsest first, so the first calls meet the build under way; two threads at once.
        std::thread other([&] {
            // This thread fills the same levels as the main thread's loop below, both coarsest
            // first and at the same time.
            for (int level = Pyramid::MaxLevel; level >= 1; --level)
                alongside[level] = wholeLevel(pyramid, level);
        });
        for (int level = Pyramid::MaxLevel; level >= 1; --level)
            early[level] = wholeLevel(pyramid, level);
        other.join();
    }
    pyramid.WaitUntilBuilt();
    // A second pyramid, built to the end before any Fill, gives pixels that never raced with a
    // build.
    const Pyramid fresh(*picture);
    fresh.WaitUntilBuilt();
    for (int level = 1; level <= Pyramid::MaxLevel; ++level) {
        const std::vector<QRgb> late = wholeLevel(pyramid, level);
        // Each level must be identical whether filled early, alongside, after the build, or from
        // the fresh pyramid.
        QVERIFY2(early[level] == late, qPrintable(QString("level %1").arg(level)));
        QVERIFY2(alongside[level] == late, qPrintable(QString("level %1").arg(level)));
        QVERIFY2(wholeLevel(fresh, level) == late, qPrintable(QString("level %1").arg(level)));
    }
    // And they are the means, not merely the same on every call.
    const std::vector<QRgb> expected = ReferenceLevel(*picture, 4);
    const QSize size = Pyramid::LevelSize(width, height, 4);
    QCOMPARE(FirstDifference(early[4], expected, size.width(), QRect(QPoint(0, 0), size)), QString());
}

void TestPyramid::areasOutsideTheLevelAreRefused()
{
    const auto picture = RandomPicture(PixelLayout::Bgr24, 100, 60, RowOrder::TopDown, Colours::Any);
    const Pyramid pyramid(*picture);
    std::vector<QRgb> out(100 * 60);
    // Levels run from 0 to MaxLevel, so 7 and -1 throw.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pyramid.Fill(7, QRect(0, 0, 1, 1), out.data(), 1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pyramid.Fill(-1, QRect(0, 0, 1, 1), out.data(), 1));
    // Level 2 is 25 x 15 pixels.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pyramid.Fill(2, QRect(0, 0, 26, 15), out.data(), 26));
    // Shifted down one row, the 15-row area ends past the level's last row.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pyramid.Fill(2, QRect(0, 1, 25, 15), out.data(), 25));
    // A negative left edge is refused even though the area's width fits.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, pyramid.Fill(2, QRect(-1, 0, 2, 2), out.data(), 2));
    // The exact 25 x 15 area is accepted, and its first pixel is the reference mean.
    pyramid.Fill(2, QRect(0, 0, 25, 15), out.data(), 25);
    QCOMPARE(out[0], ReferenceLevel(*picture, 2)[0]);
}

void TestPyramid::overlayLinesStaySolidAndUndrawnStaysClear_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QRect>("area"); // in picture pixels, reduced to the level's
    for (int level = 0; level <= Pyramid::MaxLevel; ++level) {
        QTest::addRow("whole at 1/%d", 1 << level) << level << QRect(0, 0, 1000, 700);
        // At 1/64 this area (320, 192, 512, 320) becomes level pixels (5, 3, 8, 5).
        QTest::addRow("part at 1/%d", 1 << level) << level << QRect(320, 192, 512, 320);
    }
}

void TestPyramid::overlayLinesStaySolidAndUndrawnStaysClear()
{
    QFETCH(int, level);
    QFETCH(QRect, area);

    const QRgb red = qRgb(255, 0, 0);
    const QRgb yellow = qRgb(255, 255, 0);
    Overlay overlay;
    // Overlay colours are non-zero; 0 means nothing is drawn at that pixel.
    overlay.Reset(1000, 700);
    for (int x = 5; x < 990; ++x)
        overlay.Set(x, 333, red);
    for (int y = 0; y < 700; ++y)
        overlay.Set(517, y, red);
    // A shallow diagonal, y = step / 2, so each row holds two neighbouring pixels.
    for (int step = 0; step < 600; ++step)
        overlay.Set(step + 300, step / 2, red);
    // Undo's yellow over part of a line, and a marker just below it: later in row order.
    for (int x = 600; x < 700; ++x)
        overlay.Set(x, 333, yellow);
    // (800, 334) is one row below the red line on row 333, so in a square holding both it is later
    // in row order and its yellow is expected.
    overlay.Set(800, 334, yellow);

    const int side = 1 << level;
    const QSize size = Pyramid::LevelSize(1000, 700, level);
    // Edges are shifted down, not rounded up: the whole area at 1/64 becomes 15 x 10 of the
    // level's 16 x 11 pixels; the intersection keeps the area inside the level.
    const QRect levelArea = QRect(area.left() >> level, area.top() >> level, area.width() >> level,
                                  area.height() >> level).intersected(QRect(QPoint(0, 0), size));
    // Two margin elements a row must still hold the sentinel after ReduceOverlay.
    const int stride = levelArea.width() + 2;
    std::vector<QRgb> out(std::size_t(stride) * std::size_t(levelArea.height()), Unwritten);
    ReduceOverlay(overlay, level, levelArea, out.data(), stride);

    int drawnPixels = 0;
    for (int levelY = levelArea.top(); levelY <= levelArea.bottom(); ++levelY) {
        for (int levelX = levelArea.left(); levelX <= levelArea.right(); ++levelX) {
            // The last colour drawn in the square, in row order; 0 where nothing is drawn.
            QRgb expected = 0;
            for (int y = levelY * side; y < std::min((levelY + 1) * side, 700); ++y)
                for (int x = levelX * side; x < std::min((levelX + 1) * side, 1000); ++x)
                    if (overlay.At(x, y) != 0)
                        expected = overlay.At(x, y);
            drawnPixels += expected != 0;
            const QRgb actual = out[std::size_t((levelY - levelArea.top()) * stride + levelX - levelArea.left())];
            if (actual != expected)
                QFAIL(qPrintable(QString("level pixel (%1, %2): %3, expected %4").arg(levelX).arg(levelY)
                                     .arg(actual, 8, 16).arg(expected, 8, 16)));
        }
        for (int x = levelArea.width(); x < stride; ++x)
            QCOMPARE(out[std::size_t((levelY - levelArea.top()) * stride + x)], Unwritten);
    }
    // At least one drawn level pixel, so the checks did not pass on an area with nothing drawn in
    // it.
    QVERIFY(drawnPixels > 0);
}

QTEST_GUILESS_MAIN(TestPyramid)
#include "tst_pyramid.moc"
