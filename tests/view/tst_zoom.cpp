// The zoom steps and the one mapping between view positions and image pixels.

#include "view/Zoom.h"

#include <QtTest>

// Lets Zoom be a column type for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Zoom)

class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void pixelAt_data();
    void pixelAt();
    void viewRectCoversExactlyItsPixels_data();
    void viewRectCoversExactlyItsPixels();
    void stepsRunFromOneSixtyFourthToThirtyTwo();
    void fitSheet_data();
    void fitSheet();
    void nearest_data();
    void nearest();
    void text_data();
    void text();
};

// At In(n) a view position is divided by n, at Out(n) multiplied by n, and the result is floored:
// at In(4), (4, 7) gives (1, 1); at Out(4), (10, 3) gives (40, 12).
void TestZoom::pixelAt_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("1:1 origin") << Zoom() << QPointF(0, 0) << QPoint(0, 0);
    QTest::newRow("1:1 last pixel of a 3000 wide scan") << Zoom() << QPointF(2999, 1999) << QPoint(2999, 1999);
    QTest::newRow("x4 first square") << Zoom::In(4) << QPointF(3, 3) << QPoint(0, 0);
    QTest::newRow("x4 next square") << Zoom::In(4) << QPointF(4, 7) << QPoint(1, 1);
    QTest::newRow("x4 last view pixel of 3000") << Zoom::In(4) << QPointF(11999, 7999) << QPoint(2999, 1999);
    QTest::newRow("x32 inside the square") << Zoom::In(32) << QPointF(31, 32) << QPoint(0, 1);
    // 639999 / 32 is 19999.97 and 895999 / 32 is 27999.97; both floor to the last pixel of a 20000
    // by 28000 sheet.
    QTest::newRow("x32 far corner of A0") << Zoom::In(32) << QPointF(639999, 895999) << QPoint(19999, 27999);
    QTest::newRow("x3 not a power of two") << Zoom::In(3) << QPointF(8, 9) << QPoint(2, 3);
    QTest::newRow("1/4") << Zoom::Out(4) << QPointF(10, 3) << QPoint(40, 12);
    QTest::newRow("1/3") << Zoom::Out(3) << QPointF(10, 3) << QPoint(30, 9);
    QTest::newRow("1/64 origin") << Zoom::Out(64) << QPointF(0, 0) << QPoint(0, 0);
    // 312 × 64 = 19968 and 437 × 64 = 27968, the first image pixel of that view pixel's block.
    QTest::newRow("1/64 last view pixel of A0") << Zoom::Out(64) << QPointF(312, 437) << QPoint(19968, 27968);
    // High-density screens report fractions of a view pixel; the floor still decides.
    QTest::newRow("x4 fraction below the edge") << Zoom::In(4) << QPointF(3.99, 4.0) << QPoint(0, 1);
    // 2.5 × 4 = 10 exactly, and 0.24 × 4 = 0.96 floors to 0.
    QTest::newRow("1/4 fraction") << Zoom::Out(4) << QPointF(2.5, 0.24) << QPoint(10, 0);
    // -0.5 / 2 = -0.25 and -3 / 2 = -1.5 floor to -1 and -2, not to 0 and -1 as truncation would
    // give.
    QTest::newRow("x2 left of the image") << Zoom::In(2) << QPointF(-0.5, -3) << QPoint(-1, -2);
}

void TestZoom::pixelAt()
{
    QFETCH(Zoom, zoom);
    QFETCH(QPointF, position);
    QFETCH(QPoint, pixel);
    QCOMPARE(zoom.PixelAt(position), pixel);
}

// Rows are named by Text(), for example "Zoom 1.56%" for Out(64).
void TestZoom::viewRectCoversExactlyItsPixels_data()
{
    QTest::addColumn<Zoom>("zoom");
    for (Zoom zoom : {Zoom::Out(64), Zoom::Out(6), Zoom::Out(2), Zoom(), Zoom::In(3), Zoom::In(32)})
        QTest::newRow(qPrintable(zoom.Text())) << zoom;
}

// Every view pixel of a pixel's square maps back to it, and the squares tile the view: the
// mapping and the painting agree at every zoom.
void TestZoom::viewRectCoversExactlyItsPixels()
{
    // The loop steps by the image pixels that one view pixel spans, so each ViewRect is exactly
    // one block's square. Both corners must map back to that block, and the view pixel just past
    // the square must map to the next block, so squares neither overlap nor leave gaps.
    QFETCH(Zoom, zoom);
    const int perScreenPixel = zoom.ImagePixelsPerScreenPixel();
    for (int pixel = 0; pixel < 200; pixel += perScreenPixel) {
        const QRect square = zoom.ViewRect(QRect(pixel, pixel, perScreenPixel, perScreenPixel));
        QCOMPARE(square.width(), zoom.ScreenPixelsPerImagePixel());
        QCOMPARE(zoom.ViewPositionOf(QPoint(pixel, pixel)), square.topLeft());
        QCOMPARE(zoom.PixelAt(square.topLeft()), QPoint(pixel, pixel));
        QCOMPARE(zoom.PixelAt(square.bottomRight()), QPoint(pixel, pixel));
        QCOMPARE(zoom.PixelAt(square.bottomRight() + QPoint(1, 1)),
                 QPoint(pixel + perScreenPixel, pixel + perScreenPixel));
        // ImageRect must undo ViewRect exactly.
        QCOMPARE(zoom.ImageRect(square), QRect(pixel, pixel, perScreenPixel, perScreenPixel));
    }
    // A partly covered last view pixel at zoom-out still counts in the view's size.
    QCOMPARE(zoom.ViewSize(QSize(1, 1)), QSize(zoom.ScreenPixelsPerImagePixel(), zoom.ScreenPixelsPerImagePixel()));
}

// Walks StepIn from Out(64) until StepIn hands back the zoom it was given; each step must raise
// the factor, StepOut must undo it, and the steps must include 1:1.
void TestZoom::stepsRunFromOneSixtyFourthToThirtyTwo()
{
    QList<double> factors;
    Zoom zoom = Zoom::Out(64);
    for (;;) {
        factors.append(zoom.Factor());
        const Zoom next = zoom.StepIn();
        if (next == zoom)
            break;
        QVERIFY(next.Factor() > zoom.Factor());
        QCOMPARE(next.StepOut(), zoom);
        zoom = next;
    }
    QCOMPARE(factors.front(), 1.0 / 64);
    QCOMPARE(factors.back(), 32.0);
    QVERIFY(factors.contains(1.0));
    // At the bottom, StepOut likewise returns its input rather than going past 1/64.
    QCOMPARE(Zoom::Out(64).StepOut(), Zoom::Out(64));
    // From a zoom between steps (Fit Sheet's 1/28) the steps go on from the nearest beyond it.
    QCOMPARE(Zoom::Out(28).StepIn(), Zoom::Out(24));
    QCOMPARE(Zoom::Out(28).StepOut(), Zoom::Out(32));
}

// ToFit takes the largest zoom at which the picture fits. For A0, 28000 / 1000 = 28 outweighs
// 20000 / 1900 ≈ 10.5, so Out(28); 801 wide in 800 needs Out(2); 84 in 600 allows 7.1, so In(7);
// the last two rows hit the x32 and 1/64 limits.
void TestZoom::fitSheet_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<Zoom>("zoom");
    QTest::newRow("A0 in full HD") << QSize(20000, 28000) << QSize(1900, 1000) << Zoom::Out(28);
    QTest::newRow("wide scan") << QSize(12000, 9000) << QSize(1900, 1000) << Zoom::Out(9);
    QTest::newRow("exactly fits") << QSize(800, 600) << QSize(800, 600) << Zoom();
    QTest::newRow("one pixel too big") << QSize(801, 600) << QSize(800, 600) << Zoom::Out(2);
    QTest::newRow("small picture") << QSize(84, 84) << QSize(800, 600) << Zoom::In(7);
    QTest::newRow("tiny picture, at most x32") << QSize(3, 2) << QSize(800, 600) << Zoom::In(32);
    QTest::newRow("huge picture, at least 1/64") << QSize(200000, 10) << QSize(800, 600) << Zoom::Out(64);
}

void TestZoom::fitSheet()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, viewport);
    QFETCH(Zoom, zoom);
    QCOMPARE(Zoom::ToFit(picture, viewport), zoom);
    const QSize shown = zoom.ViewSize(picture);
    // At the most zoomed-out limit the picture may still not fit, as in the huge row, so only the
    // exact zoom is checked there.
    if (zoom != Zoom::Out(Zoom::MaximumOut)) {
        QVERIFY(shown.width() <= viewport.width() && shown.height() <= viewport.height());
        // Not a step smaller than needed: the next zoom in no longer fits.
        const Zoom larger = zoom.Factor() < 1 ? Zoom::Out(zoom.ImagePixelsPerScreenPixel() - 1)
                                              : Zoom::In(zoom.ScreenPixelsPerImagePixel() + 1);
        // At the x32 limit there is no larger zoom to try.
        if (larger != zoom && zoom != Zoom::In(Zoom::MaximumIn)) {
            const QSize larger_shown = larger.ViewSize(picture);
            QVERIFY(larger_shown.width() > viewport.width() || larger_shown.height() > viewport.height());
        }
    }
}

// Nearest picks the closest zoom and clamps to the range: 0.7 is nearer 1 than 1/2, 0.3 is nearer
// 1/3 than 1/4, and 0 still gives 1/64.
void TestZoom::nearest_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<Zoom>("zoom");
    QTest::newRow("1") << 1.0 << Zoom();
    QTest::newRow("2.4") << 2.4 << Zoom::In(2);
    QTest::newRow("0.7") << 0.7 << Zoom();
    QTest::newRow("0.3") << 0.3 << Zoom::Out(3);
    QTest::newRow("1000") << 1000.0 << Zoom::In(32);
    QTest::newRow("0.0001") << 0.0001 << Zoom::Out(64);
    QTest::newRow("0") << 0.0 << Zoom::Out(64);
}

void TestZoom::nearest()
{
    QFETCH(double, factor);
    QFETCH(Zoom, zoom);
    QCOMPARE(Zoom::Nearest(factor), zoom);
}

// Percentages carry at most two decimals and drop trailing zeros: 1/3 gives 33.33, and 1/64, which
// is 1.5625, gives 1.56.
void TestZoom::text_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::addColumn<QString>("text");
    QTest::newRow("1:1") << Zoom() << "Zoom 100%";
    QTest::newRow("x4") << Zoom::In(4) << "Zoom 400%";
    QTest::newRow("1/4") << Zoom::Out(4) << "Zoom 25%";
    QTest::newRow("1/3") << Zoom::Out(3) << "Zoom 33.33%";
    QTest::newRow("1/64") << Zoom::Out(64) << "Zoom 1.56%";
}

void TestZoom::text()
{
    QFETCH(Zoom, zoom);
    QFETCH(QString, text);
    QCOMPARE(zoom.Text(), text);
}

// QTEST_APPLESS_MAIN creates no application object around the tests.
QTEST_APPLESS_MAIN(TestZoom)
#include "tst_zoom.moc"
