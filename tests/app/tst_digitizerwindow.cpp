// The main window as a user meets it: start-up, menu availability and shortcuts, Open and its
// failures, the pointer read-out, and closing with the settings written back.

#include "app/CrossHairCursor.h"
#include "app/Digitu.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace WindowFixture;

namespace {

QString SettingsPath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/qorn-digitizer/DIGITIZE.INI";
}

void WriteSettings(const QByteArray &content)
{
    QDir().mkpath(qEnvironmentVariable("XDG_CONFIG_HOME") + "/qorn-digitizer");
    QFile file(SettingsPath());
    file.open(QIODevice::WriteOnly);
    file.write(content);
}

} // namespace

class TestDigitizerWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startUpState();
    void journalIsCutAtStartUp();
    void statusPanelsSitInsideTheBar();
    void shortcutsActOnlyWhileTheirMenuIsEnabled();
    void everydayKeysBesideTheDocumentedOnes();
    void openCancelledChangesNothing();
    void openLoadsAndReadsOutUprightPixels();
    void emptyImageAreaReadsOut();
    void secondCopySaysTheJournalIsInUse();
    void openFailures_data();
    void openFailures();
    void closeWritesThePenWidthBack();
    void closeIsAbandonedWhenSettingsCannotBeWritten();
};

void TestDigitizerWindow::init()
{
    QFile::remove(SettingsPath());
}

void TestDigitizerWindow::startUpState()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("QORN Digitizer"));
    for (MenuItem item : {MenuItem::Save1, MenuItem::SaveAs1, MenuItem::Edit2, MenuItem::Calibrate1,
                          MenuItem::Digitize1})
        QVERIFY(!window->MenuEnabled(item));
    for (MenuItem item : {MenuItem::File1, MenuItem::Open1, MenuItem::Exit1, MenuItem::Undo1,
                          MenuItem::Calibrate, MenuItem::Statistics1, MenuItem::Points1,
                          MenuItem::ClosePolygon1, MenuItem::Help1, MenuItem::Help2, MenuItem::About1})
        QVERIFY(window->MenuEnabled(item));
    QCOMPARE(Panel(*window, StatusPanel::Units), QStringLiteral("Pixels"));
    QCOMPARE(Panel(*window, StatusPanel::XPos), QString());
    QCOMPARE(Panel(*window, StatusPanel::YPos), QString());

    const DigitizerState &state = window->State();
    QCOMPARE(state.PenSize, std::uint8_t(2));
    QVERIFY(state.SegmentStart && state.Saved && !state.Calibrated && !state.Calibrating);
    QCOMPARE(QString::fromStdString(state.WorkDir), QDir::currentPath() + "/");
    QCOMPARE(window->Widgets().Map->size(), QSize(84, 84));
    QCOMPARE(window->Widgets().Map->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(window->Widgets().Map->cursor().hotSpot(), QPoint(16, 16));
    QCOMPARE(window->Widgets().ScrollBox1->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(window->Widgets().XPos->width(), 120);
    QVERIFY(window->Widgets().Units->font().bold());
    QVERIFY(!window->Widgets().XPos->font().bold());
    QCOMPARE(window->Widgets().XPos->font().pixelSize(), 13);
    QVERIFY(prompts.Log.empty());
}

void TestDigitizerWindow::journalIsCutAtStartUp()
{
    QFile old("digtemp.$$$");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(75, 'x'));
    old.close();
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts, StartIn::CurrentFolder);
    QVERIFY(window);
    QVERIFY(QFile::exists("digtemp.$$$"));
    QCOMPARE(QFileInfo("digtemp.$$$").size(), 0);
}

// The bar is 20 pixels high with a raised bevel; the panels, 120 x 18 each, lie inside it
// side by side, each framed by a raised outer and a lowered inner bevel one border apart.
void TestDigitizerWindow::statusPanelsSitInsideTheBar()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    const auto &ui = window->Widgets();
    QCOMPARE(ui.StatusBar->height(), 20);
    QCOMPARE(ui.XPos->geometry(), QRect(1, 1, 120, 18));
    QCOMPARE(ui.YPos->geometry(), QRect(121, 1, 120, 18));
    QCOMPARE(ui.Units->geometry(), QRect(241, 1, 120, 18));

    const QImage bar = ui.StatusBar->grab().toImage();
    const QPalette palette = ui.StatusBar->palette();
    const QRgb light = palette.light().color().rgb();
    const QRgb dark = palette.dark().color().rgb();
    const QRgb face = palette.button().color().rgb();
    QVERIFY(light != dark && dark != face);
    for (int x : {30, 150, 270, 400}) {
        QCOMPARE(bar.pixel(x, 0), light); // the bar's own raised bevel, above and below
        QCOMPARE(bar.pixel(x, 19), dark); // every panel, never covered by one
    }
    for (int left : {1, 121, 241}) {
        const int x = left + 60;
        // Rows of a panel from its top (1) and bottom (18) edges inwards.
        QCOMPARE(bar.pixel(x, 1), light);  // raised outer bevel
        QCOMPARE(bar.pixel(x, 2), face);   // border
        QCOMPARE(bar.pixel(x, 3), dark);   // lowered inner bevel
        QCOMPARE(bar.pixel(x, 16), light);
        QCOMPARE(bar.pixel(x, 17), face);
        QCOMPARE(bar.pixel(x, 18), dark);
        QCOMPARE(bar.pixel(left, 9), light);      // and the same from the sides
        QCOMPARE(bar.pixel(left + 2, 9), dark);
        QCOMPARE(bar.pixel(left + 117, 9), light);
        QCOMPARE(bar.pixel(left + 119, 9), dark);
    }
}

void TestDigitizerWindow::shortcutsActOnlyWhileTheirMenuIsEnabled()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    QSignalSpy saves(window->Widgets().Save1, &QAction::triggered);
    QSignalSpy undos(window->Widgets().Undo1, &QAction::triggered);

    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(saves.count(), 0);
    QCOMPARE(undos.count(), 0);

    // Undo's own item is enabled all along; only its menu gates the shortcut.
    window->SetMenuEnabled(MenuItem::Edit2, true);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undos.count(), 1);
    window->SetMenuEnabled(MenuItem::Edit2, false);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(undos.count(), 1);
    QVERIFY(window->MenuEnabled(MenuItem::Undo1));
    QVERIFY(prompts.ErrorBoxes.empty());
}

// Ctrl+O opens; N and C start a segment and close a polygon while the map area has the focus.
// Each is shown in its menu, and the documented texts and shortcuts are as they were.
void TestDigitizerWindow::everydayKeysBesideTheDocumentedOnes()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    const Ui::TDigitizer &ui = window->Widgets();
    QCOMPARE(ui.Open1->text(), QStringLiteral("&Open..."));
    QCOMPARE(ui.Points1->text(), QStringLiteral("&New Segment"));
    QCOMPARE(ui.ClosePolygon1->text(), QStringLiteral("&Close Polygon"));
    QCOMPARE(ui.Save1->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    QCOMPARE(ui.Undo1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(ui.Open1->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(ui.Points1->shortcut(), QKeySequence(QStringLiteral("N")));
    QCOMPARE(ui.ClosePolygon1->shortcut(), QKeySequence(QStringLiteral("C")));

    QSignalSpy opens(ui.Open1, &QAction::triggered);
    QSignalSpy segments(ui.Points1, &QAction::triggered);
    QSignalSpy closings(ui.ClosePolygon1, &QAction::triggered);
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier); // the scripted dialog is cancelled
    QCOMPARE(opens.count(), 1);

    // A digitizing document with the map focused: the letters act...
    window->SetMenuEnabled(MenuItem::Digitize1, true);
    ui.Map->setFocus();
    QVERIFY(ui.Map->hasFocus());
    QTest::keyClick(ui.Map, Qt::Key_N);
    QTest::keyClick(ui.Map, Qt::Key_C);
    QCOMPARE(segments.count(), 1);
    QCOMPARE(closings.count(), 1);

    // ...only while their menu is enabled...
    window->SetMenuEnabled(MenuItem::Digitize1, false);
    QTest::keyClick(ui.Map, Qt::Key_N);
    QCOMPARE(segments.count(), 1);

    // ...and only where the map has the focus: elsewhere a letter stays a letter.
    window->SetMenuEnabled(MenuItem::Digitize1, true);
    QLineEdit elsewhere(window.get());
    elsewhere.show();
    elsewhere.setFocus();
    QVERIFY(elsewhere.hasFocus());
    QTest::keyClick(&elsewhere, Qt::Key_N);
    QCOMPARE(segments.count(), 1);
    QCOMPARE(elsewhere.text(), QStringLiteral("n"));
}

void TestDigitizerWindow::openCancelledChangesNothing()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("first.bmp", 50, 40)};
    window->Open1Click();
    prompts.OpenAnswers = {std::nullopt};
    window->Open1Click();
    QCOMPARE(prompts.Log, (std::vector<std::string>{"Open dialog", "Open dialog"}));
    QVERIFY(window->MenuEnabled(MenuItem::Calibrate1));
    QCOMPARE(window->Widgets().Map->size(), QSize(50, 40));
    QCOMPARE(window->Context().OpenDialogFileName, QDir::current().absoluteFilePath("first.bmp").toStdString());
}

void TestDigitizerWindow::openLoadsAndReadsOutUprightPixels()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    prompts.OpenAnswers = {WriteBitmap("tall.bmp", 300, 1000)};
    QStringList linesWhileLoading;
    prompts.WhenProgressing = [&] { linesWhileLoading << window->Widgets().StatusLine->text(); };
    window->Open1Click();
    QVERIFY(prompts.ErrorBoxes.empty());
    // While the file is read the line says so; then it says what comes next.
    QVERIFY(!linesWhileLoading.isEmpty());
    for (const QString &line : linesWhileLoading)
        QCOMPARE(line, QStringLiteral("Opening tall.bmp..."));
    QCOMPARE(window->Widgets().StatusLine->text(), QStringLiteral("Calibrate the map: choose Calibrate > Calibrate"));
    QVERIFY(window->MenuEnabled(MenuItem::Calibrate1));
    QVERIFY(!window->MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(window->Widgets().Map->size(), QSize(300, 1000));
    QVERIFY(window->Widgets().ScrollBox1->verticalScrollBar()->maximum() > 0);

    MoveOnMap(*window, 0, 0);
    QCOMPARE(Panel(*window, StatusPanel::XPos), QStringLiteral("0"));
    QCOMPARE(Panel(*window, StatusPanel::YPos), QStringLiteral("1000"));
    MoveOnMap(*window, 0, 999); // scrolled down: still image pixels
    QVERIFY(window->Widgets().ScrollBox1->verticalScrollBar()->value() > 0);
    QCOMPARE(Panel(*window, StatusPanel::XPos), QStringLiteral("0"));
    QCOMPARE(Panel(*window, StatusPanel::YPos), QStringLiteral("1"));
    MoveOnMap(*window, 123, 500);
    QCOMPARE(Panel(*window, StatusPanel::XPos), QStringLiteral("123"));
    QCOMPARE(Panel(*window, StatusPanel::YPos), QStringLiteral("500"));
    QCOMPARE(Panel(*window, StatusPanel::Units), QStringLiteral("Pixels"));

    // The load was reported as long work, its fractions rising to the whole.
    QCOMPARE(prompts.Busy, (std::vector<std::string>{"begin: Opening tall.bmp", "end"}));
    QVERIFY(!prompts.Fractions.empty());
    QVERIFY(std::is_sorted(prompts.Fractions.begin(), prompts.Fractions.end()));
    QCOMPARE(prompts.Fractions.back(), 1.0);
}

// A second copy started in the same folder cannot use the journal; its status line says so
// and what to do, at start-up and after every Open it refuses.
void TestDigitizerWindow::secondCopySaysTheJournalIsInUse()
{
    ScriptedPrompts first;
    auto holder = ShowWindow(first);
    QVERIFY(holder);
    ScriptedPrompts prompts;
    auto second = ShowWindow(prompts, StartIn::CurrentFolder);
    QVERIFY(second);
    const QString inUse = QStringLiteral("Another copy of QORN Digitizer is using the point journal of this folder: "
                                         "close that copy, then choose File > Open, or start this one in another folder");
    QCOMPARE(prompts.ErrorBoxes.size(), std::size_t(1));
    QCOMPARE(second->Widgets().StatusLine->text(), inUse);

    prompts.OpenAnswers = {WriteBitmap("sheet.bmp", 60, 30)};
    second->Open1Click();
    QCOMPARE(prompts.ErrorBoxes.size(), std::size_t(2));
    QCOMPARE(second->Widgets().StatusLine->text(), inUse);
    QVERIFY(!second->MenuEnabled(MenuItem::Calibrate1));

    // Once the first copy is closed, Open takes the journal over.
    holder.reset();
    prompts.OpenAnswers = {QDir::current().absoluteFilePath("sheet.bmp").toStdString()};
    second->Open1Click();
    QCOMPARE(prompts.ErrorBoxes.size(), std::size_t(2));
    QCOMPARE(second->Widgets().StatusLine->text(), QStringLiteral("Calibrate the map: choose Calibrate > Calibrate"));
}

void TestDigitizerWindow::emptyImageAreaReadsOut()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    MoveOnMap(*window, 10, 20);
    QCOMPARE(Panel(*window, StatusPanel::XPos), QStringLiteral("10"));
    QCOMPARE(Panel(*window, StatusPanel::YPos), QStringLiteral("64"));
}

void TestDigitizerWindow::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown extension") << "scan.gif" << QByteArray("x")
                                       << "Unknown picture file extension (.gif)";
    QTest::newRow("damaged PNG") << "scan.png" << QByteArray("x") << "Bitmap image is not valid.";
    QTest::newRow("damaged bitmap") << "scan.bmp" << QByteArray("BM this is no bitmap")
                                    << "Bitmap image is not valid.";
    QTest::newRow("missing file") << "absent.bmp" << QByteArray() << "File not found.";
}

void TestDigitizerWindow::openFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    if (!content.isEmpty()) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    prompts.OpenAnswers = {WriteBitmap("before.bmp", 60, 30, qRgb(0, 0, 255)),
                           QDir::current().absoluteFilePath(name).toStdString()};
    window->Open1Click();
    window->Open1Click();
    QCOMPARE(prompts.ErrorBoxes.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(prompts.ErrorBoxes.front()), message);
    // Calibrate is greyed: the line offers what can be done instead.
    QCOMPARE(window->Widgets().StatusLine->text(),
             QStringLiteral("The map shown is closed: another could not be opened. Open a scanned map with File > Open"));
    // The document is reset, but the previous picture stays on screen.
    QVERIFY(!window->MenuEnabled(MenuItem::Calibrate1));
    QVERIFY(window->State().Saved);
    QCOMPARE(window->Widgets().Map->size(), QSize(60, 30));
    QCOMPARE(window->Picture().Pixel(5, 5), qRgb(0, 0, 255));
    // A failed load still ends its long work, so no wait cursor is left behind.
    QCOMPARE(prompts.Busy.size(), std::size_t(4));
    QCOMPARE(prompts.Busy.back(), std::string("end"));
}

void TestDigitizerWindow::closeWritesThePenWidthBack()
{
    WriteSettings("; scanner station 4\r\n[Other]\r\nKey = value\r\n[settings]\r\n digpensize = 300 \r\n");
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    QCOMPARE(window->State().PenSize, std::uint8_t(44));
    QVERIFY(window->close());
    QVERIFY(prompts.Log.empty());
    const QByteArray written = ReadAll(SettingsPath());
    QVERIFY2(written.startsWith("; scanner station 4\r\n[Other]\r\nKey = value\r\n[settings]\r\n"), written);
    QVERIFY2(written.contains("44"), written);
    QVERIFY(!written.contains("300"));
    QVERIFY(QFile::exists("digtemp.$$$"));
}

void TestDigitizerWindow::closeIsAbandonedWhenSettingsCannotBeWritten()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    // A configuration folder that runs through a regular file cannot be created, even by root.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    QFile blocker("not-a-folder");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", QDir::current().absoluteFilePath("not-a-folder").toLocal8Bit());
    const bool closed = window->close();
    qputenv("XDG_CONFIG_HOME", saved);
    QVERIFY(!closed);
    QVERIFY(window->isVisible());
    QCOMPARE(prompts.ErrorBoxes, (std::vector<std::string>{"Unable to write to DIGITIZE.INI."}));
    QVERIFY(window->close());
}

QTEST_MAIN(TestDigitizerWindow)
#include "tst_digitizerwindow.moc"
