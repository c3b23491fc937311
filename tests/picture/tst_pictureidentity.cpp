// The identity that tells recovery whether the picture under a map's name is still the one its
// points were digitized on: the same colours give the same identity whatever file holds them,
// and another size, or other colours on the rows it samples, give another.

#include "decoders/BitmapFile.h"
#include "picture/PictureIdentity.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int Width = 300;
constexpr int Height = 700; // more rows than are sampled

// A two-colour sheet with a little of everything: lines, a diagonal, a block.
QImage Sheet(int width = Width, int height = Height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (y % 40 == 0 || x % 55 == 0 || x == y % width || (x > 100 && x < 140 && y > 300 && y < 380))
                image.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    return image;
}

// The row IdentityOf samples i-th, as the header describes it.
int SampledRow(int i, int height = Height)
{
    return int(std::int64_t{i} * (height - 1) / (IdentitySampleRows - 1));
}

} // namespace

class TestPictureIdentity : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameColoursSameIdentity_data();
    void sameColoursSameIdentity();
    void otherPictureOtherIdentity_data();
    void otherPictureOtherIdentity();

private:
    PictureIdentity IdentityOfFile(const QImage &image, const QString &name, const char *format = nullptr);

    QTemporaryDir folder_;
    PictureIdentity original_;
};

PictureIdentity TestPictureIdentity::IdentityOfFile(const QImage &image, const QString &name, const char *format)
{
    const QString path = folder_.filePath(name);
    if (!image.save(path, format))
        return {};
    return IdentityOf(LoadBitmapFile(path.toStdString()));
}

void TestPictureIdentity::initTestCase()
{
    QVERIFY(folder_.isValid());
    original_ = IdentityOfFile(Sheet(), "original.bmp");
    QCOMPARE(original_.Width, Width);
    QCOMPARE(original_.Height, Height);
}

void TestPictureIdentity::sameColoursSameIdentity_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("name");
    QTest::newRow("the same file decoded again") << Sheet() << "again.bmp";
    QTest::newRow("a two-colour bitmap") << Sheet().convertToFormat(QImage::Format_Mono) << "mono.bmp";
    QTest::newRow("a palette bitmap") << Sheet().convertToFormat(QImage::Format_Indexed8) << "indexed.bmp";
    QTest::newRow("a PNG") << Sheet() << "copy.png";
    QImage unsampled = Sheet();
    unsampled.setPixel(17, SampledRow(5) + 1, qRgb(255, 0, 0)); // between two sampled rows
    QTest::newRow("a change between the sampled rows") << unsampled << "unsampled.bmp";
}

// A picture copied back, or saved again with the same colours in another layout or format, is
// still the session's.
void TestPictureIdentity::sameColoursSameIdentity()
{
    QFETCH(QImage, image);
    QFETCH(QString, name);
    QCOMPARE(IdentityOfFile(image, name), original_);
}

void TestPictureIdentity::otherPictureOtherIdentity_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("sameSize");
    const auto changed = [](int x, int y) {
        QImage image = Sheet();
        image.setPixel(x, y, image.pixel(x, y) == qRgb(0, 0, 0) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        return image;
    };
    QTest::newRow("one pixel of the top row") << changed(150, 0) << true;
    QTest::newRow("one pixel of the bottom row") << changed(299, Height - 1) << true;
    QTest::newRow("one pixel of a sampled row") << changed(0, SampledRow(64)) << true;
    QTest::newRow("one colour a shade off") << [] {
        QImage image = Sheet();
        image.setPixel(77, SampledRow(3), qRgb(254, 255, 255));
        return image;
    }() << true;
    QTest::newRow("mirrored") << Sheet().mirrored(true, false) << true;
    QTest::newRow("upside down") << Sheet().mirrored(false, true) << true;
    QTest::newRow("one column less") << Sheet().copy(0, 0, Width - 1, Height) << false;
    QTest::newRow("one row more") << Sheet(Width, Height + 1) << false;
    QTest::newRow("turned a quarter") << Sheet(Height, Width) << false;
}

// Another scan under the map's name, however like the session's, is told apart.
void TestPictureIdentity::otherPictureOtherIdentity()
{
    QFETCH(QImage, image);
    QFETCH(bool, sameSize);
    const PictureIdentity other = IdentityOfFile(image, QString(QTest::currentDataTag()).replace(' ', '-') + ".bmp");
    QVERIFY(other.Width > 0);
    QCOMPARE(other.Width == original_.Width && other.Height == original_.Height, sameSize);
    QVERIFY(other.Fingerprint != original_.Fingerprint);
    QVERIFY(!(other == original_));
}

QTEST_GUILESS_MAIN(TestPictureIdentity)
#include "tst_pictureidentity.moc"
