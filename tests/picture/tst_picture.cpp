// The picture store: every layout reads back the colours its bytes mean, for spans starting
// anywhere in a byte, in either row order; masked channels widen with rounding.

#include "errors/Errors.h"
#include "picture/Picture.h"
#include "picture/PictureImage.h"

#include <QtTest>

#include <vector>

// Builds one-row pictures from hand-written bytes in each PixelLayout and reads every span of them
// back through ConvertSpan, checking each colour against a listed expectation and that nothing is
// written past the span. A second test fills three stored rows and checks that Pixel and
// PictureToImage both count rows from the top, whichever RowOrder the picture stores. The last
// test checks that rows are padded to whole four-byte words, that ByteSize is stride times height,
// and that impossible or zero-width sizes throw PictureError. The metatype declarations let
// layouts, masks and colour lists travel through QTest data columns.
Q_DECLARE_METATYPE(PixelLayout)
Q_DECLARE_METATYPE(ChannelMasks)
Q_DECLARE_METATYPE(std::vector<QRgb>)

namespace {

// Built with qRgb, so every expected colour carries full alpha and ConvertSpan must write it too.
const QRgb Black = qRgb(0, 0, 0);
const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Blue = qRgb(0, 0, 255);

} // namespace

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void rowReadsBackItsColours_data();
    void rowReadsBackItsColours();
    void rowsCountFromTheTopInEitherOrder();
    void strideIsWholeWordsAndSizesAreChecked();
};

void TestPicture::rowReadsBackItsColours_data()
{
    QTest::addColumn<PixelLayout>("layout");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<QRgb>>("palette");
    QTest::addColumn<ChannelMasks>("masks");
    QTest::addColumn<std::vector<QRgb>>("expected");

    const std::vector<QRgb> two = {White, Red};
    // Bits are read most significant first: 0x81 gives 1, six 0s, then 1, which is Red, six White,
    // Red; the third byte supplies only three of the 19 pixels.
    QTest::newRow("1-bit, most significant first, across bytes")
        << PixelLayout::Indexed1 << QByteArray("\x81\x7e\xc0", 3) << two << ChannelMasks{}
        << std::vector<QRgb>{Red, White, White, White, White, White, White, Red,
                             White, Red, Red, Red, Red, Red, Red, White, Red, Red, White};
    // 0x1b splits into the indices 0, 1, 2, 3; the palette has three entries, so index 3 reads
    // Black.
    QTest::newRow("2-bit, an index past the palette is black")
        << PixelLayout::Indexed2 << QByteArray("\x1b", 1) << std::vector<QRgb>{White, Red, Blue}
        << ChannelMasks{} << std::vector<QRgb>{White, Red, Blue, Black};
    QTest::newRow("4-bit, high nibble first")
        << PixelLayout::Indexed4 << QByteArray("\x10\x21", 2) << std::vector<QRgb>{White, Red, Blue}
        << ChannelMasks{} << std::vector<QRgb>{Red, White, Blue, Red};
    QTest::newRow("8-bit") << PixelLayout::Indexed8 << QByteArray("\x02\x00\x01\xff", 4)
                           << std::vector<QRgb>{White, Red, Blue} << ChannelMasks{}
                           << std::vector<QRgb>{Blue, White, Red, Black};
    // Read little-endian, the third pixel is 0x4210, so every 5-bit channel is 16, and 16 * 255 /
    // 31 = 131.6 rounds to 132; 0x7fff holds 31 in each channel and reads 255.
    QTest::newRow("16-bit 5-5-5, full scale is 255, halves round")
        << PixelLayout::Masked16 << QByteArray("\xff\x7f\x00\x7c\x10\x42\x00\x00", 8)
        << std::vector<QRgb>{} << ChannelMasks{0x7c00, 0x03e0, 0x001f}
        << std::vector<QRgb>{White, Red, qRgb(132, 132, 132), Black};
    QTest::newRow("16-bit 5-6-5") << PixelLayout::Masked16 << QByteArray("\xe0\x07\x1f\x00", 4)
                                  << std::vector<QRgb>{} << ChannelMasks{0xf800, 0x07e0, 0x001f}
                                  << std::vector<QRgb>{qRgb(0, 255, 0), Blue};
    QTest::newRow("24-bit, blue green red")
        << PixelLayout::Bgr24 << QByteArray("\x01\x02\x03\xff\x00\x00", 6) << std::vector<QRgb>{}
        << ChannelMasks{} << std::vector<QRgb>{qRgb(3, 2, 1), Blue};
    QTest::newRow("32-bit 8-8-8, the fourth byte ignored")
        << PixelLayout::Masked32 << QByteArray("\x01\x02\x03\x00\x04\x05\x06\x80", 8)
        << std::vector<QRgb>{} << ChannelMasks{0xff0000, 0xff00, 0xff}
        << std::vector<QRgb>{qRgb(3, 2, 1), qRgb(6, 5, 4)};
    // The second pixel is 0x20080000: red and green each hold 512 of 1023, and 512 * 255 / 1023 =
    // 127.6 rounds to 128; the top two bits, set in the first pixel, change nothing.
    QTest::newRow("32-bit 10-10-10 with two alpha bits")
        << PixelLayout::Masked32 << QByteArray("\xff\xff\xff\xff\x00\x00\x08\x20", 8)
        << std::vector<QRgb>{} << ChannelMasks{0x3ff00000, 0x000ffc00, 0x000003ff}
        << std::vector<QRgb>{White, qRgb(128, 128, 0)};
    QTest::newRow("32-bit 11-11-10") << PixelLayout::Masked32 << QByteArray("\x00\x00\xe0\xff", 4)
                                     << std::vector<QRgb>{}
                                     << ChannelMasks{0xffe00000, 0x001ffc00, 0x000003ff}
                                     << std::vector<QRgb>{Red};
    // A zero green mask selects no bits, so green reads 0 even though every byte is 0xff.
    QTest::newRow("32-bit, a channel without a mask reads 0")
        << PixelLayout::Masked32 << QByteArray("\xff\xff\xff\xff", 4) << std::vector<QRgb>{}
        << ChannelMasks{0xff0000, 0, 0xff} << std::vector<QRgb>{qRgb(255, 0, 255)};
}

void TestPicture::rowReadsBackItsColours()
{
    QFETCH(PixelLayout, layout);
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<QRgb>, palette);
    QFETCH(ChannelMasks, masks);
    QFETCH(std::vector<QRgb>, expected);

    // The row is exactly as wide as the expected list, so `bytes` must hold at least that many
    // pixels.
    const int width = int(expected.size());
    Picture picture(width, 1, layout);
    // The whole row, padding included, is zeroed before the bytes are copied, so nothing but the
    // given bytes is non-zero.
    std::fill_n(picture.Data(), picture.Stride(), std::uint8_t(0));
    std::copy(bytes.begin(), bytes.end(), picture.Row(0));
    picture.SetPalette(palette);
    picture.SetMasks(masks);

    // Every span, so partial bytes at either end are read right.
    for (int from = 0; from < width; ++from) {
        for (int count = 1; from + count <= width; ++count) {
            // One element more than the span, preset to a sentinel, so a write past `count` is
            // caught.
            std::vector<QRgb> span(std::size_t(count) + 1, 0x12345678u);
            picture.ConvertSpan(from, 0, count, span.data());
            for (int i = 0; i < count; ++i)
                QVERIFY2(span[std::size_t(i)] == expected[std::size_t(from + i)],
                         qPrintable(QString("pixel %1 of the span from %2: %3, expected %4")
                                        .arg(i).arg(from).arg(span[std::size_t(i)], 8, 16)
                                        .arg(expected[std::size_t(from + i)], 8, 16)));
            QCOMPARE(span.back(), 0x12345678u); // nothing written past the span
        }
    }
    // Pixel must agree with ConvertSpan on the last pixel, where a partial last byte ends.
    QCOMPARE(picture.Pixel(width - 1, 0), expected.back());
}

void TestPicture::rowsCountFromTheTopInEitherOrder()
{
    for (RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
        Picture picture(2, 3, PixelLayout::Indexed8, order);
        picture.SetPalette({Black, Red, Blue, White});
        // Each stored row holds one palette index: 1 is Red, 2 Blue, 3 White.
        const std::uint8_t stored[3] = {1, 2, 3}; // first stored row first
        for (int row = 0; row < 3; ++row)
            std::fill_n(picture.Data() + row * picture.Stride(), picture.Stride(), stored[row]);
        const QImage image = PictureToImage(picture);
        // Top-down, the first stored row is row 0, so Red is on top; bottom-up it is the bottom
        // row, so White, from the last stored row, shows on top.
        const QRgb top = order == RowOrder::TopDown ? Red : White;
        const QRgb bottom = order == RowOrder::TopDown ? White : Red;
        QCOMPARE(picture.Pixel(1, 0), top);
        QCOMPARE(picture.Pixel(0, 2), bottom);
        QCOMPARE(image.pixel(1, 0), top);
        // The middle row is Blue in either order.
        QCOMPARE(image.pixel(1, 1), Blue);
        QCOMPARE(image.pixel(0, 2), bottom);
    }
}

void TestPicture::strideIsWholeWordsAndSizesAreChecked()
{
    // Rows round up to a multiple of four bytes: one 1-bit pixel needs 1 byte and takes 4; 33 need
    // 5 and take 8; three 24-bit pixels need 9 and take 12; five 16-bit pixels need 10 and take
    // 12.
    QCOMPARE(Picture(1, 1, PixelLayout::Indexed1).Stride(), std::size_t(4));
    QCOMPARE(Picture(33, 1, PixelLayout::Indexed1).Stride(), std::size_t(8));
    QCOMPARE(Picture(3, 2, PixelLayout::Bgr24).Stride(), std::size_t(12));
    // Stride times height: 12 * 2.
    QCOMPARE(Picture(3, 2, PixelLayout::Bgr24).ByteSize(), std::size_t(24));
    QCOMPARE(Picture(5, 1, PixelLayout::Masked16).Stride(), std::size_t(12));
    QVERIFY(Picture().IsEmpty());
    // A size no memory holds is refused with a message, not a crash.
    QVERIFY_THROWS_EXCEPTION(PictureError, Picture(2147483647, 2147483647, PixelLayout::Masked32));
    // A zero width is refused even with a non-zero height.
    QVERIFY_THROWS_EXCEPTION(PictureError, Picture(0, 5, PixelLayout::Indexed8));
}

QTEST_GUILESS_MAIN(TestPicture)
#include "tst_picture.moc"
