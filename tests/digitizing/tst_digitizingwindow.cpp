// Digitizing through the real main window: presses with any button, double clicks, Close
// Polygon, New Segment and Undo, re-calibration with points kept. Checks the journal's bytes,
// the flags, the menus and the pixels drawn.

#include "app/Digitu.h"
#include "digitizing/JournalRecord.h"
#include "support/ScriptedPrompts.h"
#include "support/TestPrinters.h"
#include "support/WindowFixture.h"

#include <QCursor>
#include <QFile>
#include <QtTest>

using namespace WindowFixture;

namespace {

constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb Yellow = qRgb(255, 255, 0);
constexpr QRgb White = qRgb(255, 255, 255);

std::vector<JournalRecord> JournalOnDisk()
{
    QFile file("digtemp.$$$");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<JournalRecord> records;
    for (qsizetype at = 0; at + 25 <= bytes.size(); at += 25)
        records.push_back(JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(bytes.constData() + at)));
    return records;
}

// With the square calibration below, map X = column - 100 and map Y = 900 - row.
JournalRecord Point(bool start, int x, int y)
{
    return {std::uint8_t(start ? 1 : 0), x, y, double(x - 100), double(900 - y)};
}

} // namespace

class TestDigitizingWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pressesBeforeNewSegmentAreIgnored();
    void segmentsAndPolygon();
    void closePolygonAfterOnePoint();
    void newSegmentMidSegmentThenUndo();
    void undoClosingRecordAndFirstPoint();
    void undoThroughTheShortcut();
    void keyboardPlacementMakesTheRecordsOfClicks();
    void recalibrationKeepsPointsAndUndoReachesBack();
    void openDeclinedAndCancelledKeepsEverything();
    void journalThatCannotBeCreatedAtStartUp();

private:
    void Calibrate();

    ScriptedPrompts prompts_;
    std::unique_ptr<TDigitizer> window_;
};

void TestDigitizingWindow::init()
{
    prompts_ = ScriptedPrompts();
    window_ = ShowWindow(prompts_);
    QVERIFY(window_);
    prompts_.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
    window_->Open1Click();
    Calibrate();
    QVERIFY(window_->State().Calibrated);
    prompts_.Log.clear();
}

void TestDigitizingWindow::cleanup()
{
    window_.reset();
}

void TestDigitizingWindow::Calibrate()
{
    prompts_.CoordinateAnswers = {{true, "0", "0", false}, {true, "800", "800", false}};
    window_->CalibrateClick();
    PressOnMap(*window_, 100, 900);
    PressOnMap(*window_, 900, 100);
    PressOnMap(*window_, 100, 100);
    PressOnMap(*window_, 900, 900);
}

void TestDigitizingWindow::pressesBeforeNewSegmentAreIgnored()
{
    PressOnMap(*window_, 400, 400);
    QVERIFY(JournalOnDisk().empty());
    QCOMPARE(window_->Picture().Pixel(399, 400), White);
    QVERIFY(window_->State().Saved);
    QVERIFY(!window_->MenuEnabled(MenuItem::Edit2));
    window_->ClosePolygon1Click();
    QCOMPARE(prompts_.Log, (std::vector<std::string>{"Error: Not digitizing"}));
}

void TestDigitizingWindow::segmentsAndPolygon()
{
    window_->Points1Click();
    window_->Points1Click(); // twice in a row: still one start record
    QVERIFY(window_->State().Digitizing);
    PressOnMap(*window_, 200, 800);
    QVERIFY(!window_->State().Saved);
    QVERIFY(!window_->State().SegmentStart);
    QVERIFY(window_->MenuEnabled(MenuItem::Edit2) && window_->MenuEnabled(MenuItem::SaveAs1));
    QVERIFY(!window_->MenuEnabled(MenuItem::Save1));

    PressOnMap(*window_, 300, 800, Qt::RightButton);
    PressOnMap(*window_, 300, 700, Qt::MiddleButton);
    DoubleClickOnMap(*window_, 250, 650);
    window_->ClosePolygon1Click();
    window_->ClosePolygon1Click(); // nothing to close the second time
    QVERIFY(window_->State().SegmentStart);
    PressOnMap(*window_, 600, 600);

    const std::vector<JournalRecord> expected = {
        Point(true, 200, 800), Point(false, 300, 800), Point(false, 300, 700), Point(false, 250, 650),
        Point(false, 250, 650), Point(false, 200, 800), Point(true, 600, 600)};
    QCOMPARE(JournalOnDisk(), expected);
    QCOMPARE(QFileInfo("digtemp.$$$").size(), qint64(25 * expected.size()));
    QVERIFY(prompts_.Log.empty());

    // Start marker with the default width 2 around columns 197-201 and rows 798-802; red
    // lines between the points.
    const MapPicture &picture = window_->Picture();
    QCOMPARE(picture.Pixel(197, 800), Red);
    QCOMPARE(picture.Pixel(201, 798), Red);
    QCOMPARE(picture.Pixel(199, 802), Red);
    QCOMPARE(picture.Pixel(250, 800), Red);
    QCOMPARE(picture.Pixel(300, 750), Red);
    QCOMPARE(picture.Pixel(225, 725), Red); // the closing line back to the first point
    QCOMPARE(picture.Pixel(450, 700), White);
}

void TestDigitizingWindow::closePolygonAfterOnePoint()
{
    window_->Points1Click();
    PressOnMap(*window_, 500, 500);
    window_->ClosePolygon1Click();
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 500, 500), Point(false, 500, 500)}));
}

void TestDigitizingWindow::newSegmentMidSegmentThenUndo()
{
    window_->Points1Click();
    PressOnMap(*window_, 200, 200);
    PressOnMap(*window_, 400, 200);
    window_->Points1Click();
    QVERIFY(window_->State().SegmentStart);
    window_->Undo1Click();
    QVERIFY(!window_->State().SegmentStart);
    QCOMPARE(window_->Picture().Pixel(300, 200), Yellow);
    PressOnMap(*window_, 200, 400); // continues the first segment from its first point
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 200, 200), Point(false, 200, 400)}));
    QCOMPARE(window_->Picture().Pixel(200, 300), Red);
}

void TestDigitizingWindow::undoClosingRecordAndFirstPoint()
{
    window_->Points1Click();
    PressOnMap(*window_, 200, 200);
    PressOnMap(*window_, 400, 400);
    window_->ClosePolygon1Click();
    QCOMPARE(JournalOnDisk().size(), std::size_t(3));

    window_->Undo1Click(); // the closing record: the polygon is open again
    QCOMPARE(JournalOnDisk().size(), std::size_t(2));
    QVERIFY(!window_->State().SegmentStart);
    QCOMPARE(window_->Picture().Pixel(300, 300), Yellow);
    // And the Map control shows it so.
    QWidget *map = Reveal(*window_, 300, 300);
    QCOMPARE(map->grab(QRect(300, 300, 1, 1)).toImage().pixel(0, 0), Yellow);
    window_->ClosePolygon1Click();
    QCOMPARE(JournalOnDisk().back(), Point(false, 200, 200));
    QCOMPARE(window_->Picture().Pixel(300, 300), Red);

    window_->Undo1Click();
    window_->Undo1Click();
    window_->Undo1Click(); // the first point: its marker turns yellow
    QVERIFY(JournalOnDisk().empty());
    QVERIFY(window_->State().SegmentStart);
    QVERIFY(!window_->State().Saved);
    QCOMPARE(window_->Picture().Pixel(197, 200), Yellow);
    // Undoing everything leaves the Edit menu and Save As available.
    QVERIFY(window_->MenuEnabled(MenuItem::Edit2) && window_->MenuEnabled(MenuItem::SaveAs1));
    window_->Undo1Click(); // empty journal: nothing changes
    QVERIFY(JournalOnDisk().empty());
    QCOMPARE(window_->Picture().Canvas().PenColor(), Red);
}

void TestDigitizingWindow::undoThroughTheShortcut()
{
    window_->Points1Click();
    PressOnMap(*window_, 200, 200);
    PressOnMap(*window_, 300, 300);
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 200, 200)}));

    // After another Open the Edit menu is disabled: Ctrl+Z must not reach the journal.
    prompts_.MessageAnswers = {ModalResult::No};
    prompts_.OpenAnswers = {WriteBitmap("second.bmp", 1000, 1000)};
    window_->Open1Click();
    Calibrate();
    window_->Points1Click();
    window_->State().JournalFile.AppendPoint(Point(true, 10, 10));
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(JournalOnDisk().size(), std::size_t(1));
}

// With the pointer over the map, the arrows move it by a pixel (Shift: ten) and Space presses
// there: the same records, read-out and drawing as clicks on those pixels.
void TestDigitizingWindow::keyboardPlacementMakesTheRecordsOfClicks()
{
    window_->Points1Click();
    QWidget *map = Reveal(*window_, 200, 200);
    QCursor::setPos(map->mapToGlobal(QPoint(200, 200)));
    map->setFocus();
    QTRY_VERIFY(map->hasFocus());

    QTest::keyClick(map, Qt::Key_Space);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(map, Qt::Key_Right);
    QCOMPARE(Panel(*window_, StatusPanel::XPos), QStringLiteral("  103.0000")); // map X = column - 100
    QTest::keyClick(map, Qt::Key_Space);
    QTest::keyClick(map, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(map, Qt::Key_Space);
    QTest::keyClick(map, Qt::Key_Up);
    QTest::keyClick(map, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(map, Qt::Key_Space);
    QCOMPARE(map->mapFromGlobal(QCursor::pos()), QPoint(193, 209));

    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 200, 200), Point(false, 203, 200),
                                                          Point(false, 203, 210), Point(false, 193, 209)}));
    QCOMPARE(window_->Picture().Pixel(201, 200), Red); // the line from the first point
    QVERIFY(prompts_.ErrorBoxes.empty());

    // Off the map the keys are the scroll box's again, and Space presses nothing.
    QCursor::setPos(window_->Widgets().StatusBar->mapToGlobal(QPoint(5, 5)));
    QTest::keyClick(map, Qt::Key_Space);
    QCOMPARE(JournalOnDisk().size(), std::size_t(4));
}

void TestDigitizingWindow::recalibrationKeepsPointsAndUndoReachesBack()
{
    window_->Points1Click();
    PressOnMap(*window_, 200, 200);
    PressOnMap(*window_, 300, 200);

    prompts_.MessageAnswers = {ModalResult::Yes};
    window_->CalibrateClick();
    QVERIFY(!window_->State().Digitizing);
    QVERIFY(!window_->State().Saved);
    QVERIFY(window_->MenuEnabled(MenuItem::Edit2));
    const std::uint64_t before = JournalOnDisk().size();
    window_->Undo1Click(); // not digitizing during the calibration: the journal is untouched
    QCOMPARE(JournalOnDisk().size(), before);
    QCOMPARE(window_->Picture().Canvas().PenColor(), Red);

    // Finish the new calibration (the same square) and go on digitizing after the old points.
    prompts_.CoordinateAnswers = {{true, "0", "0", false}, {true, "800", "800", false}};
    PressOnMap(*window_, 100, 900);
    PressOnMap(*window_, 900, 100);
    PressOnMap(*window_, 100, 100);
    PressOnMap(*window_, 900, 900);
    window_->Points1Click();
    PressOnMap(*window_, 500, 500);
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 200, 200), Point(false, 300, 200),
                                                          Point(true, 500, 500)}));
    window_->Undo1Click();
    window_->Undo1Click(); // reaches back into the points of the earlier calibration
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 200, 200)}));
    QVERIFY(!window_->State().SegmentStart);
    // The segment the user sees now begins at (200, 200): closing it goes back there.
    PressOnMap(*window_, 200, 300);
    window_->ClosePolygon1Click();
    QCOMPARE(JournalOnDisk().back(), Point(false, 200, 200));
}

void TestDigitizingWindow::openDeclinedAndCancelledKeepsEverything()
{
    window_->Points1Click();
    PressOnMap(*window_, 200, 200);
    PressOnMap(*window_, 300, 200);
    prompts_.MessageAnswers = {ModalResult::No};
    prompts_.OpenAnswers = {std::nullopt};
    window_->Open1Click();
    QCOMPARE(prompts_.Log, (std::vector<std::string>{"Confirm: Save digitized data?", "Open dialog"}));
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 200, 200), Point(false, 300, 200)}));
    QVERIFY(!window_->State().Saved);
    QVERIFY(window_->State().Digitizing);
    QVERIFY(window_->MenuEnabled(MenuItem::Edit2) && window_->MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(window_->Picture().Pixel(250, 200), Red);

    // Choosing a bitmap this time discards the points: an empty journal and a new document.
    prompts_.MessageAnswers = {ModalResult::No};
    prompts_.OpenAnswers = {WriteBitmap("other.bmp", 400, 300)};
    window_->Open1Click();
    QVERIFY(JournalOnDisk().empty());
    QCOMPARE(QFileInfo("digtemp.$$$").size(), 0);
    QVERIFY(window_->State().Saved && !window_->State().Calibrated);
    QVERIFY(!window_->MenuEnabled(MenuItem::Edit2) && window_->MenuEnabled(MenuItem::Calibrate1));
    QCOMPARE(window_->Picture().Pixel(250, 200), White);
}

// A folder where the journal should be: start-up reports it and goes on with the journal
// closed; points then fail to journal until an Open creates the journal again.
void TestDigitizingWindow::journalThatCannotBeCreatedAtStartUp()
{
    window_.reset();
    QFile::remove("digtemp.$$$");
    QVERIFY(QDir().mkdir("digtemp.$$$"));
    prompts_ = ScriptedPrompts();
    window_ = ShowWindow(prompts_, StartIn::CurrentFolder);
    QVERIFY(window_);
    QCOMPARE(prompts_.ErrorBoxes.size(), std::size_t(1));
    QVERIFY(!window_->State().JournalFile.IsOpen());
    QCOMPARE(Panel(*window_, StatusPanel::Units), QStringLiteral("Pixels"));
    QVERIFY(!window_->MenuEnabled(MenuItem::Calibrate1));

    prompts_.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
    window_->Open1Click(); // the journal still cannot be made: Open stops before loading
    QCOMPARE(prompts_.ErrorBoxes.size(), std::size_t(2));
    QVERIFY(!window_->MenuEnabled(MenuItem::Calibrate1));

    QVERIFY(QDir().rmdir("digtemp.$$$"));
    prompts_.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
    window_->Open1Click();
    QVERIFY(window_->State().JournalFile.IsOpen());
    Calibrate();
    window_->Points1Click();
    PressOnMap(*window_, 200, 200);
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{Point(true, 200, 200)}));
    QCOMPARE(prompts_.ErrorBoxes.size(), std::size_t(2));
}

QTEST_MAIN(TestDigitizingWindow)
#include "tst_digitizingwindow.moc"
