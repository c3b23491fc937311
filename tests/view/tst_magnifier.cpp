// The magnifier over the map: the exact screen pixels it shows around the hot spot at every
// factor, the picture's edge, drawing shown after a refresh, and the corner it keeps to so
// that it never covers the pointer nor takes the map's clicks and keys.

#include "view/Magnifier.h"
#include "view/MapPicture.h"

#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>
#include <stdexcept>

Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

constexpr QSize PictureSize(40, 30);

// Every pixel its own colour, none black, white or grey, so a square shifted by one pixel,
// a lost outline or background in place of the picture shows as a wrong colour.
QRgb PatternAt(int x, int y)
{
    return qRgb(40 + x * 5, 30 + y * 7, 90);
}

// The map as the main window holds it: a picture inside a scroll area's viewport.
struct MapFixture {
    QTemporaryDir folder;
    MapPicture picture;
    QScrollArea scrollBox;
    QWidget *map = new QWidget;
    Magnifier *magnifier = nullptr;

    bool Create(QSize viewSize = QSize(500, 400))
    {
        QImage scan(PictureSize, QImage::Format_RGB32);
        for (int y = 0; y < scan.height(); ++y)
            for (int x = 0; x < scan.width(); ++x)
                scan.setPixel(x, y, PatternAt(x, y));
        const QString path = folder.filePath("pattern.bmp");
        if (!folder.isValid() || !scan.save(path, "BMP"))
            return false;
        picture.Load(path.toStdString());
        // Created before the map is put in, so the panel must raise itself above it.
        magnifier = new Magnifier(scrollBox.viewport());
        map->setFixedSize(1000, 1000);
        scrollBox.setWidget(map);
        scrollBox.resize(viewSize);
        scrollBox.show();
        magnifier->SetPicture(&picture);
        return QTest::qWaitForWindowExposed(&scrollBox);
    }
    QSize ViewSize() const { return scrollBox.viewport()->size(); }
};

// The colour expected at screen pixel `screen` of the panel: the frame, the two rings around
// the centre square, else the enlarged pixel, or the background beyond the picture.
QRgb ExpectedAt(QPoint screen, int factor, int across, QPoint hotSpot, QRgb background)
{
    const int side = across * factor + 2 * Magnifier::FrameWidth;
    const int edge = std::min({screen.x(), screen.y(), side - 1 - screen.x(), side - 1 - screen.y()});
    if (edge == 0)
        return qRgb(0, 0, 0);
    if (edge == 1)
        return qRgb(255, 255, 255);
    const int centreStart = Magnifier::FrameWidth + across / 2 * factor;
    const auto beyond = [&](int value) {
        return std::max(centreStart - value, value - (centreStart + factor - 1));
    };
    const int ring = std::max(beyond(screen.x()), beyond(screen.y()));
    if (ring == 1)
        return qRgb(255, 255, 255);
    if (ring == 2)
        return qRgb(0, 0, 0);
    const QPoint cell((screen.x() - Magnifier::FrameWidth) / factor, (screen.y() - Magnifier::FrameWidth) / factor);
    const QPoint pixel = hotSpot + cell - QPoint(across / 2, across / 2);
    if (!QRect(QPoint(), PictureSize).contains(pixel))
        return background;
    return PatternAt(pixel.x(), pixel.y());
}

// As ExpectedAt, with the rings around the square of `marked` (a pixel other than the hot spot)
// over everything but the frame.
QRgb ExpectedMarkedAt(QPoint screen, int factor, int across, QPoint hotSpot, QRgb background,
                      std::optional<QPoint> marked)
{
    const QRgb plain = ExpectedAt(screen, factor, across, hotSpot, background);
    const int side = across * factor + 2 * Magnifier::FrameWidth;
    const int edge = std::min({screen.x(), screen.y(), side - 1 - screen.x(), side - 1 - screen.y()});
    if (!marked || *marked == hotSpot || edge <= 1)
        return plain;
    const QPoint start = QPoint(Magnifier::FrameWidth, Magnifier::FrameWidth)
                         + (*marked - hotSpot + QPoint(across / 2, across / 2)) * factor;
    const auto beyond = [&](int value, int from) { return std::max(from - value, value - (from + factor - 1)); };
    const int ring = std::max(beyond(screen.x(), start.x()), beyond(screen.y(), start.y()));
    if (ring == 1)
        return Magnifier::MarkColour;
    if (ring == 2)
        return qRgb(0, 0, 0);
    return plain;
}

// The first screen pixel that differs from ExpectedMarkedAt, or nothing.
QString FirstDifference(const QImage &shown, int factor, int across, QPoint hotSpot, QRgb background,
                        std::optional<QPoint> marked = std::nullopt)
{
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb expected = ExpectedMarkedAt(QPoint(x, y), factor, across, hotSpot, background, marked);
            const QRgb actual = shown.pixel(x, y) | 0xff000000u;
            if (actual != expected)
                return QString("at (%1, %2): %3, expected %4")
                    .arg(x).arg(y).arg(actual, 8, 16, QChar('0')).arg(expected, 8, 16, QChar('0'));
        }
    }
    return {};
}

QImage Shown(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestMagnifier : public QObject {
    Q_OBJECT

private slots:
    void showsEnlargedPixels_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("across"); // the odd number nearest to 170 / factor
        QTest::addColumn<QPoint>("hotSpot");
        const QPoint inside(20, 15);
        for (const auto &[factor, across] : {std::pair{4, 43}, {6, 29}, {8, 21}, {12, 15}, {16, 11}})
            QTest::addRow("factor %d inside", factor) << factor << across << inside;
        QTest::newRow("top-left pixel") << 8 << 21 << QPoint(0, 0);
        QTest::newRow("bottom-right pixel") << 12 << 15 << QPoint(39, 29);
        QTest::newRow("right edge") << 4 << 43 << QPoint(39, 3);
        QTest::newRow("beyond the picture") << 16 << 11 << QPoint(-3, 31);
    }
    void showsEnlargedPixels()
    {
        QFETCH(int, factor);
        QFETCH(int, across);
        QFETCH(QPoint, hotSpot);
        MapFixture fixture;
        QVERIFY(fixture.Create());
        Magnifier &magnifier = *fixture.magnifier;
        // Shown at the default first, then changed: the new factor alone must decide the squares.
        magnifier.ShowAround(hotSpot, QPoint(100, 300));
        magnifier.SetFactor(factor);
        QCOMPARE(magnifier.Factor(), factor);
        const QImage shown = Shown(magnifier);
        QCOMPARE(shown.size(), QSize(across * factor + 4, across * factor + 4));

        // The points the eye checks first, then every pixel.
        const int centre = Magnifier::FrameWidth + across / 2 * factor;
        const QRgb background = magnifier.palette().color(QPalette::Window).rgb();
        const auto colourOf = [&](QPoint pixel) {
            return QRect(QPoint(), PictureSize).contains(pixel) ? PatternAt(pixel.x(), pixel.y()) : background;
        };
        QCOMPARE(shown.pixel(centre, centre), colourOf(hotSpot));
        QCOMPARE(shown.pixel(centre + factor - 1, centre + factor - 1), colourOf(hotSpot));
        QCOMPARE(shown.pixel(centre + factor + factor / 2, centre + factor / 2), colourOf(hotSpot + QPoint(1, 0)));
        QCOMPARE(shown.pixel(centre - 1, centre), qRgb(255, 255, 255));
        QCOMPARE(shown.pixel(centre - 2, centre), qRgb(0, 0, 0));
        const QString difference = FirstDifference(shown, factor, across, hotSpot, background);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Where a press would put its point, ringed in cyan beside the hot spot's rings; nothing
    // more for the hot spot itself, for no pixel, or for one beyond the pixels shown.
    void marksWhereAPressLands_data()
    {
        QTest::addColumn<int>("factor");
        QTest::addColumn<std::optional<QPoint>>("marked");
        QTest::addColumn<bool>("cyanShown");
        const QPoint hotSpot(20, 15);
        QTest::newRow("two pixels right, one up") << 8 << std::optional<QPoint>(hotSpot + QPoint(2, -1)) << true;
        QTest::newRow("next to the hot spot") << 12 << std::optional<QPoint>(hotSpot + QPoint(-1, 0)) << true;
        QTest::newRow("at the panel's edge") << 8 << std::optional<QPoint>(hotSpot + QPoint(10, 10)) << true;
        QTest::newRow("just beyond the panel: its ring on the edge")
            << 8 << std::optional<QPoint>(hotSpot + QPoint(11, 0)) << true;
        QTest::newRow("beyond the panel") << 8 << std::optional<QPoint>(hotSpot + QPoint(12, -3)) << false;
        QTest::newRow("the hot spot itself") << 8 << std::optional<QPoint>(hotSpot) << false;
        QTest::newRow("none") << 16 << std::optional<QPoint>() << false;
    }
    void marksWhereAPressLands()
    {
        QFETCH(int, factor);
        QFETCH(std::optional<QPoint>, marked);
        QFETCH(bool, cyanShown);
        MapFixture fixture;
        QVERIFY(fixture.Create());
        Magnifier &magnifier = *fixture.magnifier;
        const QPoint hotSpot(20, 15);
        magnifier.SetFactor(factor);
        magnifier.MarkPixel(QPoint(0, 0)); // replaced by the next mark
        magnifier.MarkPixel(marked);
        magnifier.ShowAround(hotSpot, QPoint(100, 300));
        QCOMPARE(magnifier.MarkedPixel(), marked);
        const QImage shown = Shown(magnifier);
        const QRgb background = magnifier.palette().color(QPalette::Window).rgb();
        const QString difference = FirstDifference(shown, factor, Magnifier::PixelsAcross(factor), hotSpot, background, marked);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        bool cyan = false;
        for (int y = 0; y < shown.height() && !cyan; ++y)
            for (int x = 0; x < shown.width() && !cyan; ++x)
                cyan = (shown.pixel(x, y) | 0xff000000u) == Magnifier::MarkColour;
        QCOMPARE(cyan, cyanShown);
    }

    void showsDrawingAfterRefresh()
    {
        MapFixture fixture;
        QVERIFY(fixture.Create());
        Magnifier &magnifier = *fixture.magnifier;
        const QPoint hotSpot(20, 15);
        magnifier.ShowAround(hotSpot, QPoint(100, 300));
        // A one-pixel pen leaves out the line's end: this draws the hot spot alone.
        fixture.picture.Canvas().SetPenColor(qRgb(255, 0, 0));
        fixture.picture.Canvas().MoveTo(hotSpot.x(), hotSpot.y());
        fixture.picture.Canvas().LineTo(hotSpot.x() + 1, hotSpot.y());
        magnifier.Refresh();
        const QImage shown = Shown(magnifier);
        const int centre = Magnifier::FrameWidth + 10 * 8 + 4;
        QCOMPARE(shown.pixel(centre, centre), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(centre + 8, centre), PatternAt(hotSpot.x() + 1, hotSpot.y()));
    }

    void noPictureShowsBackground_data()
    {
        QTest::addColumn<bool>("emptyPicture");
        QTest::newRow("no picture") << false;
        QTest::newRow("empty picture") << true; // nothing loaded yet: the Map control is 84 x 84
    }
    void noPictureShowsBackground()
    {
        QFETCH(bool, emptyPicture);
        MapFixture fixture;
        QVERIFY(fixture.Create());
        Magnifier &magnifier = *fixture.magnifier;
        const MapPicture empty;
        magnifier.SetPicture(emptyPicture ? &empty : nullptr);
        magnifier.ShowAround(QPoint(5, 5), QPoint(100, 300));
        const QImage shown = Shown(magnifier);
        const QRgb background = magnifier.palette().color(QPalette::Window).rgb();
        QCOMPARE(shown.pixel(20, 20), background);
        QCOMPARE(shown.pixel(shown.width() / 2, shown.height() / 2), background);
        QCOMPARE(shown.pixel(shown.width() - 20, shown.height() - 20), background);
    }

    void refusesFactorsNotOffered()
    {
        MapFixture fixture;
        QVERIFY(fixture.Create());
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fixture.magnifier->SetFactor(5));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fixture.magnifier->SetFactor(0));
        QCOMPARE(fixture.magnifier->Factor(), 8);
    }

    // The pointer walks through the viewport; after each step the panel is in the expected
    // corner, inside the viewport, clear of the pointer.
    void keepsAwayFromThePointer()
    {
        MapFixture fixture;
        QVERIFY(fixture.Create());
        Magnifier &magnifier = *fixture.magnifier;
        const QSize view = fixture.ViewSize();
        const QPoint middle(view.width() / 2, view.height() / 2);
        const QPoint topRight(view.width() - 10, 10);
        const QPoint bottomLeft(10, view.height() - 10);
        const QPoint topLeft(10, 10);
        const struct {
            QPoint Pointer;
            Qt::Corner Corner;
        } walk[] = {
            {middle, Qt::TopRightCorner},         // where it starts
            {topRight, Qt::BottomLeftCorner},     // the farthest corner
            {middle, Qt::BottomLeftCorner},       // no jumping back once the pointer leaves
            {topRight, Qt::BottomLeftCorner},
            {bottomLeft, Qt::TopRightCorner},
            {topLeft, Qt::TopRightCorner},        // not near the panel: it stays
            {QPoint(view.width() - 100, 100), Qt::BottomLeftCorner}, // under the panel itself
        };
        for (const auto &step : walk) {
            magnifier.ShowAround(QPoint(20, 15), step.Pointer);
            QVERIFY(magnifier.isVisible());
            QCOMPARE(magnifier.DockedCorner(), step.Corner);
            const QRect place = magnifier.geometry();
            QVERIFY(QRect(QPoint(), view).contains(place));
            QVERIFY(!place.contains(step.Pointer));
            const bool left = step.Corner == Qt::TopLeftCorner || step.Corner == Qt::BottomLeftCorner;
            const bool top = step.Corner == Qt::TopLeftCorner || step.Corner == Qt::TopRightCorner;
            QCOMPARE(place.center().x() < middle.x(), left);
            QCOMPARE(place.center().y() < middle.y(), top);
            // Docked: close against the corner's two edges.
            QVERIFY((left ? place.left() : view.width() - 1 - place.right()) < 10);
            QVERIFY((top ? place.top() : view.height() - 1 - place.bottom()) < 10);
        }
    }

    void followsItsCornerWhenTheViewResizes()
    {
        MapFixture fixture;
        QVERIFY(fixture.Create());
        Magnifier &magnifier = *fixture.magnifier;
        magnifier.ShowAround(QPoint(20, 15), QPoint(100, 300));
        const int gap = fixture.ViewSize().width() - magnifier.geometry().right();
        fixture.scrollBox.resize(700, 450);
        QTRY_COMPARE(fixture.ViewSize().width() - magnifier.geometry().right(), gap);
        QCOMPARE(magnifier.DockedCorner(), Qt::TopRightCorner);
    }

    // A view too small to keep the panel clear of the pointer: the panel gives way, and comes
    // back once there is room.
    void hidesInAViewTooSmall()
    {
        MapFixture fixture;
        QVERIFY(fixture.Create(QSize(150, 150)));
        Magnifier &magnifier = *fixture.magnifier;
        magnifier.ShowAround(QPoint(20, 15), QPoint(60, 60));
        QVERIFY(!magnifier.isVisible());
        fixture.scrollBox.resize(500, 400);
        QTRY_VERIFY(fixture.ViewSize().width() > 400);
        magnifier.ShowAround(QPoint(20, 15), QPoint(60, 60));
        QVERIFY(magnifier.isVisible());
        QVERIFY(!magnifier.geometry().contains(QPoint(60, 60)));
    }

    // The panel is painted over the map, yet clicks, the wheel and keys go to the map.
    void liesOverTheMapWithoutTakingItsInput()
    {
        MapFixture fixture;
        QVERIFY(fixture.Create());
        Magnifier &magnifier = *fixture.magnifier;
        magnifier.ShowAround(QPoint(20, 15), QPoint(100, 300));
        QWidget *viewport = fixture.scrollBox.viewport();
        const QRect place = magnifier.geometry();
        const QImage view = Shown(*viewport);
        QCOMPARE(view.copy(place), Shown(magnifier));
        QCOMPARE(viewport->childAt(place.center()), fixture.map);
        QCOMPARE(magnifier.focusPolicy(), Qt::NoFocus);
    }
};

QTEST_MAIN(TestMagnifier)
#include "tst_magnifier.moc"
