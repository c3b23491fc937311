// Recovery through the real main window: a session ends without closing (the window is
// destroyed, as a crash would end it), a new window answers Yes, and everything is as it was
// after the last click: the journal's bytes, the flags, the menus, the status panel, the pen
// and every pixel drawn. Further commands and Save then give exactly what the uninterrupted
// session gives.

#include "app/Digitu.h"
#include "export/BoundarySave.h"
#include "support/ScriptedPrompts.h"
#include "support/ShownPixels.h"
#include "support/TestPrinters.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace WindowFixture;

namespace {

constexpr int Width = 420;
constexpr int Height = 320;

std::string FixedDay()
{
    return "15/12/2026";
}

// What a window holds after a command, to compare one window with another.
struct Snapshot {
    QByteArray Journal;
    QImage Pixels;
    std::map<MenuItem, bool> Menus;
    std::string Units;
    QPoint PenPosition;
    QRgb PenColor = 0;
    int PenWidth = 0;

    static Snapshot Of(TDigitizer &window)
    {
        Snapshot shot;
        shot.Journal = ReadAll("digtemp.$$$");
        shot.Pixels = ShownPixels(window.Picture());
        for (MenuItem item : {MenuItem::Save1, MenuItem::SaveAs1, MenuItem::Edit2, MenuItem::Calibrate1,
                              MenuItem::Digitize1, MenuItem::Undo1, MenuItem::Points1, MenuItem::ClosePolygon1})
            shot.Menus[item] = window.MenuEnabled(item);
        shot.Units = window.PanelText(StatusPanel::Units);
        shot.PenPosition = window.Picture().Canvas().PenPosition();
        shot.PenColor = window.Picture().Canvas().PenColor();
        shot.PenWidth = window.Picture().Canvas().PenWidth();
        return shot;
    }
};

// The flags and figures of the shared state that a recovered document must match.
void CompareStates(const DigitizerState &actual, const DigitizerState &expected)
{
    QCOMPARE(actual.Calibrating, expected.Calibrating);
    QCOMPARE(actual.Calibrated, expected.Calibrated);
    QCOMPARE(actual.SWSet && actual.NESet && actual.NWSet && actual.SESet,
             expected.SWSet && expected.NESet && expected.NWSet && expected.SESet);
    QCOMPARE(actual.Digitizing, expected.Digitizing);
    QCOMPARE(actual.Upright, expected.Upright);
    QCOMPARE(actual.SegmentStart, expected.SegmentStart);
    QCOMPARE(actual.Saved, expected.Saved);
    QCOMPARE(actual.DegreeUnits, expected.DegreeUnits);
    QCOMPARE(actual.HeaderPending, expected.HeaderPending);
    QCOMPARE(actual.SegmentFirstPixel, expected.SegmentFirstPixel);
    QCOMPARE(actual.SegmentFirstMap.X, expected.SegmentFirstMap.X);
    QCOMPARE(actual.SegmentFirstMap.Y, expected.SegmentFirstMap.Y);
    QCOMPARE(actual.SWPixel, expected.SWPixel);
    QCOMPARE(actual.NEPixel, expected.NEPixel);
    QCOMPARE(actual.NWPixel, expected.NWPixel);
    QCOMPARE(actual.SEPixel, expected.SEPixel);
    QCOMPARE(actual.CalibStep, expected.CalibStep);
    QCOMPARE(actual.WidthSum, expected.WidthSum);
    QCOMPARE(actual.HeightSum, expected.HeightSum);
    QCOMPARE(actual.MapSW.E0, expected.MapSW.E0);
    QCOMPARE(actual.MapNE.N1, expected.MapNE.N1);
    QCOMPARE(actual.XScale, expected.XScale);
    QCOMPARE(actual.YScale, expected.YScale);
    QCOMPARE(actual.dXdY, expected.dXdY);
    QCOMPARE(actual.dYdX, expected.dYdX);
    QCOMPARE(actual.BitmapHeaderLine, expected.BitmapHeaderLine);
    QCOMPARE(actual.MapHeaderLine, expected.MapHeaderLine);
    // Each run saved in its own folder: the same file name there.
    QCOMPARE(QFileInfo(QString::fromStdString(actual.BoundaryFileName)).fileName(),
             QFileInfo(QString::fromStdString(expected.BoundaryFileName)).fileName());
    QCOMPARE(actual.PenSize, expected.PenSize);
}

} // namespace

class TestRecoveryWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void crashedSessionComesBackAsItWas_data();
    void crashedSessionComesBackAsItWas();
    void keptSessionFromTheFileMenu();
    void viewComesBackWithTheSession();

private:
    using Commands = std::function<void(TDigitizer &, ScriptedPrompts &)>;
    // Runs `commands` in a fresh window started in `folder`; the window is left running.
    std::unique_ptr<TDigitizer> RunSession(const QString &folder, ScriptedPrompts &prompts, const Commands &commands);

    QTemporaryDir root_;
    QString previous_;
    std::string bitmap_;
};

void TestRecoveryWindow::initTestCase()
{
    BoundaryDate = FixedDay;
    previous_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root_.path()));
    bitmap_ = WriteBitmap("sheet 7.bmp", Width, Height, qRgb(230, 225, 200));
}

void TestRecoveryWindow::init()
{
    for (const char *folder : {"uninterrupted", "crashed"}) {
        QDir(root_.filePath(folder)).removeRecursively();
        QVERIFY(QDir(root_.path()).mkdir(folder));
    }
}

void TestRecoveryWindow::cleanup()
{
    QDir::setCurrent(root_.path());
}

std::unique_ptr<TDigitizer> TestRecoveryWindow::RunSession(const QString &folder, ScriptedPrompts &prompts,
                                                           const Commands &commands)
{
    QDir::setCurrent(root_.filePath(folder));
    auto window = ShowWindow(prompts, StartIn::CurrentFolder);
    if (!window)
        return nullptr;
    prompts.OpenAnswers = {bitmap_};
    window->Open1Click();
    prompts.CoordinateAnswers = {{true, "250.5", "300", false}, {true, "280.25", "325.75", false}};
    window->CalibrateClick();
    PressOnMap(*window, 30, 290);
    PressOnMap(*window, 390, 31);
    PressOnMap(*window, 31, 30);
    PressOnMap(*window, 389, 291);
    commands(*window, prompts);
    return window;
}

void TestRecoveryWindow::crashedSessionComesBackAsItWas_data()
{
    QTest::addColumn<Commands>("session");
    QTest::addColumn<Commands>("afterwards");
    QTest::addColumn<int>("notSaved"); // of the points at the crash; -1 when none was ever saved

    // Two segments, the first closed, with Undos that reach back into it.
    const Commands twoSegments = [](TDigitizer &w, ScriptedPrompts &) {
        w.Points1Click();
        PressOnMap(w, 60, 60);
        PressOnMap(w, 160, 70);
        PressOnMap(w, 150, 170);
        PressOnMap(w, 70, 150);
        w.ClosePolygon1Click();
        w.Points1Click();
        PressOnMap(w, 250, 200);
        PressOnMap(w, 300, 240);
        w.Undo1Click();
        w.Undo1Click();
        w.Undo1Click(); // the closing line goes: the first segment is open again
        PressOnMap(w, 90, 110);
        PressOnMap(w, 200, 260);
    };
    const Commands more = [](TDigitizer &w, ScriptedPrompts &) {
        PressOnMap(w, 210, 280);
        w.Undo1Click();
        PressOnMap(w, 220, 275);
        w.ClosePolygon1Click();
        PressOnMap(w, 330, 90);
        PressOnMap(w, 360, 120);
    };
    QTest::newRow("two segments, closes and undos") << twoSegments << more << -1;

    // Saved under a name part-way, then a point and a closing Undo: Save is enabled again.
    const Commands savedThenMore = [twoSegments](TDigitizer &w, ScriptedPrompts &p) {
        twoSegments(w, p);
        p.SaveAnswers = {QDir::current().absoluteFilePath("part.bdy").toStdString()};
        w.SaveAs1Click();
        PressOnMap(w, 240, 250);
        w.ClosePolygon1Click();
        w.Undo1Click(); // a closing record removed: the segment awaits its next point
    };
    QTest::newRow("saved part-way, closed and undone") << savedThenMore << more << 1;

    // The last command a Close Polygon: the next press begins a new segment.
    const Commands endsClosed = [](TDigitizer &w, ScriptedPrompts &) {
        w.Points1Click();
        PressOnMap(w, 100, 100);
        PressOnMap(w, 300, 100);
        PressOnMap(w, 200, 250);
        w.ClosePolygon1Click();
    };
    const Commands newSegment = [](TDigitizer &w, ScriptedPrompts &) {
        PressOnMap(w, 50, 280);
        PressOnMap(w, 90, 260);
        w.Undo1Click();
        w.Undo1Click(); // its start marker goes yellow; the next press starts again
        PressOnMap(w, 60, 270);
    };
    QTest::newRow("ends with a close") << endsClosed << newSegment << -1;
}

void TestRecoveryWindow::crashedSessionComesBackAsItWas()
{
    QFETCH(Commands, session);
    QFETCH(Commands, afterwards);
    QFETCH(int, notSaved);

    // The uninterrupted run, held at the end of the session.
    ScriptedPrompts quietPrompts;
    auto uninterrupted = RunSession("uninterrupted", quietPrompts, session);
    QVERIFY(uninterrupted);
    const Snapshot atCrash = Snapshot::Of(*uninterrupted);

    // The same session in another folder, ended by destroying its window: no close, no
    // save question, as a crash ends it.
    ScriptedPrompts crashedPrompts;
    auto crashed = RunSession("crashed", crashedPrompts, session);
    QVERIFY(crashed);
    QCOMPARE(Snapshot::Of(*crashed).Pixels, atCrash.Pixels);
    QVERIFY(!crashed->State().Saved);
    const QByteArray partSaved = ReadAll("part.bdy");
    crashed.reset();
    QCOMPARE(ReadAll("digtemp.$$$"), atCrash.Journal); // nothing saved or emptied on the way out
    QCOMPARE(ReadAll("part.bdy"), partSaved);

    // Started again: one question, answered Yes.
    ScriptedPrompts prompts;
    prompts.MessageAnswers = {ModalResult::Yes};
    auto recovered = ShowWindow(prompts, StartIn::CurrentFolder);
    QVERIFY(recovered);
    const std::string points = std::to_string(atCrash.Journal.size() / 25);
    const std::string counted = notSaved < 0 ? points + " points that were not saved"
                                             : points + " points, " + std::to_string(notSaved) + " of them not saved";
    QCOMPARE(prompts.Log, std::vector<std::string>{"Confirm: The last session ended with " + counted + " (" + bitmap_
                                                   + "). Recover them?"});
    const Snapshot restored = Snapshot::Of(*recovered);
    QCOMPARE(restored.Journal, atCrash.Journal);
    QCOMPARE(restored.Menus, atCrash.Menus);
    QCOMPARE(restored.Units, atCrash.Units);
    QCOMPARE(restored.PenPosition, atCrash.PenPosition);
    QCOMPARE(restored.PenColor, atCrash.PenColor);
    QCOMPARE(restored.PenWidth, atCrash.PenWidth);
    QCOMPARE(restored.Pixels, atCrash.Pixels);
    CompareStates(recovered->State(), uninterrupted->State());
    QCOMPARE(recovered->Widgets().Map->size(), QSize(Width, Height));
    QCOMPARE(recovered->Context().OpenDialogFileName, uninterrupted->Context().OpenDialogFileName);

    // Going on from there is going on from the last click, up to the file saved.
    for (auto [window, scripted] : {std::pair{uninterrupted.get(), &quietPrompts}, std::pair{recovered.get(), &prompts}}) {
        QDir::setCurrent(root_.filePath(window == recovered.get() ? "crashed" : "uninterrupted"));
        afterwards(*window, *scripted);
        scripted->SaveAnswers = {QDir::current().absoluteFilePath("final.bdy").toStdString()};
        if (window->MenuEnabled(MenuItem::Save1))
            window->Save1Click();
        else
            window->SaveAs1Click();
        QVERIFY(window->State().Saved);
    }
    const QByteArray savedUninterrupted = ReadAll(QString::fromStdString(uninterrupted->State().BoundaryFileName));
    QVERIFY(savedUninterrupted.count("\r\n") > 10);
    QCOMPARE(ReadAll(QString::fromStdString(recovered->State().BoundaryFileName)), savedUninterrupted);
    QCOMPARE(Snapshot::Of(*recovered).Pixels, Snapshot::Of(*uninterrupted).Pixels);
    QCOMPARE(Snapshot::Of(*recovered).Menus, Snapshot::Of(*uninterrupted).Menus);
    QVERIFY(prompts.ErrorBoxes.empty());
}

// A crashed session answered No at the next start, then chosen in File > Recover Kept Session in
// that window: it comes back as it was after the last click, as start-up brings it back. The
// item stands beside the File menu's own items, which keep their texts and order.
void TestRecoveryWindow::keptSessionFromTheFileMenu()
{
    const Commands session = [](TDigitizer &w, ScriptedPrompts &) {
        w.Points1Click();
        PressOnMap(w, 60, 60);
        PressOnMap(w, 160, 70);
        PressOnMap(w, 150, 170);
        w.ClosePolygon1Click();
        PressOnMap(w, 250, 200);
        PressOnMap(w, 300, 240);
        w.Undo1Click();
    };
    ScriptedPrompts quietPrompts;
    auto uninterrupted = RunSession("uninterrupted", quietPrompts, session);
    QVERIFY(uninterrupted);
    const Snapshot atCrash = Snapshot::Of(*uninterrupted);
    ScriptedPrompts crashedPrompts;
    RunSession("crashed", crashedPrompts, session).reset();

    ScriptedPrompts prompts;
    prompts.MessageAnswers = {ModalResult::No};
    auto window = ShowWindow(prompts, StartIn::CurrentFolder);
    QVERIFY(window);
    QCOMPARE(ReadAll("digtemp.$$$.1"), atCrash.Journal);

    QStringList fileMenu;
    for (QAction *item : window->Widgets().File1->actions())
        fileMenu << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(fileMenu, (QStringList{"&Open...", "&Save", "Save &As...", "Ex&port...", "Export &World File for the Scan...",
                                    "Export &GeoTIFF Copy of the Scan...", "Recover &Kept Session...", "-",
                                    "E&xit"}));
    QVERIFY(window->Widgets().RecoverKeptSession1->isEnabled());

    prompts.Log.clear();
    prompts.KeptSessionAnswers = {std::size_t(0)};
    window->Widgets().RecoverKeptSession1->trigger();
    QCOMPARE(prompts.Log, std::vector<std::string>{"Kept sessions"});
    QCOMPARE(prompts.KeptSessionsShown.front().front().Map, bitmap_);
    const Snapshot restored = Snapshot::Of(*window);
    QCOMPARE(restored.Journal, atCrash.Journal);
    QCOMPARE(restored.Menus, atCrash.Menus);
    QCOMPARE(restored.Units, atCrash.Units);
    QCOMPARE(restored.PenPosition, atCrash.PenPosition);
    QCOMPARE(restored.PenColor, atCrash.PenColor);
    QCOMPARE(restored.Pixels, atCrash.Pixels);
    CompareStates(window->State(), uninterrupted->State());
    QVERIFY(prompts.ErrorBoxes.empty());
}

// Where the user was looking comes back with the session, at start-up and from the File menu:
// the zoom, and the pixel at the view's top left corner.
void TestRecoveryWindow::viewComesBackWithTheSession()
{
    const Commands session = [](TDigitizer &w, ScriptedPrompts &) {
        w.Points1Click();
        PressOnMap(w, 60, 60);
        PressOnMap(w, 160, 70);
        w.Widgets().Map->SetZoom(Zoom::In(4), QPoint(0, 0));
        w.Widgets().ScrollBox1->horizontalScrollBar()->setValue(4 * 150 + 2);
        w.Widgets().ScrollBox1->verticalScrollBar()->setValue(4 * 90);
    };
    ScriptedPrompts crashedPrompts;
    auto crashed = RunSession("crashed", crashedPrompts, session);
    QVERIFY(crashed);
    // The record learns the view once it has rested a moment, not at every step of a scroll.
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll("digtemp.rec").contains("\nView=4 1 150 90\n"), 10000);
    crashed.reset();

    ScriptedPrompts prompts;
    prompts.MessageAnswers = {ModalResult::Yes};
    auto recovered = ShowWindow(prompts, StartIn::CurrentFolder);
    QVERIFY(recovered);
    MapImage &map = *recovered->Widgets().Map;
    QTRY_VERIFY(map.CurrentZoom() == Zoom::In(4));
    QCOMPARE(map.TopLeftPixel(), QPoint(150, 90));
    QCOMPARE(recovered->Widgets().ZoomPanel->text(), QStringLiteral("Zoom 400%"));
    recovered.reset();

    // Set aside at the next start, then recovered from the File menu: the same view.
    ScriptedPrompts declining;
    declining.MessageAnswers = {ModalResult::No};
    auto window = ShowWindow(declining, StartIn::CurrentFolder);
    QVERIFY(window);
    QVERIFY(window->Widgets().Map->CurrentZoom() == Zoom());
    declining.KeptSessionAnswers = {std::size_t(0)};
    window->Widgets().RecoverKeptSession1->trigger();
    QVERIFY(window->Widgets().Map->CurrentZoom() == Zoom::In(4));
    QCOMPARE(window->Widgets().Map->TopLeftPixel(), QPoint(150, 90));
    QVERIFY(declining.ErrorBoxes.empty());
}

QTEST_MAIN(TestRecoveryWindow)
#include "tst_recoverywindow.moc"
