// Follow Lines' presses on synthetic scans whose lines are known: a press near a line lands on
// its centre, a press after the segment's first point journals the preview's vertices exactly
// as clicks there would (records, drawing, removal log), Undo Traced Run takes back that run and
// nothing else, and a press that finds no line, or with Follow Lines off, journals the pixel
// pressed. Also the snap radius at every zoom and the preview brought up a slice at a time.

#include "app/DigitizerContext.h"
#include "app/ShellCommands.h"
#include "calibration/CalibrationProcedure.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/JournalRecord.h"
#include "digitizing/LineFollowing.h"
#include "digitizing/PreviewSlices.h"
#include "digitizing/SnapRadius.h"
#include "support/FileBytes.h"
#include "support/LineScans.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"
#include "support/ShownPixels.h"
#include "support/TestPrinters.h"

#include <QDir>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(Zoom)

namespace {

using namespace LineScans;

constexpr int Radius = 8;

// A document on its own folder, opened on `scan` and calibrated through the real commands, with
// map X = column - 20 and map Y = 280 - row; digitizing, a segment awaited.
class Desk {
public:
    QTemporaryDir Folder;
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};
    LineFollowing Following;

    explicit Desk(const QImage &scan)
    {
        const QString path = Folder.filePath("scan.bmp");
        if (!QDir::setCurrent(Folder.path()) || !scan.save(path, "BMP"))
            qFatal("cannot prepare the desk's folder");
        StartDocument(Ctx);
        Prompts.OpenAnswers = {path.toStdString()};
        Open1Click(Ctx);
        Prompts.CoordinateAnswers = {{true, "0", "0", false}, {true, "360", "260", false}};
        CalibrateClick(Ctx);
        for (const QPoint corner : {QPoint(20, 280), QPoint(380, 20), QPoint(20, 20), QPoint(380, 280)})
            MapMouseDown(Ctx, corner.x(), corner.y());
        if (!State.Calibrated)
            qFatal("the desk's calibration was refused");
        Points1Click(Ctx);
    }

    std::vector<JournalRecord> Journal() const
    {
        const QByteArray bytes = FileBytes::Get(Folder.filePath("digtemp.$$$"));
        std::vector<JournalRecord> records;
        for (qsizetype at = 0; at + 25 <= bytes.size(); at += 25)
            records.push_back(JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(bytes.constData() + at)));
        return records;
    }

    QByteArray RemovalLog() const { return FileBytes::Get(Folder.filePath("digtemp.und")); }

    // A press as the window routes it while Follow Lines is on.
    void Press(QPoint pixel) { Following.Press(Ctx, pixel, Radius); }
};

// Follow Lines on, the segment's first point pressed near the bent line's start, and a run
// journalled by a press near its far end: returns the run's vertices as previewed.
std::vector<QPoint> TraceRun(Desk &desk)
{
    desk.Following.SetOn(true);
    desk.Press({43, 246});
    if (!desk.Following.PointerAt(desk.Ctx, {357, 66}, Radius))
        qFatal("a preview without a budget is complete");
    const std::vector<QPoint> vertices = desk.Following.PreviewVertices();
    desk.Press({357, 66});
    return vertices;
}

} // namespace

class TestLineFollowing : public QObject {
    Q_OBJECT

private slots:
    void pressSnapsToTheLineCentre_data();
    void pressSnapsToTheLineCentre();
    void pressJournalsPixelWithoutLine_data();
    void pressJournalsPixelWithoutLine();
    void pressLandsWhereItJournals();
    void runJournalsThePreviewAsClicks();
    void undoRunTakesBackTheRun();
    void undoRunAfterOneUndo();
    void undoRunLeavesOtherRecords_data();
    void undoRunLeavesOtherRecords();
    void escapeDropsThePreviewUntilThePress();
    void previewDroppedWhenItNoLongerLeadsOn_data();
    void previewDroppedWhenItNoLongerLeadsOn();
    void previewInSlicesIsThePreviewAtOnce();
    void snapRadius_data();
    void snapRadius();
};

void TestLineFollowing::pressSnapsToTheLineCentre_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("offset"); // of the press from the centre, across the line
    for (const double degrees : {0.0, 90.0, 30.0, 135.0})
        for (const double width : {1.0, 3.0, 6.0})
            for (const double offset : {0.0, 2.5, -5.0})
                QTest::addRow("%g degrees, %g wide, %g off", degrees, width, offset) << degrees << width << offset;
}

// The first point of a segment lands within a pixel of the line's centre, near where it was pressed.
void TestLineFollowing::pressSnapsToTheLineCentre()
{
    QFETCH(double, degrees);
    QFETCH(double, width);
    QFETCH(double, offset);
    const QPointF centre(200, 150);
    const double radians = degrees * M_PI / 180;
    const QPointF along(std::cos(radians), std::sin(radians));
    const QPointF across(-along.y(), along.x());
    Desk desk(Scan({QLineF(centre - along * 140, centre + along * 140)}, width));
    desk.Following.SetOn(true);

    const QPointF pressed = centre + along * 20 + across * offset;
    const QPoint pixel(int(std::floor(pressed.x())), int(std::floor(pressed.y())));
    desk.Press(pixel);

    const std::vector<JournalRecord> journal = desk.Journal();
    QCOMPARE(journal.size(), std::size_t(1));
    const QPointF landed = MiddleOfPixel({journal[0].PixelX, journal[0].PixelY});
    const QString where = QString("landed on (%1, %2)").arg(journal[0].PixelX).arg(journal[0].PixelY);
    QVERIFY2(std::abs(QPointF::dotProduct(landed - centre, across)) <= 1.0, qPrintable(where));
    QVERIFY2(QLineF(landed, pressed).length() <= Radius + 1, qPrintable(where));
    QCOMPARE(journal[0].MapX, double(journal[0].PixelX - 20));
    QCOMPARE(journal[0].MapY, double(280 - journal[0].PixelY));
}

void TestLineFollowing::pressJournalsPixelWithoutLine_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QPoint>("pressed");
    QTest::newRow("off, next to the line") << false << QPoint(203, 148);
    QTest::newRow("off, on the line") << false << QPoint(200, 150);
    QTest::newRow("on, far from any line") << true << QPoint(100, 60);
    QTest::newRow("on, just beyond the radius") << true << QPoint(150, 150 - Radius - 3);
}

// Follow Lines off, or no line near: the press journals the pixel pressed, as a click does.
void TestLineFollowing::pressJournalsPixelWithoutLine()
{
    QFETCH(bool, on);
    QFETCH(QPoint, pressed);
    Desk desk(Scan({QLineF(40, 150.5, 360, 150.5)}, 3));
    desk.Following.SetOn(on);
    QCOMPARE(desk.Following.PressLandsAt(desk.Ctx, pressed, Radius), pressed);
    if (on)
        desk.Press(pressed);
    else
        MapMouseDown(desk.Ctx, pressed.x(), pressed.y());
    desk.Following.PointerAt(desk.Ctx, pressed + QPoint(30, 0), Radius);
    desk.Press(pressed + QPoint(30, 0)); // a second press on paper: a point there too, no run
    QCOMPARE(desk.Journal(), (std::vector<JournalRecord>{
                                 {1, pressed.x(), pressed.y(), double(pressed.x() - 20), double(280 - pressed.y())},
                                 {0, pressed.x() + 30, pressed.y(), double(pressed.x() + 10), double(280 - pressed.y())}}));
}

// The read-out shows where a press will put its point: the first point's snap, the end of the
// preview, and the pixel itself for a calibration click.
void TestLineFollowing::pressLandsWhereItJournals()
{
    Desk desk(BentScan());
    desk.Following.SetOn(true);
    const QPoint first(43, 246);
    const QPoint landsFirst = desk.Following.PressLandsAt(desk.Ctx, first, Radius);
    QVERIFY(landsFirst != first);
    desk.Press(first);
    QCOMPARE((QPoint{desk.Journal().back().PixelX, desk.Journal().back().PixelY}), landsFirst);
    QVERIFY(!desk.Following.CanUndoRun(desk.Ctx)); // one point snapped is no traced run

    QVERIFY(desk.Following.PointerAt(desk.Ctx, {205, 238}, Radius));
    const QPoint landsEnd = desk.Following.PressLandsAt(desk.Ctx, {205, 238}, Radius);
    QCOMPARE(landsEnd, desk.Following.PreviewVertices().back());
    desk.Press({205, 238});
    QCOMPARE((QPoint{desk.Journal().back().PixelX, desk.Journal().back().PixelY}), landsEnd);

    // Calibrating: the corner clicked is the pixel pressed, whatever lies near it.
    desk.Prompts.MessageAnswers = {ModalResult::Yes};
    CalibrateClick(desk.Ctx);
    QVERIFY(desk.State.Calibrating);
    QCOMPARE(desk.Following.PressLandsAt(desk.Ctx, {132, 192}, Radius), QPoint(132, 192));
    QVERIFY(!desk.Following.PressFollows(desk.Ctx));
}

// A press on the preview journals its vertices, each exactly as a click on it: the same records,
// the same red drawing, Saved cleared and the menus enabled.
void TestLineFollowing::runJournalsThePreviewAsClicks()
{
    Desk traced(BentScan());
    const std::vector<QPoint> vertices = TraceRun(traced);
    QVERIFY2(vertices.size() >= 4, "the run bends at each corner of the line");
    for (const QPoint vertex : vertices)
        QVERIFY2(DistanceToBends(MiddleOfPixel(vertex)) <= 1.5,
                 qPrintable(QString("vertex (%1, %2) is off the line").arg(vertex.x()).arg(vertex.y())));
    QVERIFY(QLineF(MiddleOfPixel(vertices.back()), QPointF(357.5, 66.5)).length() <= Radius + 1);

    Desk clicked(BentScan());
    const JournalRecord first = traced.Journal().front();
    DigitizingPress(clicked.Ctx, first.PixelX, first.PixelY);
    for (const QPoint vertex : vertices)
        DigitizingPress(clicked.Ctx, vertex.x(), vertex.y());

    QCOMPARE(traced.Journal(), clicked.Journal());
    QCOMPARE(traced.Journal().size(), vertices.size() + 1);
    QVERIFY(ShownPixels(traced.Picture) == ShownPixels(clicked.Picture));
    QVERIFY(!traced.State.Saved);
    QVERIFY(traced.View.MenuEnabled(MenuItem::SaveAs1) && traced.View.MenuEnabled(MenuItem::Edit2));
    QVERIFY(traced.Following.PreviewPath().empty()); // the press used it up
    QVERIFY(traced.Following.CanUndoRun(traced.Ctx));
}

// Undo Traced Run takes back the run's records, one Undo each: yellow drawing and removal log
// as single Undos leave them, the segment's first point kept.
void TestLineFollowing::undoRunTakesBackTheRun()
{
    Desk traced(BentScan());
    const std::vector<QPoint> vertices = TraceRun(traced);
    Desk undone(BentScan());
    TraceRun(undone);

    traced.Following.UndoRun(traced.Ctx);
    for (std::size_t i = 0; i < vertices.size(); ++i)
        Undo1Click(undone.Ctx);

    QCOMPARE(traced.Journal().size(), std::size_t(1));
    QCOMPARE(traced.Journal(), undone.Journal());
    QCOMPARE(traced.RemovalLog(), undone.RemovalLog());
    QCOMPARE(traced.RemovalLog().size(), qsizetype(29 * vertices.size()));
    QVERIFY(ShownPixels(traced.Picture) == ShownPixels(undone.Picture));
    QCOMPARE(traced.Picture.Pixel(vertices.back().x(), vertices.back().y()), qRgb(255, 255, 0));
    QVERIFY(!traced.State.SegmentStart);
    QVERIFY(!traced.Following.CanUndoRun(traced.Ctx));
    traced.Following.UndoRun(traced.Ctx); // once more: nothing left of the run
    QCOMPARE(traced.Journal().size(), std::size_t(1));
}

void TestLineFollowing::undoRunAfterOneUndo()
{
    Desk desk(BentScan());
    const std::vector<QPoint> vertices = TraceRun(desk);
    Undo1Click(desk.Ctx);
    QVERIFY(desk.Following.CanUndoRun(desk.Ctx));
    desk.Following.UndoRun(desk.Ctx);
    QCOMPARE(desk.Journal().size(), std::size_t(1));
    QCOMPARE(desk.RemovalLog().size(), qsizetype(29 * vertices.size()));
}

void TestLineFollowing::undoRunLeavesOtherRecords_data()
{
    QTest::addColumn<QString>("after"); // what follows the run
    QTest::newRow("a click") << "click";
    QTest::newRow("an Undo and a click in the run's last place") << "undo, click";
    QTest::newRow("a closed polygon") << "close";
    QTest::newRow("another picture opened") << "open";
}

// Once the journal's end no longer holds the run, Undo Traced Run is not offered and does nothing.
void TestLineFollowing::undoRunLeavesOtherRecords()
{
    QFETCH(QString, after);
    Desk desk(BentScan());
    const std::vector<QPoint> vertices = TraceRun(desk);
    const JournalRecord firstPoint = desk.Journal().front();
    if (after == "click") {
        DigitizingPress(desk.Ctx, 380, 40);
    } else if (after == "undo, click") {
        Undo1Click(desk.Ctx);
        DigitizingPress(desk.Ctx, vertices.back().x() + 1, vertices.back().y());
    } else if (after == "close") {
        ClosePolygon1Click(desk.Ctx);
    } else {
        desk.Prompts.MessageAnswers = {ModalResult::No}; // not saved
        desk.Prompts.OpenAnswers = {desk.Folder.filePath("scan.bmp").toStdString()};
        Open1Click(desk.Ctx);
        // The same pixels journalled again on the new document cannot bring the old run back.
        desk.Prompts.CoordinateAnswers = {{true, "0", "0", false}, {true, "360", "260", false}};
        CalibrateClick(desk.Ctx);
        for (const QPoint corner : {QPoint(20, 280), QPoint(380, 20), QPoint(20, 20), QPoint(380, 280)})
            MapMouseDown(desk.Ctx, corner.x(), corner.y());
        Points1Click(desk.Ctx);
        DigitizingPress(desk.Ctx, firstPoint.PixelX, firstPoint.PixelY);
        DigitizingPress(desk.Ctx, vertices.front().x(), vertices.front().y());
    }
    const std::vector<JournalRecord> before = desk.Journal();
    const QByteArray logBefore = desk.RemovalLog();
    QVERIFY(!desk.Following.CanUndoRun(desk.Ctx));
    desk.Following.UndoRun(desk.Ctx);
    QCOMPARE(desk.Journal(), before);
    QCOMPARE(desk.RemovalLog(), logBefore);
}

// Escape: no preview from then until the next press, which places the one point it snaps to;
// after it, the pointer previews again.
void TestLineFollowing::escapeDropsThePreviewUntilThePress()
{
    Desk desk(BentScan());
    desk.Following.SetOn(true);
    desk.Press({43, 246});
    QVERIFY(desk.Following.PointerAt(desk.Ctx, {205, 238}, Radius));
    QVERIFY(!desk.Following.PreviewPath().empty());
    desk.Following.DropPreview();
    QVERIFY(desk.Following.PreviewPath().empty());
    desk.Following.PointerAt(desk.Ctx, {206, 238}, Radius);
    QVERIFY(desk.Following.PreviewPath().empty());
    const QPoint lands = desk.Following.PressLandsAt(desk.Ctx, {206, 238}, Radius);
    desk.Press({206, 238});
    QCOMPARE(desk.Journal().size(), std::size_t(2));
    QCOMPARE((QPoint{desk.Journal().back().PixelX, desk.Journal().back().PixelY}), lands);
    QVERIFY(DistanceToBends(MiddleOfPixel(lands)) <= 1.0);
    QVERIFY(!desk.Following.CanUndoRun(desk.Ctx));
    desk.Following.UndoRun(desk.Ctx);
    QCOMPARE(desk.Journal().size(), std::size_t(2));

    desk.Following.PointerAt(desk.Ctx, {300, 112}, Radius);
    QVERIFY(!desk.Following.PreviewVertices().empty());
}

void TestLineFollowing::previewDroppedWhenItNoLongerLeadsOn_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("kept");
    QTest::newRow("nothing") << "nothing" << true;
    QTest::newRow("Follow Lines off") << "off" << false;
    QTest::newRow("New Segment") << "new segment" << false;
    QTest::newRow("Close Polygon") << "close" << false;
    QTest::newRow("Undo") << "undo" << false;
    QTest::newRow("Calibrate") << "calibrate" << false;
    QTest::newRow("Open") << "open" << false;
}

// After a command the preview stays only while it still leads from the segment's last point.
void TestLineFollowing::previewDroppedWhenItNoLongerLeadsOn()
{
    QFETCH(QString, command);
    QFETCH(bool, kept);
    Desk desk(BentScan());
    TraceRun(desk);
    QVERIFY(desk.Following.PointerAt(desk.Ctx, {320, 98}, Radius));
    QVERIFY(!desk.Following.PreviewPath().empty());
    if (command == "off") {
        desk.Following.SetOn(false);
    } else if (command == "new segment") {
        Points1Click(desk.Ctx);
    } else if (command == "close") {
        ClosePolygon1Click(desk.Ctx);
    } else if (command == "undo") {
        Undo1Click(desk.Ctx);
    } else if (command == "calibrate") {
        desk.Prompts.MessageAnswers = {ModalResult::Yes};
        CalibrateClick(desk.Ctx);
    } else if (command == "open") {
        desk.Prompts.MessageAnswers = {ModalResult::No};
        desk.Prompts.OpenAnswers = {desk.Folder.filePath("scan.bmp").toStdString()};
        Open1Click(desk.Ctx);
    }
    desk.Following.DropStalePreview(desk.Ctx);
    QCOMPARE(!desk.Following.PreviewPath().empty(), kept);
    QCOMPARE(!desk.Following.PreviewVertices().empty(), kept);
}

// However small the budgets, the preview reached is the one a single call reaches.
void TestLineFollowing::previewInSlicesIsThePreviewAtOnce()
{
    Desk whole(BentScan());
    whole.Following.SetOn(true);
    whole.Press({43, 246});
    QVERIFY(whole.Following.PointerAt(whole.Ctx, {357, 66}, Radius));

    Desk steps(BentScan());
    steps.Following.SetOn(true);
    steps.Press({43, 246});
    int calls = 1;
    for (bool complete = steps.Following.PointerAt(steps.Ctx, {357, 66}, Radius, 5); !complete; ++calls)
        complete = steps.Following.Continue(5);
    QVERIFY2(calls > 10, "the budget was small enough to need many calls");
    QCOMPARE(steps.Following.PreviewVertices(), whole.Following.PreviewVertices());
    QCOMPARE(steps.Following.PreviewPath(), whole.Following.PreviewPath());

    Desk sliced(BentScan());
    sliced.Following.SetOn(true);
    sliced.Press({43, 246});
    PreviewSlices slices(sliced.Following);
    for (bool complete = slices.PointerAt(sliced.Ctx, {357, 66}, Radius); !complete;)
        complete = slices.Slice();
    QVERIFY(!slices.Pending());
    QCOMPARE(sliced.Following.PreviewVertices(), whole.Following.PreviewVertices());
}

void TestLineFollowing::snapRadius_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::addColumn<int>("radius");
    QTest::newRow("1:1") << Zoom() << 8;
    QTest::newRow("out 2") << Zoom::Out(2) << 16;
    QTest::newRow("out 4") << Zoom::Out(4) << 32;
    QTest::newRow("out 8") << Zoom::Out(8) << 64;
    QTest::newRow("out 16, capped") << Zoom::Out(16) << 64;
    QTest::newRow("out 64, capped") << Zoom::Out(64) << 64;
    QTest::newRow("in 2") << Zoom::In(2) << 4;
    QTest::newRow("in 3") << Zoom::In(3) << 3;
    QTest::newRow("in 4, at least 3") << Zoom::In(4) << 3;
    QTest::newRow("in 32, at least 3") << Zoom::In(32) << 3;
}

void TestLineFollowing::snapRadius()
{
    QFETCH(Zoom, zoom);
    QFETCH(int, radius);
    QCOMPARE(SnapRadius(zoom), radius);
}

QTEST_MAIN(TestLineFollowing)
#include "tst_linefollowing.moc"
