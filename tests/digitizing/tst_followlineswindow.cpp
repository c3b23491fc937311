// Digitize > Follow Lines through the real main window: the menu items and keys, the settings
// kept in DIGITIZE.INI, the guide a pointer move shows over the map (never in the picture), the
// read-out and the magnifier at the snapped point, the run a press journals, Undo and Undo
// Traced Run, Escape, calibration clicks never snapped, and the guide taken away by every
// command that changes the segment's last point.

#include "app/Digitu.h"
#include "app/text/FixedText.h"
#include "digitizing/FollowLinesSettings.h"
#include "digitizing/JournalRecord.h"
#include "settings/IniFile.h"
#include "support/FileBytes.h"
#include "support/LineScans.h"
#include "support/ScriptedPrompts.h"
#include "support/ShownPixels.h"
#include "support/TestPrinters.h"
#include "support/WindowFixture.h"
#include "view/Magnifier.h"
#include "view/MapImage.h"

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QtTest>

using namespace WindowFixture;
using namespace LineScans;

Q_DECLARE_METATYPE(FollowSettings)
Q_DECLARE_METATYPE(std::optional<FollowSettings>)

namespace {

constexpr QRgb Red = qRgb(255, 0, 0);

std::vector<JournalRecord> JournalOnDisk()
{
    const QByteArray bytes = ReadAll("digtemp.$$$");
    std::vector<JournalRecord> records;
    for (qsizetype at = 0; at + 25 <= bytes.size(); at += 25)
        records.push_back(JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(bytes.constData() + at)));
    return records;
}

// A click's record at pixel (x, y) under the calibration below: map X = column - 20, map Y = 280 - row.
JournalRecord Point(bool start, int x, int y)
{
    return {std::uint8_t(start ? 1 : 0), x, y, double(x - 20), double(280 - y)};
}

QPoint PixelOf(const JournalRecord &record)
{
    return {record.PixelX, record.PixelY};
}

QString SettingsFile()
{
    return QString::fromStdString(SettingsFilePath());
}

MapImage &Map(TDigitizer &window)
{
    return *window.Widgets().Map;
}

// The menu's items in order, separators as "-".
QStringList ItemsOf(const QMenu *menu)
{
    QStringList items;
    for (const QAction *item : menu->actions())
        items << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return items;
}

} // namespace

class TestFollowLinesWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuItemsAndKeys();
    void toggledByMenuAndKeyAndRemembered();
    void settingsReadAtStartAndSetInTheDialog_data();
    void settingsReadAtStartAndSetInTheDialog();
    void moveShowsTheGuideAndPressJournalsTheRun();
    void longWayPreviewedInSlices();
    void journalsWhatTheBenchmarkTraces();
    void undoOnePointThenTheRest();
    void escapeHidesTheGuideUntilThePress();
    void calibrationClicksAreNeverSnapped();
    void guideGoesWithTheLastPoint_data();
    void guideGoesWithTheLastPoint();
    void guideGoesWithARecoveredSession();

private:
    // Opens `scan` and calibrates it with clicks on the corners, never snapped.
    void OpenAndCalibrate(const QImage &scan);
    // Follow Lines on through its menu item, a segment begun and its first point pressed near
    // the bent line's start.
    void StartRunOnTheBentLine();
    // A move to `pixel`, and the preview's slices until it is complete.
    void MoveAndWait(QPoint pixel);

    ScriptedPrompts prompts_;
    std::unique_ptr<TDigitizer> window_;
};

void TestFollowLinesWindow::init()
{
    prompts_ = ScriptedPrompts();
    window_ = ShowWindow(prompts_);
    QVERIFY(window_);
}

void TestFollowLinesWindow::cleanup()
{
    window_.reset();
    QFile::remove(SettingsFile());
}

void TestFollowLinesWindow::OpenAndCalibrate(const QImage &scan)
{
    QVERIFY(scan.save("lines.bmp", "BMP"));
    prompts_.OpenAnswers = {QDir::current().absoluteFilePath("lines.bmp").toStdString()};
    window_->Open1Click();
    if (window_->State().Calibrated || !JournalOnDisk().empty())
        prompts_.MessageAnswers.push_back(ModalResult::Yes);
    prompts_.CoordinateAnswers = {{true, "0", "0", false}, {true, "360", "260", false}};
    window_->CalibrateClick();
    for (const QPoint corner : {QPoint(20, 280), QPoint(380, 20), QPoint(20, 20), QPoint(380, 280)})
        PressOnMap(*window_, corner.x(), corner.y());
    QVERIFY(window_->State().Calibrated);
    prompts_.Log.clear();
}

void TestFollowLinesWindow::StartRunOnTheBentLine()
{
    OpenAndCalibrate(BentScan());
    window_->Widgets().FollowLines1->trigger();
    QVERIFY(window_->Following().On());
    window_->Points1Click();
    PressOnMap(*window_, 43, 246);
    QCOMPARE(JournalOnDisk().size(), std::size_t(1));
}

void TestFollowLinesWindow::MoveAndWait(QPoint pixel)
{
    MoveOnMap(*window_, pixel.x(), pixel.y());
    // The slices run between events, as the window's own loop runs them.
    const QTimer *ticks = window_->findChild<QTimer *>(QStringLiteral("PreviewTicks"));
    QVERIFY(ticks != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!ticks->isActive(), 60000);
}

void TestFollowLinesWindow::menuItemsAndKeys()
{
    const Ui::TDigitizer &ui = window_->Widgets();
    QCOMPARE(ItemsOf(ui.Digitize1),
             (QStringList{"&New Segment", "&Close Polygon", "-", "&Follow Lines", "Follow Lines &Settings..."}));
    QCOMPARE(ItemsOf(ui.Edit2),
             (QStringList{"&Undo", "&Redo", "Undo &Traced Run", "-", "&Edit Points", "&Delete Vertex", "Delete Se&gment",
                          "S&plit Segment at Vertex", "C&lose or Open Segment", "C&ontinue Segment", "-",
                          "&Snap to Points and Lines", "Snap &Tolerance"}));
    QCOMPARE(ui.FollowLines1->objectName(), QStringLiteral("FollowLines1"));
    QCOMPARE(ui.UndoTracedRun1->objectName(), QStringLiteral("UndoTracedRun1"));
    QVERIFY(ui.FollowLines1->isCheckable());
    QCOMPARE(ui.FollowLines1->shortcut(), QKeySequence(QStringLiteral("F")));
    QCOMPARE(ui.FollowLines1->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    QCOMPARE(ui.UndoTracedRun1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    QCOMPARE(ui.Undo1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));

    // Before a calibration the Digitize menu is closed to them, F included.
    QVERIFY(!ui.FollowLines1->isEnabled() && !ui.FollowLinesSettings1->isEnabled());
    QVERIFY(!ui.UndoTracedRun1->isEnabled());
    ui.Map->setFocus();
    QTest::keyClick(ui.Map, Qt::Key_F);
    QVERIFY(!ui.FollowLines1->isChecked());
    OpenAndCalibrate(BentScan());
    QVERIFY(ui.FollowLines1->isEnabled() && ui.FollowLinesSettings1->isEnabled());
    QVERIFY(!ui.UndoTracedRun1->isEnabled()); // nothing traced yet
}

void TestFollowLinesWindow::toggledByMenuAndKeyAndRemembered()
{
    OpenAndCalibrate(BentScan());
    const Ui::TDigitizer &ui = window_->Widgets();
    ui.FollowLines1->trigger();
    QVERIFY(ui.FollowLines1->isChecked());
    QVERIFY(window_->Following().On());
    // On disk at once, in a section of its own.
    QCOMPARE(FileBytes::Get(SettingsFile()), QByteArray("[Follow Lines]\nOn=1\nTolerance=0.5\nMaximumGap=12\n"));

    // F on the map turns it off again, and elsewhere stays a letter.
    ui.Map->setFocus();
    QTRY_VERIFY(ui.Map->hasFocus());
    QTest::keyClick(ui.Map, Qt::Key_F);
    QVERIFY(!ui.FollowLines1->isChecked());
    QVERIFY(!window_->Following().On());
    QCOMPARE(IniFile(SettingsFilePath()).ReadInteger("Follow Lines", "On", -1), 0L);
    {
        QLineEdit elsewhere(window_.get());
        elsewhere.show();
        elsewhere.setFocus();
        QTest::keyClick(&elsewhere, Qt::Key_F);
        QVERIFY(!ui.FollowLines1->isChecked());
        QCOMPARE(elsewhere.text(), QStringLiteral("f"));
    }
    ui.Map->setFocus();
    QTRY_VERIFY(ui.Map->hasFocus());
    QTest::keyClick(ui.Map, Qt::Key_F);
    QVERIFY(ui.FollowLines1->isChecked());

    // Closing writes every section; the next start reads it back on.
    QVERIFY(window_->close());
    const QByteArray closed = FileBytes::Get(SettingsFile());
    QVERIFY(closed.contains("[Settings]\nDigPenSize=2\n"));
    QVERIFY(closed.contains("[Follow Lines]\nOn=1\n"));
    window_ = ShowWindow(prompts_);
    QVERIFY(window_);
    QVERIFY(window_->Widgets().FollowLines1->isChecked());
    QVERIFY(window_->Following().On());
}

void TestFollowLinesWindow::settingsReadAtStartAndSetInTheDialog_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<FollowSettings>("read");
    QTest::addColumn<std::optional<FollowSettings>>("answer");
    QTest::addColumn<FollowSettings>("after");
    QTest::newRow("defaults, set") << QByteArray() << FollowSettings{0.5, 12}
                                   << std::optional<FollowSettings>(FollowSettings{1.5, 20}) << FollowSettings{1.5, 20};
    QTest::newRow("read, cancelled") << QByteArray("[Follow Lines]\nTolerance=2.5\nMaximumGap=30\n")
                                     << FollowSettings{2.5, 30} << std::optional<FollowSettings>() << FollowSettings{2.5, 30};
    QTest::newRow("one out of range read as its default, set to the ends")
        << QByteArray("[Follow Lines]\nTolerance=9\nMaximumGap=3\n") << FollowSettings{0.5, 3}
        << std::optional<FollowSettings>(FollowSettings{0.1, 0}) << FollowSettings{0.1, 0};
}

// The settings are read at start-up; the dialog shows them, and what it answers applies and is
// written at once.
void TestFollowLinesWindow::settingsReadAtStartAndSetInTheDialog()
{
    QFETCH(QByteArray, file);
    QFETCH(FollowSettings, read);
    QFETCH(std::optional<FollowSettings>, answer);
    QFETCH(FollowSettings, after);
    window_.reset();
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFile()).path()));
    QVERIFY(FileBytes::Put(SettingsFile(), file));
    window_ = ShowWindow(prompts_);
    QVERIFY(window_);
    QCOMPARE(window_->Following().Settings().Tolerance, read.Tolerance);
    QCOMPARE(window_->Following().Settings().MaximumGap, read.MaximumGap);
    QVERIFY(!window_->Following().On());

    OpenAndCalibrate(BentScan());
    prompts_.FollowSettingsAnswers = {answer};
    window_->Widgets().FollowLinesSettings1->trigger();
    QCOMPARE(prompts_.Log, std::vector<std::string>{"Follow Lines Settings"});
    QCOMPARE(prompts_.FollowSettingsShown.back().Tolerance, read.Tolerance);
    QCOMPARE(prompts_.FollowSettingsShown.back().MaximumGap, read.MaximumGap);
    QCOMPARE(window_->Following().Settings().Tolerance, after.Tolerance);
    QCOMPARE(window_->Following().Settings().MaximumGap, after.MaximumGap);
    if (answer) {
        const IniFile settings(SettingsFilePath());
        QCOMPARE(settings.ReadString("Follow Lines", "Tolerance", ""), ToleranceText(after.Tolerance));
        QCOMPARE(settings.ReadInteger("Follow Lines", "MaximumGap", -1), long(after.MaximumGap));
    } else {
        QCOMPARE(FileBytes::Get(SettingsFile()), file);
    }
}

// A move after the first point shows the way a press journals, over the map and not in the
// picture, and the read-out shows where it ends; the press journals it as clicks.
void TestFollowLinesWindow::moveShowsTheGuideAndPressJournalsTheRun()
{
    StartRunOnTheBentLine();
    const JournalRecord first = JournalOnDisk().front();
    QVERIFY(DistanceToBends(MiddleOfPixel(PixelOf(first))) <= 1.0); // snapped onto the line
    QVERIFY(!window_->Widgets().UndoTracedRun1->isEnabled());      // one point is no run
    window_->Widgets().Magnifier1->trigger();
    const QImage pictureBefore = ShownPixels(window_->Picture());

    MoveAndWait({357, 66});
    const std::vector<QPoint> guideVertices = Map(*window_).GuideVertices();
    QVERIFY(guideVertices.size() >= 4);
    QVERIFY(!Map(*window_).GuidePath().empty());
    QVERIFY(QLineF(Map(*window_).GuidePath().front(), MiddleOfPixel(PixelOf(first))).length() < 1e-9);
    QVERIFY(ShownPixels(window_->Picture()) == pictureBefore); // the guide is not drawn into it
    const QPoint end = guideVertices.back();
    QCOMPARE(Panel(*window_, StatusPanel::XPos), QString::fromStdString(FixedText(end.x() - 20, 10, 4)));
    QCOMPARE(Panel(*window_, StatusPanel::YPos), QString::fromStdString(FixedText(280 - end.y(), 10, 4)));
    QCOMPARE(window_->MagnifierPanel().MarkedPixel(), std::optional<QPoint>(end));
    QCOMPARE(window_->Widgets().StatusLine->text(),
             QStringLiteral("Following lines. Segment 1: 1 point. The preview shows the way a press will journal"));

    PressOnMap(*window_, 357, 66);
    std::vector<JournalRecord> expected{first};
    for (const QPoint vertex : guideVertices)
        expected.push_back(Point(false, vertex.x(), vertex.y()));
    QCOMPARE(JournalOnDisk(), expected);
    for (const QPoint vertex : guideVertices)
        QCOMPARE(window_->Picture().Pixel(vertex.x(), vertex.y()), Red);
    QVERIFY(!window_->State().Saved);
    QVERIFY(window_->Widgets().SaveAs1->isEnabled() && window_->Widgets().Undo1->isEnabled());
    QVERIFY(Map(*window_).GuidePath().empty()); // until the next move
    QVERIFY(window_->Widgets().UndoTracedRun1->isEnabled());
    MoveAndWait(end); // on the point just placed: no way to show
    QVERIFY(Map(*window_).GuidePath().empty());
    QVERIFY(prompts_.ErrorBoxes.empty());
}

// A way longer than the first budget of steps: the move returns with the work under way, the
// slices finish it between events, and a newer move replaces it.
void TestFollowLinesWindow::longWayPreviewedInSlices()
{
    QImage scan(6000, 200, QImage::Format_RGB32);
    scan.fill(Qt::white);
    {
        QPainter painter(&scan);
        painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(10, 100.5), QPointF(5990, 100.5));
    }
    QVERIFY(scan.save("long.bmp", "BMP"));
    prompts_.OpenAnswers = {QDir::current().absoluteFilePath("long.bmp").toStdString()};
    window_->Open1Click();
    prompts_.CoordinateAnswers = {{true, "0", "0", false}, {true, "5960", "160", false}};
    window_->CalibrateClick();
    for (const QPoint corner : {QPoint(20, 180), QPoint(5980, 20), QPoint(20, 20), QPoint(5980, 180)})
        PressOnMap(*window_, corner.x(), corner.y());
    QVERIFY(window_->State().Calibrated);
    window_->Widgets().FollowLines1->trigger();
    window_->Points1Click();
    PressOnMap(*window_, 15, 102);
    QCOMPARE(PixelOf(JournalOnDisk().front()), QPoint(15, 100));

    const QTimer *ticks = window_->findChild<QTimer *>(QStringLiteral("PreviewTicks"));
    QVERIFY(ticks != nullptr);
    MoveOnMap(*window_, 5985, 100);
    QVERIFY2(ticks->isActive(), "the move returned before the way was followed to its end");
    QVERIFY(Map(*window_).GuidePath().empty());
    MoveOnMap(*window_, 3000, 101); // replaces the work under way
    QTRY_VERIFY_WITH_TIMEOUT(!ticks->isActive(), 60000);
    QCOMPARE(Map(*window_).GuideVertices(), std::vector<QPoint>{QPoint(3000, 100)});

    MoveAndWait({5985, 100});
    QCOMPARE(Map(*window_).GuideVertices(), std::vector<QPoint>{QPoint(5985, 100)});
    PressOnMap(*window_, 5985, 100);
    QCOMPARE(JournalOnDisk(), (std::vector<JournalRecord>{{1, 15, 100, -5, 80}, {0, 5985, 100, 5965, 80}}));
}

// The window and `scripts/bench trace` press through the same code: on the same scan, the same
// presses journal the same points (their map co-ordinates differ only by the calibrations).
void TestFollowLinesWindow::journalsWhatTheBenchmarkTraces()
{
    const QString trace = QStringLiteral(QORN_BUILD_DIR "/bench/bench_trace");
    if (!QFileInfo(trace).isExecutable())
        QSKIP("bench_trace is not built in this build folder");
    StartRunOnTheBentLine();
    const std::vector<QPoint> presses{{43, 246}, {357, 66}, {300, 112}};
    for (std::size_t i = 1; i < presses.size(); ++i) {
        MoveAndWait(presses[i]);
        PressOnMap(*window_, presses[i].x(), presses[i].y());
    }
    std::vector<QPoint> journalled;
    for (const JournalRecord &record : JournalOnDisk())
        journalled.push_back(PixelOf(record));
    QVERIFY(journalled.size() > presses.size()); // the runs journalled their vertices

    QProcess benchmark;
    QStringList arguments{QStringLiteral("trace"), QDir::current().absoluteFilePath("lines.bmp")};
    for (const QPoint press : presses)
        arguments << QString::number(press.x()) << QString::number(press.y());
    benchmark.start(trace, arguments);
    QVERIFY(benchmark.waitForFinished(120000));
    QCOMPARE(benchmark.exitCode(), 0);
    std::vector<QPoint> traced;
    for (const QByteArray &line : benchmark.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> numbers = line.simplified().split(' ');
        if (numbers.size() == 2)
            traced.push_back({numbers[0].toInt(), numbers[1].toInt()});
    }
    QCOMPARE(traced, journalled);
}

// Edit > Undo takes back one point as ever; Undo Traced Run the rest of the run.
void TestFollowLinesWindow::undoOnePointThenTheRest()
{
    StartRunOnTheBentLine();
    MoveAndWait({357, 66});
    const std::size_t vertices = Map(*window_).GuideVertices().size();
    PressOnMap(*window_, 357, 66);
    QCOMPARE(JournalOnDisk().size(), vertices + 1);

    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(JournalOnDisk().size(), vertices);
    QVERIFY(window_->Widgets().UndoTracedRun1->isEnabled());
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(JournalOnDisk().size(), std::size_t(1));
    QCOMPARE(FileBytes::Get(RemovalLog::FileName).size(), qsizetype(29 * vertices));
    QVERIFY(!window_->Widgets().UndoTracedRun1->isEnabled());
    QVERIFY(!window_->State().SegmentStart);

    // The next move previews from the first point again.
    MoveAndWait({205, 238});
    QVERIFY(!Map(*window_).GuidePath().empty());
    QVERIFY(QLineF(Map(*window_).GuidePath().front(), MiddleOfPixel(PixelOf(JournalOnDisk().front()))).length() < 1e-9);
}

void TestFollowLinesWindow::escapeHidesTheGuideUntilThePress()
{
    StartRunOnTheBentLine();
    MoveAndWait({205, 238});
    QVERIFY(!Map(*window_).GuidePath().empty());
    Map(*window_).setFocus();
    QTest::keyClick(&Map(*window_), Qt::Key_Escape);
    QVERIFY(Map(*window_).GuidePath().empty());
    QCOMPARE(window_->Widgets().StatusLine->text(),
             QStringLiteral("Following lines. Segment 1: 1 point. Preview hidden: the next press places one point"));
    MoveAndWait({206, 238});
    QVERIFY(Map(*window_).GuidePath().empty());

    PressOnMap(*window_, 206, 238); // one point, on the line
    QCOMPARE(JournalOnDisk().size(), std::size_t(2));
    QVERIFY(DistanceToBends(MiddleOfPixel(PixelOf(JournalOnDisk().back()))) <= 1.0);
    MoveAndWait({298, 113});
    QVERIFY(!Map(*window_).GuidePath().empty());
}

// With Follow Lines on from the start, the corners clicked next to the calibration rectangle's
// lines are the pixels clicked, and the read-out shows them so.
void TestFollowLinesWindow::calibrationClicksAreNeverSnapped()
{
    window_.reset();
    QVERIFY(QDir().mkpath(QFileInfo(SettingsFile()).path()));
    QVERIFY(FileBytes::Put(SettingsFile(), "[Follow Lines]\nOn=1\n"));
    window_ = ShowWindow(prompts_);
    QVERIFY(window_);
    QVERIFY(window_->Following().On());
    QVERIFY(BentScan(true).save("framed.bmp", "BMP"));
    prompts_.OpenAnswers = {QDir::current().absoluteFilePath("framed.bmp").toStdString()};
    window_->Open1Click();
    prompts_.CoordinateAnswers = {{true, "0", "0", false}, {true, "360", "260", false}};
    window_->CalibrateClick();
    MoveOnMap(*window_, 23, 277);
    QCOMPARE(Panel(*window_, StatusPanel::XPos), QStringLiteral("23"));
    QCOMPARE(Panel(*window_, StatusPanel::YPos), QStringLiteral("23"));
    for (const QPoint corner : {QPoint(23, 277), QPoint(377, 23), QPoint(23, 23), QPoint(377, 277)})
        PressOnMap(*window_, corner.x(), corner.y());
    QVERIFY(window_->State().Calibrated);
    QCOMPARE(window_->State().SWPixel, (PixelPosition{23, 300 - 277}));
    QCOMPARE(window_->State().NEPixel, (PixelPosition{377, 300 - 23}));
    QCOMPARE(window_->State().NWPixel, (PixelPosition{23, 300 - 23}));
    QCOMPARE(window_->State().SEPixel, (PixelPosition{377, 300 - 277}));

    // Digitizing, the same press lands on the frame's line.
    window_->Points1Click();
    PressOnMap(*window_, 23, 150);
    QCOMPARE(JournalOnDisk().size(), std::size_t(1));
    QVERIFY(std::abs(JournalOnDisk().front().PixelX - 21) <= 1);
}

void TestFollowLinesWindow::guideGoesWithTheLastPoint_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Follow Lines off") << "off";
    QTest::newRow("New Segment") << "new segment";
    QTest::newRow("Close Polygon") << "close";
    QTest::newRow("Undo") << "undo";
    QTest::newRow("Open") << "open";
    QTest::newRow("Calibrate") << "calibrate";
}

// Every command that changes the segment's last point, or what a press does, takes the guide
// away; a move then shows what now holds.
void TestFollowLinesWindow::guideGoesWithTheLastPoint()
{
    QFETCH(QString, command);
    StartRunOnTheBentLine();
    MoveAndWait({205, 238});
    PressOnMap(*window_, 205, 238);
    MoveAndWait({300, 112});
    QVERIFY(!Map(*window_).GuidePath().empty());
    const Ui::TDigitizer &ui = window_->Widgets();
    if (command == "off") {
        ui.FollowLines1->trigger();
    } else if (command == "new segment") {
        ui.Points1->trigger();
    } else if (command == "close") {
        ui.ClosePolygon1->trigger();
    } else if (command == "undo") {
        ui.Undo1->trigger();
    } else if (command == "open") {
        prompts_.MessageAnswers = {ModalResult::No};
        prompts_.OpenAnswers = {QDir::current().absoluteFilePath("lines.bmp").toStdString()};
        ui.Open1->trigger();
    } else if (command == "calibrate") {
        prompts_.MessageAnswers = {ModalResult::Yes};
        prompts_.CoordinateAnswers = {{true, "0", "0", false}};
        ui.Calibrate->trigger();
    }
    QVERIFY(prompts_.ErrorBoxes.empty());
    QVERIFY(Map(*window_).GuidePath().empty());
    QVERIFY(Map(*window_).GuideVertices().empty());

    MoveAndWait({301, 111});
    if (command == "undo") { // from the point before, again
        QVERIFY(!Map(*window_).GuidePath().empty());
        QVERIFY(QLineF(Map(*window_).GuidePath().front(), MiddleOfPixel(PixelOf(JournalOnDisk().back()))).length()
                < 1e-9);
    } else {
        QVERIFY(Map(*window_).GuidePath().empty());
    }
}

// A session recovered from File > Recover Kept Session replaces the document: no guide is left
// of the one before.
void TestFollowLinesWindow::guideGoesWithARecoveredSession()
{
    // A session ended without closing, and set aside at the next start.
    OpenAndCalibrate(BentScan());
    window_->Points1Click();
    PressOnMap(*window_, 100, 100);
    PressOnMap(*window_, 150, 120);
    window_.reset();
    prompts_ = ScriptedPrompts();
    prompts_.MessageAnswers = {ModalResult::No};
    window_ = ShowWindow(prompts_, StartIn::CurrentFolder);
    QVERIFY(window_);
    QVERIFY(QFile::exists("digtemp.$$$.1"));

    StartRunOnTheBentLine();
    MoveAndWait({205, 238});
    QVERIFY(!Map(*window_).GuidePath().empty());
    prompts_.MessageAnswers = {ModalResult::No}; // the traced point is not saved
    prompts_.KeptSessionAnswers = {std::size_t(0)};
    window_->Widgets().RecoverKeptSession1->trigger();
    QCOMPARE(JournalOnDisk().size(), std::size_t(2));
    QVERIFY(Map(*window_).GuidePath().empty());
    QVERIFY(!window_->Widgets().UndoTracedRun1->isEnabled());
}

QTEST_MAIN(TestFollowLinesWindow)
#include "tst_followlineswindow.moc"
