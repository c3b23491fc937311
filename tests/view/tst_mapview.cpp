// The map view through the real main window: zoom about the pointer, the View menu, painting
// at every zoom, auto-pan, the status line and the magnifier. Commands must receive the same
// image pixels, and write the same journal, at every zoom.

#include "app/Digitu.h"
#include "digitizing/JournalRecord.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowFixture.h"
#include "view/Magnifier.h"
#include "view/MapImage.h"

#include <QCursor>
#include <QMenuBar>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QtTest>

using namespace WindowFixture;

Q_DECLARE_METATYPE(Zoom)

namespace {

constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Red = qRgb(255, 0, 0);

QScrollArea &Box(TDigitizer &window) { return *window.Widgets().ScrollBox1; }
MapImage &Map(TDigitizer &window) { return *window.Widgets().Map; }
QTimer &Ticks(TDigitizer &window) { return *Map(window).findChild<QTimer *>("AutoPanTicks"); }

// Presses on image pixel `pixel` as the user would at the window's zoom: on the middle of its
// square zoomed in, on the view pixel that shows it zoomed out.
void PressOnPixel(TDigitizer &window, QPoint pixel)
{
    const Zoom &zoom = Map(window).CurrentZoom();
    const int half = zoom.ScreenPixelsPerImagePixel() / 2;
    const QPoint position = zoom.ViewPositionOf(pixel) + QPoint(half, half);
    Box(window).ensureVisible(position.x(), position.y(), 4, 4);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(position), QPointF(Map(window).mapToGlobal(position)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(&Map(window), &event);
    }
}

// The pointer at `position` in the scroll box's viewport.
void PointAt(TDigitizer &window, QPoint position)
{
    QCursor::setPos(Box(window).viewport()->mapToGlobal(position));
}

QPoint PixelUnderPointer(TDigitizer &window)
{
    return Map(window).CurrentZoom().PixelAt(Map(window).mapFromGlobal(QCursor::pos()));
}

void CtrlWheel(TDigitizer &window, QPoint viewportPosition, int notches)
{
    PointAt(window, viewportPosition);
    const QPoint position = Map(window).mapFrom(Box(window).viewport(), viewportPosition);
    QWheelEvent event(QPointF(position), QPointF(Map(window).mapToGlobal(position)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Map(window), &event);
}

QByteArray Journal()
{
    return ReadAll("digtemp.$$$");
}

// A 1-bit bitmap, white with one-pixel black lines: a row, a column and a diagonal.
std::string WriteLineDrawing(const QString &name, int size)
{
    QImage image(size, size, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), White});
    image.fill(1);
    for (int i = 0; i < size; ++i) {
        image.setPixel(i, 203, 0);
        image.setPixel(301, i, 0);
        image.setPixel(i, i, 0);
    }
    const QString path = QDir::current().absoluteFilePath(name);
    if (!image.save(path, "BMP"))
        return {};
    return path.toStdString();
}

// A window showing a square line drawing `size` pixels across, its calibration awaiting the
// SW corner: a command that awaits clicks, so that resting at the edge pans.
std::unique_ptr<TDigitizer> AwaitingCorner(ScriptedPrompts &prompts, int size)
{
    auto window = ShowWindow(prompts);
    if (!window)
        return nullptr;
    prompts.OpenAnswers = {WriteLineDrawing("scan.bmp", size)};
    window->Open1Click();
    prompts.CoordinateAnswers = {{false, "", "", false}};
    window->CalibrateClick();
    return window->State().Calibrating ? std::move(window) : nullptr;
}

// The clock auto-pan reads, set by the test; Tick advances it and sends the timer's tick.
class PanningClock {
public:
    explicit PanningClock(TDigitizer &window)
    {
        Map(window).AutoPanClock = [this] { return now_; };
    }
    void Tick(TDigitizer &window, std::int64_t milliseconds)
    {
        now_ += milliseconds;
        QMetaObject::invokeMethod(&Ticks(window), "timeout");
    }

private:
    std::int64_t now_ = 1'000'000;
};

// The pointer put at `position` in the viewport, and the move reaching the map as the window
// system delivers it, without scrolling anything into view.
void RestAt(TDigitizer &window, QPoint position)
{
    PointAt(window, position);
    const QPoint onMap = Map(window).mapFrom(Box(window).viewport(), position);
    QMouseEvent event(QEvent::MouseMove, QPointF(onMap), QPointF(Map(window).mapToGlobal(onMap)), Qt::NoButton,
                      Qt::NoButton, {});
    QApplication::sendEvent(&Map(window), &event);
}

} // namespace

class TestMapView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void journalIsTheSameAtEveryZoom_data();
    void journalIsTheSameAtEveryZoom();
    void zoomAboutThePointerKeepsItsPixel_data();
    void zoomAboutThePointerKeepsItsPixel();
    void pinchZoomsAboutItsCentre();
    void viewMenuAndShortcuts();
    void pixelsAreCrispSquaresZoomedIn();
    void guideDrawnOverThePicture_data();
    void guideDrawnOverThePicture();
    void oneBitLinesAndDrawingStayVisibleZoomedOut();
    void keysPlaceSinglePixelsZoomedOut();
    void autoPanOnlyWhileClicksAreAwaited();
    void autoPanSpeed_data();
    void autoPanSpeed();
    void autoPanOnlyOverTheMapShown();
    void readOutFollowsTheMapUnderAStillPointer();
    void viewPutBackAsItWas_data();
    void viewPutBackAsItWas();
    void statusLineSaysWhatComesNext();
    void magnifierFollowsThePointerAndIsRemembered();
    void statusLineTellsWhatTheDecoderNoted();
};

void TestMapView::init()
{
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/qorn-digitizer/DIGITIZE.INI");
}

void TestMapView::journalIsTheSameAtEveryZoom_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::newRow("1:1") << Zoom();
    QTest::newRow("x4") << Zoom::In(4);
    QTest::newRow("1/4") << Zoom::Out(4);
}

// A calibration and a segment done through the real window at the given zoom: the records
// are those of the same image pixels clicked at 1:1.
void TestMapView::journalIsTheSameAtEveryZoom()
{
    QFETCH(Zoom, zoom);
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
    window->Open1Click();
    Map(*window).SetZoom(zoom, QPoint(0, 0));
    QCOMPARE(Map(*window).CurrentZoom(), zoom);

    prompts.CoordinateAnswers = {{true, "0", "0", false}, {true, "800", "800", false}};
    window->CalibrateClick();
    for (QPoint corner : {QPoint(100, 900), QPoint(900, 100), QPoint(100, 100), QPoint(900, 900)})
        PressOnPixel(*window, corner);
    QVERIFY(window->State().Calibrated);
    QCOMPARE(window->State().SWPixel, (PixelPosition{100, 100})); // upright: 1000 - 900
    QCOMPARE(window->State().NEPixel, (PixelPosition{900, 900}));

    window->Points1Click();
    for (QPoint point : {QPoint(200, 200), QPoint(404, 200), QPoint(404, 596), QPoint(996, 996)})
        PressOnPixel(*window, point);
    window->Undo1Click();
    window->ClosePolygon1Click();

    // Map X = column - 100 and map Y = 900 - row.
    std::vector<JournalRecord> expected;
    for (auto [start, x, y] : {std::tuple{1, 200, 200}, {0, 404, 200}, {0, 404, 596}, {0, 200, 200}})
        expected.push_back({std::uint8_t(start), x, y, double(x - 100), double(900 - y)});
    QByteArray bytes;
    for (const JournalRecord &record : expected) {
        const auto serialised = record.Serialise();
        bytes.append(reinterpret_cast<const char *>(serialised.data()), serialised.size());
    }
    QCOMPARE(Journal(), bytes);
    QVERIFY(prompts.ErrorBoxes.empty());
}

void TestMapView::zoomAboutThePointerKeepsItsPixel_data()
{
    QTest::addColumn<Zoom>("from");
    QTest::addColumn<int>("notches");
    QTest::addColumn<QPoint>("pointer");
    QTest::newRow("1:1 in one") << Zoom() << 1 << QPoint(301, 207);
    QTest::newRow("1:1 in to x32") << Zoom() << 12 << QPoint(155, 98);
    QTest::newRow("x32 out to 1:1") << Zoom::In(32) << -10 << QPoint(200, 150);
    QTest::newRow("x4 out to 1/4") << Zoom::In(4) << -6 << QPoint(250, 100);
    QTest::newRow("1/4 in to x3") << Zoom::Out(4) << 5 << QPoint(120, 90);
    QTest::newRow("1:1 out to 1/4") << Zoom() << -3 << QPoint(40, 30);
    QTest::newRow("x3 in at the top left") << Zoom::In(3) << 1 << QPoint(2, 1);
}

// Ctrl+wheel zooms about the pointer: the image pixel under it stays under it (zoomed out,
// among the pixels its view pixel shows).
void TestMapView::zoomAboutThePointerKeepsItsPixel()
{
    QFETCH(Zoom, from);
    QFETCH(int, notches);
    QFETCH(QPoint, pointer);
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 3000, 2000)};
    window->Open1Click();
    // The pixel as far across the sheet as the pointer is across the view, so that the scroll
    // bars can keep it in place at every zoom where the sheet is larger than the view.
    Map(*window).SetZoom(from, QPoint(0, 0));
    const QSize view = Box(*window).viewport()->size();
    const QPoint pixel(3000 * pointer.x() / view.width(), 2000 * pointer.y() / view.height());
    const QPoint there = from.ViewPositionOf(pixel);
    Box(*window).horizontalScrollBar()->setValue(there.x() - pointer.x());
    Box(*window).verticalScrollBar()->setValue(there.y() - pointer.y());
    PointAt(*window, pointer);
    const QPoint before = PixelUnderPointer(*window);

    CtrlWheel(*window, pointer, notches);
    const Zoom &zoom = Map(*window).CurrentZoom();
    QVERIFY(zoom != from);
    const QPoint after = PixelUnderPointer(*window);
    const int block = zoom.ImagePixelsPerScreenPixel();
    QVERIFY2(QRect(after, QSize(block, block)).contains(before),
             qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4) at %5")
                            .arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y()).arg(zoom.Text())));
    // The read-out and the keys go on from the pixel the user was looking at.
    QCOMPARE(Map(*window).HotSpot(), before);
    QCOMPARE(window->Widgets().ZoomPanel->text(), zoom.Text());
}

void TestMapView::pinchZoomsAboutItsCentre()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 3000, 2000)};
    window->Open1Click();
    const QPoint centre(210, 140);
    PointAt(*window, centre);
    const QPoint before = PixelUnderPointer(*window);
    const auto gesture = [&](Qt::NativeGestureType type, double value) {
        // Each event comes where the fingers are on the map as it is now.
        const QPointF position = Map(*window).mapFrom(Box(*window).viewport(), centre);
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, position,
                                  position, Map(*window).mapToGlobal(position), value, QPointF());
        QApplication::sendEvent(&Map(*window), &event);
    };
    gesture(Qt::BeginNativeGesture, 0);
    for (int i = 0; i < 8; ++i)
        gesture(Qt::ZoomNativeGesture, 0.25); // fingers apart: 1.25^8 = 6
    gesture(Qt::EndNativeGesture, 0);
    QCOMPARE(Map(*window).CurrentZoom(), Zoom::In(6));
    QCOMPARE(PixelUnderPointer(*window), before);
}

void TestMapView::viewMenuAndShortcuts()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    // The View menu stands before Help; the documented menus keep their places.
    QStringList titles;
    for (QAction *menu : window->menuBar()->actions())
        titles.append(menu->text());
    QCOMPARE(titles, (QStringList{"&File", "&Edit", "&Calibrate", "&Digitize", "&View", "Help"}));
    // Nothing to zoom yet.
    QVERIFY(!window->Widgets().ZoomIn1->isEnabled());
    QCOMPARE(window->Widgets().ZoomPanel->text(), QString());

    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 3000, 2000)};
    window->Open1Click();
    QCOMPARE(Map(*window).CurrentZoom(), Zoom()); // a picture opens at 1:1
    QCOMPARE(window->Widgets().ZoomPanel->text(), QStringLiteral("Zoom 100%"));
    PointAt(*window, QPoint(100, 100));

    const auto press = [&](int key) { QTest::keyClick(window.get(), Qt::Key(key), Qt::ControlModifier); };
    press(Qt::Key_Plus);
    QCOMPARE(Map(*window).CurrentZoom(), Zoom::In(2));
    press(Qt::Key_Equal);
    QCOMPARE(Map(*window).CurrentZoom(), Zoom::In(3));
    press(Qt::Key_Minus);
    press(Qt::Key_Minus);
    press(Qt::Key_Minus);
    QCOMPARE(Map(*window).CurrentZoom(), Zoom::Out(2));
    QCOMPARE(window->Widgets().ZoomPanel->text(), QStringLiteral("Zoom 50%"));
    press(Qt::Key_0);
    QCOMPARE(Map(*window).CurrentZoom(), Zoom());
    QCOMPARE(Map(*window).size(), QSize(3000, 2000));

    press(Qt::Key_9);
    const QSize room = Box(*window).maximumViewportSize();
    QCOMPARE(Map(*window).CurrentZoom(), Zoom::ToFit(QSize(3000, 2000), room));
    QVERIFY(Map(*window).width() <= room.width() && Map(*window).height() <= room.height());
    QVERIFY(Map(*window).CurrentZoom().Factor() < 1);
}

void TestMapView::pixelsAreCrispSquaresZoomedIn()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    QImage checks(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checks.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(200, 30, 60 + x));
    checks.save("checks.bmp", "BMP");
    prompts.OpenAnswers = {QDir::current().absoluteFilePath("checks.bmp").toStdString()};
    window->Open1Click();
    Map(*window).SetZoom(Zoom::In(4), QPoint(0, 0));

    const QImage shown = Map(*window).grab(QRect(0, 0, 160, 160)).toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            QCOMPARE(shown.pixel(x, y), checks.pixel(x / 4, y / 4));
}

void TestMapView::guideDrawnOverThePicture_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::newRow("1:1") << Zoom();
    QTest::newRow("in 3") << Zoom::In(3);
    QTest::newRow("out 2") << Zoom::Out(2);
}

// The guide shows in its colour on white paper, black ink and red drawing alike, at the view's
// zoom, and never becomes part of the picture: taken away, the picture shows as it was.
void TestMapView::guideDrawnOverThePicture()
{
    QFETCH(Zoom, zoom);
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    QImage bands(300, 90, QImage::Format_RGB32);
    for (int y = 0; y < bands.height(); ++y)
        for (int x = 0; x < bands.width(); ++x)
            bands.setPixel(x, y, x < 100 ? White : x < 200 ? qRgb(0, 0, 0) : Red);
    QVERIFY(bands.save("bands.bmp", "BMP"));
    prompts.OpenAnswers = {QDir::current().absoluteFilePath("bands.bmp").toStdString()};
    window->Open1Click();
    Map(*window).SetZoom(zoom, QPoint(0, 0));
    Map(*window).SetGuide({{10.5, 45.5}, {150.5, 45.5}, {290.5, 45.5}}, {{150, 45}, {290, 45}});
    QCOMPARE(Map(*window).GuidePath().size(), std::size_t(3));

    const double factor = zoom.Factor();
    const auto shownAt = [&](double x, double y) {
        const QPoint view(int(std::floor(x * factor)), int(std::floor(y * factor)));
        return Map(*window).grab(QRect(view, QSize(1, 1))).toImage().pixel(0, 0) | 0xff000000u;
    };
    for (const double x : {50.5, 130.5, 250.5})
        QCOMPARE(shownAt(x, 45.5), MapImage::GuideColour);
    QCOMPARE(shownAt(150.5, 45.5), MapImage::GuideColour); // a vertex's square
    QCOMPARE(shownAt(50.5, 20.5), White);                  // away from it, the picture
    QCOMPARE(window->Picture().Pixel(50, 45), White);
    QCOMPARE(window->Picture().Pixel(250, 45), Red);
    QCOMPARE(window->Picture().Drawing().TileCount(), std::size_t(0));

    Map(*window).SetGuide({}, {});
    QCOMPARE(shownAt(50.5, 45.5), White);
    QCOMPARE(shownAt(130.5, 45.5), qRgb(0, 0, 0));
    QCOMPARE(shownAt(250.5, 45.5), Red);
}

void TestMapView::oneBitLinesAndDrawingStayVisibleZoomedOut()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    const std::string path = WriteLineDrawing("lines.bmp", 800);
    QVERIFY(!path.empty());
    prompts.OpenAnswers = {path};
    window->Open1Click();
    QVERIFY(prompts.ErrorBoxes.empty());
    QCOMPARE(window->Picture().Scan().Layout(), PixelLayout::Indexed1);

    // A digitized one-pixel line across the sheet, and a calibration marker.
    // Corners off the lines: their markers are filled white.
    prompts.CoordinateAnswers = {{true, "0", "0", false}, {true, "720", "580", false}};
    window->CalibrateClick();
    for (QPoint corner : {QPoint(40, 700), QPoint(760, 120), QPoint(40, 120), QPoint(760, 700)})
        PressOnPixel(*window, corner);
    QVERIFY(window->State().Calibrated);
    window->Points1Click();
    PressOnPixel(*window, QPoint(20, 600));
    PressOnPixel(*window, QPoint(780, 600));

    Map(*window).SetZoom(Zoom::Out(8), QPoint(0, 0));
    const QImage shown = Map(*window).grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(100, 100));
    for (int i = 0; i < 100; ++i) {
        QVERIFY2(shown.pixel(i, 203 / 8) != White, qPrintable(QStringLiteral("row, at %1").arg(i)));
        QVERIFY2(shown.pixel(301 / 8, i) != White, qPrintable(QStringLiteral("column, at %1").arg(i)));
        QVERIFY2(shown.pixel(i, i) != White, qPrintable(QStringLiteral("diagonal, at %1").arg(i)));
    }
    // The digitized line stays solid red, not faded into the paper.
    for (int x = 20 / 8 + 1; x < 780 / 8; ++x)
        QCOMPARE(shown.pixel(x, 600 / 8), Red);
    QCOMPARE(shown.pixel(80, 40), White); // paper stays paper
}

// Zoomed out a view pixel shows several image pixels; the keys still reach each one.
void TestMapView::keysPlaceSinglePixelsZoomedOut()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
    window->Open1Click();
    prompts.CoordinateAnswers = {{true, "0", "0", false}, {true, "800", "800", false}};
    window->CalibrateClick();
    for (QPoint corner : {QPoint(100, 900), QPoint(900, 100), QPoint(100, 100), QPoint(900, 900)})
        PressOnPixel(*window, corner);
    window->Points1Click();

    Map(*window).SetZoom(Zoom::Out(4), QPoint(0, 0));
    QWidget *map = &Map(*window);
    QCursor::setPos(map->mapToGlobal(QPoint(50, 50))); // image pixel (200, 200)
    map->setFocus();
    QTRY_VERIFY(map->hasFocus());
    QTest::keyClick(map, Qt::Key_Right);
    QTest::keyClick(map, Qt::Key_Down);
    QTest::keyClick(map, Qt::Key_Space);
    QTest::keyClick(map, Qt::Key_Right);
    QTest::keyClick(map, Qt::Key_Space);
    const auto record = [](int start, int x, int y) {
        const auto bytes = JournalRecord{std::uint8_t(start), x, y, double(x - 100), double(900 - y)}.Serialise();
        return QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    };
    QCOMPARE(Journal(), record(1, 201, 201) + record(0, 202, 201));
    QCOMPARE(map->mapFromGlobal(QCursor::pos()), QPoint(50, 50));
    QCOMPARE(window->PanelText(StatusPanel::XPos), std::string("  102.0000"));
}

void TestMapView::autoPanOnlyWhileClicksAreAwaited()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    PanningClock clock(*window);
    prompts.OpenAnswers = {WriteLineDrawing("scan.bmp", 3000)};
    window->Open1Click();
    QScrollBar *horizontal = Box(*window).horizontalScrollBar();
    QTRY_VERIFY(Box(*window).verticalScrollBar()->isVisible()); // the viewport's final size
    const QPoint atRightEdge(Box(*window).viewport()->width() - 3, 100);

    RestAt(*window, atRightEdge); // nothing awaits a click: the view stays
    QVERIFY(!Ticks(*window).isActive());
    clock.Tick(*window, 1000);
    QCOMPARE(horizontal->value(), 0);

    prompts.CoordinateAnswers = {{false, "", "", false}};
    window->CalibrateClick();
    QVERIFY(window->State().Calibrating);
    RestAt(*window, atRightEdge);
    QVERIFY(Ticks(*window).isActive());
    clock.Tick(*window, AutoPanRestMilliseconds); // a rest first: passing by does not pan
    QCOMPARE(horizontal->value(), 0);
    clock.Tick(*window, 100);
    QVERIFY(horizontal->value() > 0);
    // The read-out follows the map moving under the resting pointer.
    const int column = Map(*window).mapFromGlobal(QCursor::pos()).x();
    QCOMPARE(window->PanelText(StatusPanel::XPos), std::to_string(column));

    RestAt(*window, QPoint(200, 100)); // away from the edge it stops
    QVERIFY(!Ticks(*window).isActive());
    const int stopped = horizontal->value();
    clock.Tick(*window, 1000);
    QCOMPARE(horizontal->value(), stopped);
}

void TestMapView::autoPanSpeed_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<int>("distance"); // view pixels from that edge; 0 on its outermost pixel
    QTest::addColumn<int>("tick");     // milliseconds between the timer's ticks
    const struct {
        const char *Name;
        Zoom Value;
    } zooms[] = {{"1:1", Zoom()}, {"1/4", Zoom::Out(4)}, {"x4", Zoom::In(4)}};
    for (const auto &zoom : zooms) {
        const struct {
            const char *Edge;
            int Distance;
            int Tick;
        } rests[] = {{"right", 0, 25}, {"right", 8, 40}, {"right", AutoPanBand - 1, 250},
                     {"left", 0, 100}, {"bottom", 10, 25}, {"top", 12, 40}};
        for (const auto &rest : rests)
            QTest::addRow("%s, %s edge, %d from it, ticks of %d ms", zoom.Name, rest.Edge, rest.Distance, rest.Tick)
                << zoom.Value << rest.Edge << rest.Distance << rest.Tick;
    }
}

// The map moves at a speed in view pixels per second, whatever the zoom and however often the
// timer ticks: half the view's extent along the edge's axis, times the pointer's depth into the
// band over its width. On the outermost pixel that is half a view width (or height) a second.
void TestMapView::autoPanSpeed()
{
    QFETCH(Zoom, zoom);
    QFETCH(QString, edge);
    QFETCH(int, distance);
    QFETCH(int, tick);
    ScriptedPrompts prompts;
    auto window = AwaitingCorner(prompts, 4000);
    QVERIFY(window);
    PanningClock clock(*window);
    Map(*window).SetZoom(zoom, QPoint(0, 0));
    QTRY_VERIFY(Box(*window).verticalScrollBar()->isVisible());
    QScrollBar *horizontal = Box(*window).horizontalScrollBar();
    QScrollBar *vertical = Box(*window).verticalScrollBar();
    horizontal->setValue(horizontal->maximum() / 2);
    vertical->setValue(vertical->maximum() / 2);
    const QSize view = Box(*window).viewport()->size();

    const bool across = edge == "left" || edge == "right";
    const int sign = edge == "left" || edge == "top" ? -1 : 1;
    const int along = across ? view.height() / 2 : view.width() / 2;
    const int at = sign < 0 ? distance : (across ? view.width() : view.height()) - 1 - distance;
    const QPoint start(horizontal->value(), vertical->value());
    RestAt(*window, across ? QPoint(at, along) : QPoint(along, at));
    clock.Tick(*window, AutoPanRestMilliseconds);
    QCOMPARE(QPoint(horizontal->value(), vertical->value()), start);

    constexpr int PanningMilliseconds = 500; // within the sheet from its middle at 1/4
    for (int elapsed = 0; elapsed < PanningMilliseconds; elapsed += tick)
        clock.Tick(*window, std::min(tick, PanningMilliseconds - elapsed));
    const QPoint moved = QPoint(horizontal->value(), vertical->value()) - start;
    const int extent = across ? view.width() : view.height();
    const double expected =
        sign * 0.5 * extent * (AutoPanBand - distance) / AutoPanBand * PanningMilliseconds / 1000;
    // Whole view pixels are scrolled, the fraction carried on to the next tick.
    QVERIFY2(std::abs((across ? moved.x() : moved.y()) - expected) < 1,
             qPrintable(QStringLiteral("moved %1, %2 expected").arg(across ? moved.x() : moved.y()).arg(expected)));
    QCOMPARE(across ? moved.y() : moved.x(), 0);
}

// Only over the map shown in the view: not while the pointer moves through the band on its way
// to a scroll bar, not over the scroll bar, not once it has left the view, and not in the band
// beside a picture smaller than the view.
void TestMapView::autoPanOnlyOverTheMapShown()
{
    ScriptedPrompts prompts;
    auto window = AwaitingCorner(prompts, 3000);
    QVERIFY(window);
    PanningClock clock(*window);
    QTRY_VERIFY(Box(*window).verticalScrollBar()->isVisible());
    QScrollBar *horizontal = Box(*window).horizontalScrollBar();
    QScrollBar *vertical = Box(*window).verticalScrollBar();
    const QSize view = Box(*window).viewport()->size();
    const auto scrolled = [&] { return QPoint(horizontal->value(), vertical->value()); };

    // Heading down for the horizontal scroll bar, 4 pixels every 100 ms.
    for (int y = view.height() - AutoPanBand; y < view.height(); y += 4) {
        RestAt(*window, QPoint(300, y));
        clock.Tick(*window, 100);
    }
    QCOMPARE(scrolled(), QPoint());

    // Over the vertical scroll bar, after panning had begun at its side.
    RestAt(*window, QPoint(view.width() - 1, 200));
    clock.Tick(*window, AutoPanRestMilliseconds + 100);
    const QPoint panned = scrolled();
    QVERIFY(panned.x() > 0);
    PointAt(*window, QPoint(view.width() + 5, 200)); // no move event reaches the map there
    clock.Tick(*window, 500);
    QCOMPARE(scrolled(), panned);
    QVERIFY(!Ticks(*window).isActive());

    // Gone from the view altogether, below the window.
    RestAt(*window, QPoint(view.width() - 1, 200));
    clock.Tick(*window, AutoPanRestMilliseconds);
    PointAt(*window, QPoint(view.width() - 1, view.height() + 100));
    clock.Tick(*window, 500);
    QCOMPARE(scrolled(), panned);
    QVERIFY(!Ticks(*window).isActive());

    // A sheet smaller than the view: the band beside it is not the map.
    Map(*window).SetZoom(Zoom::Out(16), QPoint(0, 0));
    QTRY_VERIFY(!horizontal->isVisible());
    QVERIFY(Map(*window).width() < Box(*window).viewport()->width() - AutoPanBand);
    const QSize wider = Box(*window).viewport()->size(); // without the scroll bars
    RestAt(*window, QPoint(wider.width() - 1, 50));
    clock.Tick(*window, AutoPanRestMilliseconds + 500);
    QVERIFY(!Ticks(*window).isActive());
}

// The map moves under a pointer at rest: the X/Y panels follow to the pixel now under it,
// after a scroll and after a zoom that cannot keep the pixel (Fit Sheet), as after a move.
void TestMapView::readOutFollowsTheMapUnderAStillPointer()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 3000, 3000)};
    window->Open1Click();
    const auto readOut = [&] {
        return QPoint(Panel(*window, StatusPanel::XPos).toInt(),
                      window->Picture().Height() - Panel(*window, StatusPanel::YPos).toInt());
    };

    PointAt(*window, QPoint(100, 80)); // the map is not scrolled yet: the same position on it
    MoveOnMap(*window, 100, 80);
    const QPoint before = readOut();
    QCOMPARE(before, PixelUnderPointer(*window));

    Box(*window).verticalScrollBar()->setValue(Box(*window).verticalScrollBar()->value() + 250);
    Box(*window).horizontalScrollBar()->setValue(Box(*window).horizontalScrollBar()->value() + 40);
    QCOMPARE(readOut(), before + QPoint(40, 250));

    window->FitSheet1Click();
    QVERIFY(Map(*window).CurrentZoom() != Zoom());
    QCOMPARE(readOut(), PixelUnderPointer(*window));
    QVERIFY(readOut() != before + QPoint(40, 250));

    // Another picture opened under the pointer (from the keyboard): at 1:1, top left again.
    prompts.OpenAnswers = {WriteBitmap("small.bmp", 700, 500)};
    window->Open1Click();
    QCOMPARE(readOut(), QPoint(100, 80));
}

void TestMapView::viewPutBackAsItWas_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("shown"); // where the view can start, the sheet's ends allowing
    QTest::newRow("1:1") << Zoom() << QPoint(1234, 567) << QPoint(1234, 567);
    QTest::newRow("x3") << Zoom::In(3) << QPoint(2001, 999) << QPoint(2001, 999);
    QTest::newRow("1/4") << Zoom::Out(4) << QPoint(200, 1200) << QPoint(200, 1200);
    QTest::newRow("1/4, an odd pixel") << Zoom::Out(4) << QPoint(201, 1203) << QPoint(200, 1200);
    QTest::newRow("past the sheet's end") << Zoom() << QPoint(2990, 2990) << QPoint(-1, -1);
}

// The zoom and the pixel at the view's top left corner, put back as a recovered session's view.
void TestMapView::viewPutBackAsItWas()
{
    QFETCH(Zoom, zoom);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, shown);
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 3000, 3000)};
    window->Open1Click();

    Map(*window).ShowAt(zoom, topLeft);
    QCOMPARE(Map(*window).CurrentZoom(), zoom);
    if (shown.x() >= 0) {
        QCOMPARE(Map(*window).TopLeftPixel(), shown);
    } else {
        // As far as the sheet goes: its last pixels fill the view's far corner.
        QCOMPARE(Box(*window).horizontalScrollBar()->value(), Box(*window).horizontalScrollBar()->maximum());
        QCOMPARE(Box(*window).verticalScrollBar()->value(), Box(*window).verticalScrollBar()->maximum());
    }
    QCOMPARE(window->Widgets().ZoomPanel->text(), zoom.Text());
}

void TestMapView::statusLineSaysWhatComesNext()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    const auto line = [&] { return window->Widgets().StatusLine->text(); };
    QCOMPARE(line(), QStringLiteral("Open a scanned map with File > Open"));
    PressOnMap(*window, 10, 10);
    QCOMPARE(line(), QStringLiteral("The click did nothing: no map is open. Open one with File > Open"));

    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
    window->Open1Click();
    PressOnMap(*window, 10, 10);
    QCOMPARE(line(), QStringLiteral("The click did nothing: the map is not calibrated. Choose Calibrate > Calibrate"));

    prompts.CoordinateAnswers = {{true, "0", "0", false}, {true, "800", "800", false}};
    window->CalibrateClick();
    QCOMPARE(line(), QStringLiteral("Calibrating: click the SW corner of the calibration rectangle"));
    PressOnMap(*window, 100, 900);
    QCOMPARE(line(), QStringLiteral("Calibrating: click the NE corner of the calibration rectangle"));
    PressOnMap(*window, 900, 100);
    PressOnMap(*window, 100, 100);
    QCOMPARE(line(), QStringLiteral("Calibrating: click the SE corner of the calibration rectangle"));
    PressOnMap(*window, 900, 900);
    QCOMPARE(line(), QStringLiteral("Calibrated. Choose Digitize > New Segment to start digitizing"));
    PressOnMap(*window, 10, 10);
    QCOMPARE(line(), QStringLiteral("The click did nothing: choose Digitize > New Segment to start digitizing"));

    window->Points1Click();
    QCOMPARE(line(), QStringLiteral("Segment 1: click its first point"));
    PressOnMap(*window, 200, 200);
    PressOnMap(*window, 300, 200);
    QCOMPARE(line(), QStringLiteral("Segment 1: 2 points. Click to add, Close Polygon to close it"));
    window->ClosePolygon1Click();
    QCOMPARE(line(), QStringLiteral("Segment 2: click its first point"));
    PressOnMap(*window, 500, 500);
    QCOMPARE(line(), QStringLiteral("Segment 2: 1 point. Click to add, Close Polygon to close it"));
    window->Undo1Click();
    window->Undo1Click(); // the closing record: back inside segment 1
    QCOMPARE(line(), QStringLiteral("Segment 1: 2 points. Click to add, Close Polygon to close it"));
}

void TestMapView::magnifierFollowsThePointerAndIsRemembered()
{
    {
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        QVERIFY(!window->Widgets().Magnifier1->isChecked()); // off until the user wants it
        prompts.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
        window->Open1Click();
        QTest::keyClick(window.get(), Qt::Key_F8);
        QVERIFY(window->Widgets().Magnifier1->isChecked());
        MoveOnMap(*window, 300, 200);
        Magnifier &magnifier = window->MagnifierPanel();
        QVERIFY(magnifier.isVisible());
        QVERIFY(!magnifier.geometry().contains(QPoint(300, 200)));
        QEvent leave(QEvent::Leave); // nothing to magnify off the map
        QApplication::sendEvent(&Map(*window), &leave);
        QVERIFY(!magnifier.isVisible());
        MoveOnMap(*window, 301, 200);
        QVERIFY(magnifier.isVisible());
        auto *factor12 = window->Widgets().MagnifierFactor1->findChild<QAction *>("MagnifierFactor12");
        QVERIFY(factor12);
        factor12->trigger();
        QCOMPARE(magnifier.Factor(), 12);
        // Written as they change, not only at close: a crash keeps them too.
        const QByteArray written = ReadAll(qEnvironmentVariable("XDG_CONFIG_HOME") + "/qorn-digitizer/DIGITIZE.INI");
        QVERIFY2(written.contains("Magnifier=1") && written.contains("MagnifierFactor=12"), written.constData());
        window->close();
    }
    const QByteArray settings = ReadAll(qEnvironmentVariable("XDG_CONFIG_HOME") + "/qorn-digitizer/DIGITIZE.INI");
    QVERIFY2(settings.contains("[View]") && settings.contains("Magnifier=1") && settings.contains("MagnifierFactor=12"),
             settings.constData());
    QVERIFY(settings.contains("[Settings]\r\nDigPenSize=2") || settings.contains("[Settings]\nDigPenSize=2"));

    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    QVERIFY(window->Widgets().Magnifier1->isChecked());
    QCOMPARE(window->MagnifierPanel().Factor(), 12);
    QTest::keyClick(window.get(), Qt::Key_F8);
    QVERIFY(!window->MagnifierPanel().isVisible());
}

// A picture with transparency is shown on white paper, and the status line says so until the
// calibration begins.
void TestMapView::statusLineTellsWhatTheDecoderNoted()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    QImage clear(40, 30, QImage::Format_ARGB32);
    clear.fill(qRgba(0, 0, 0, 0));
    QVERIFY(clear.save("clear.png", "PNG"));
    prompts.OpenAnswers = {QDir::current().absoluteFilePath("clear.png").toStdString()};
    window->Open1Click();
    QVERIFY(prompts.ErrorBoxes.empty());
    QCOMPARE(window->Picture().Pixel(5, 5), White);
    QCOMPARE(window->Widgets().StatusLine->text(),
             QStringLiteral("Transparent parts are shown on white. Calibrate the map: choose Calibrate > Calibrate"));
    prompts.CoordinateAnswers = {{false, "", "", false}};
    window->CalibrateClick();
    QCOMPARE(window->Widgets().StatusLine->text(),
             QStringLiteral("Calibrating: click the SW corner of the calibration rectangle"));

    prompts.OpenAnswers = {WriteBitmap("scan.bmp", 100, 100)};
    window->Open1Click();
    QCOMPARE(window->Widgets().StatusLine->text(), QStringLiteral("Calibrate the map: choose Calibrate > Calibrate"));
}

QTEST_MAIN(TestMapView)
#include "tst_mapview.moc"
