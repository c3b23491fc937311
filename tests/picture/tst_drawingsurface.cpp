// Lines and rectangles reaching far outside the picture, as the points of a damaged journal
// do, up to the ends of the int range: only the part inside the picture is drawn, exactly the
// pixels of the straight line, with no overflow, and Undo's yellow covers the red.

#include "support/FarPointPicture.h"
#include "view/MapPicture.h"

#include <QPoint>
#include <QTemporaryDir>
#include <QtTest>

using namespace FarPointPicture;

namespace {

const QRgb Red = qRgb(255, 0, 0);
const QRgb Yellow = qRgb(255, 255, 0);

void LoadBlank(MapPicture &picture, const QTemporaryDir &folder)
{
    QVERIFY(FarPointPicture::LoadBlank(picture, folder.filePath("blank.bmp")));
}

// The pixels of the picture on the straight line through `at` in direction (stepX, stepY),
// from `at` on (or on both sides when `bothWays`).
Pixels Ray(QPoint at, int stepX, int stepY, bool bothWays)
{
    Pixels pixels;
    for (int k = bothWays ? -100 : 0; k <= 100; ++k) {
        const QPoint p = at + k * QPoint(stepX, stepY);
        if (p.x() >= 0 && p.x() < Width && p.y() >= 0 && p.y() < Height)
            pixels.insert({p.x(), p.y()});
    }
    return pixels;
}

} // namespace

class TestDrawingSurface : public QObject {
    Q_OBJECT
private slots:
    void farLineDrawsThePartInside_data();
    void farLineDrawsThePartInside();
    void yellowCoversTheRedOfAFarLine_data();
    void yellowCoversTheRedOfAFarLine();
    void rectangleAcrossTheIntRange();

private:
    QTemporaryDir folder_;
};

void TestDrawingSurface::farLineDrawsThePartInside_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPoint>("through"); // a pixel of the line inside the picture
    QTest::addColumn<int>("stepX");
    QTest::addColumn<int>("stepY");
    QTest::addColumn<bool>("bothWays"); // the line goes on past `through` in both directions
    QTest::newRow("to the right end") << QPoint(5, 10) << QPoint(Max, 10) << QPoint(5, 10) << 1 << 0 << false;
    QTest::newRow("up to the top end") << QPoint(7, 20) << QPoint(7, Min) << QPoint(7, 20) << 0 << -1 << false;
    QTest::newRow("end to end, level") << QPoint(Min, 15) << QPoint(Max, 15) << QPoint(0, 15) << 1 << 0 << true;
    QTest::newRow("end to end, diagonal") << QPoint(Min, Min) << QPoint(Max, Max) << QPoint(0, 0) << 1 << 1 << true;
    QTest::newRow("diagonal from far below")
        << QPoint(Max - 20, Max) << QPoint(12, 20) << QPoint(12, 20) << 1 << 1 << false;
}

void TestDrawingSurface::farLineDrawsThePartInside()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QPoint, through);
    QFETCH(int, stepX);
    QFETCH(int, stepY);
    QFETCH(bool, bothWays);
    MapPicture picture;
    LoadBlank(picture, folder_);
    DrawingSurface &canvas = picture.Canvas();
    canvas.SetPenColor(Red);
    canvas.SetPenWidth(1);
    canvas.MoveTo(from.x(), from.y());
    canvas.LineTo(to.x(), to.y());

    Pixels expected = Ray(through, stepX, stepY, bothWays);
    expected.remove({to.x(), to.y()}); // a one-pixel line leaves out its end point
    QCOMPARE(DrawnIn(picture, Red), expected);
    QCOMPARE(canvas.PenPosition(), to);
}

void TestDrawingSurface::yellowCoversTheRedOfAFarLine_data()
{
    QTest::addColumn<int>("penWidth");
    QTest::newRow("one pixel") << 1;
    QTest::newRow("five pixels") << 5;
}

// Undo draws the line back from the far point in yellow: nothing of the red remains but the
// point the red line started from, which the yellow one leaves out.
void TestDrawingSurface::yellowCoversTheRedOfAFarLine()
{
    QFETCH(int, penWidth);
    MapPicture picture;
    LoadBlank(picture, folder_);
    DrawingSurface &canvas = picture.Canvas();
    canvas.SetPenWidth(penWidth);
    canvas.SetPenColor(Red);
    canvas.MoveTo(20, 12);
    canvas.LineTo(Min + 3, Max - 9);
    QVERIFY(DrawnIn(picture, Red).size() >= 18); // down to the bottom row
    canvas.SetPenColor(Yellow);
    canvas.LineTo(20, 12);

    const Pixels left = DrawnIn(picture, Red);
    QVERIFY2(left.isEmpty() || (penWidth == 1 && left == Pixels{{20, 12}}),
             qPrintable(QString("%1 red pixels left").arg(left.size())));
}

void TestDrawingSurface::rectangleAcrossTheIntRange()
{
    MapPicture picture;
    LoadBlank(picture, folder_);
    DrawingSurface &canvas = picture.Canvas();
    canvas.SetPenColor(Red);
    canvas.SetPenWidth(3);
    // Wider than the int range can count, around the whole picture: only white fill shows.
    canvas.Rectangle(Min, Min, Max, Max);
    QCOMPARE(DrawnIn(picture, Red), Pixels());
    QCOMPARE(DrawnIn(picture, qRgb(255, 255, 255)).size(), qsizetype(Width * Height));

    // Its outline at the far ends does not show; one crossing the picture does.
    MapPicture other;
    LoadBlank(other, folder_);
    other.Canvas().SetPenColor(Red);
    other.Canvas().Rectangle(Min, 10, Max, 11);
    QCOMPARE(DrawnIn(other, Red), Ray(QPoint(0, 10), 1, 0, false));
}

QTEST_GUILESS_MAIN(TestDrawingSurface)
#include "tst_drawingsurface.moc"
