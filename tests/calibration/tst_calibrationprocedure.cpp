// The interactive calibration driven through its two entry points, CalibrateClick and a press
// on the picture, against a real picture loaded from a bitmap file: which questions come and
// in which order, the state after each answer, and the markers left in the picture.

#include "app/DigitizerContext.h"
#include "calibration/CalibrationProcedure.h"
#include "errors/Errors.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "support/TestPrinters.h"

// Registers ModalResult with the meta-type system, which QTest::addColumn and QFETCH need for the
// answer column in recalibrationQuestion_data.
Q_DECLARE_METATYPE(ModalResult)

namespace {

// The background differs from both marker colours, so VerifyMarkers can tell untouched pixels from
// marked ones.
const QRgb Background = qRgb(40, 90, 160);
const QRgb White = qRgb(255, 255, 255);
const QRgb Red = qRgb(255, 0, 0);

// These texts must match the procedure's wording character for character. The log comparisons and
// CancelAt both match against them verbatim.
const std::string RecalibrateQuestion = "Already calibrated. Do you really wish to re-calibrate?";
const std::string ClickSW = "Now click on the SW corner of the calibration rectangle";
const std::string ClickNE = "Now click on the NE corner of the calibration rectangle";
const std::string ClickNW = "Now click on the NW corner of the calibration rectangle";
const std::string ClickSE = "Now click on the SE corner of the calibration rectangle";
const std::string InvalidCoordinate = "Invalid map co-ordinate";
const std::string PoorCalibration = "Poor calibration - try again with new calibration points";
// The dialog captions. ExecuteCalibrateDlg compares against SWCaption to choose which typed pair
// to supply.
const std::string SWCaption = "Calibrate SW point";
const std::string NECaption = "Calibrate NE point";

// Scripted answers plus what the tests need to see: the kind and buttons of every message
// box, one question the user cancels, the texts typed when no answer is queued, and a hook
// that looks at the window while the statistics dialog is open.
class CalibrationPrompts : public ScriptedPrompts {
public:
    // One message box as shown, stored in the order shown. Tests index from the back of Boxes to
    // find the last question or error.
    struct Box {
        std::string Text;
        MessageKind Kind;
        MessageButtons Buttons;
    };
    std::vector<Box> Boxes;
    std::string CancelAt; // a box's text or a dialog's caption
    // Supplied only when no co-ordinate answer is queued, so a whole calibration runs without
    // scripting every dialog. Any caption other than SWCaption gets the NE pair.
    std::pair<std::string, std::string> TypedAtSW{"200", "300"};
    std::pair<std::string, std::string> TypedAtNE{"216", "316"};
    // Goes into every pair supplied from TypedAtSW or TypedAtNE.
    bool DegreesChosen = false;
    // Runs before the base statistics dialog, so it sees the state and view as they stand while
    // that dialog is open.
    std::function<void()> WhileStatisticsShown;

    ModalResult MessageDlg(const std::string &text, MessageKind kind, MessageButtons buttons) override
    {
        // Recorded before the base class answers, so Boxes lists every box, whether its answer
        // came from the queue or not.
        Boxes.push_back({text, kind, buttons});
        // Pushing to the front makes Cancel the answer to this box ahead of anything queued. Every
        // box with this text gets a Cancel, not just the first.
        if (text == CancelAt)
            MessageAnswers.push_front(ModalResult::Cancel);
        return ScriptedPrompts::MessageDlg(text, kind, buttons);
    }

    CoordinateAnswer ExecuteCalibrateDlg(const CoordinateRequest &request) override
    {
        // For the caption being cancelled nothing is added, and the base class answers from
        // whatever is queued. cancelAtEachPrompt expects an empty queue there to end the
        // procedure.
        if (CoordinateAnswers.empty() && request.Caption != CancelAt) {
            const auto &typed = request.Caption == SWCaption ? TypedAtSW : TypedAtNE;
            // The leading true is the same flag that bothTextsConverted sets to false to give up
            // at a dialog.
            CoordinateAnswers.push_back({true, typed.first, typed.second, DegreesChosen});
        }
        return ScriptedPrompts::ExecuteCalibrateDlg(request);
    }

    void ExecuteStatisticsDlg(const StatisticsTexts &texts, const std::optional<CalibrationCheckTexts> &check,
                              const std::string &origin) override
    {
        if (WhileStatisticsShown)
            WhileStatisticsShown();
        ScriptedPrompts::ExecuteStatisticsDlg(texts, check, origin);
    }
};

// A freshly opened picture of one flat colour, with the document reset as Open leaves it.
struct CalibrationRun {
    // The bitmap is written into this temporary folder. QTemporaryDir removes the folder when the
    // run is destroyed.
    QTemporaryDir folder;
    DigitizerState state;
    RecordingView view;
    CalibrationPrompts prompts;
    MapPicture picture;
    // ctx is declared after the members it is built from, so they are constructed before it.
    DigitizerContext ctx{state, view, prompts, picture, {}, {}};
    // Every press made through Press, in order, for VerifyMarkers to check.
    std::vector<QPoint> presses;
    // Every area the picture reported through DrawingChanged since the hook was installed.
    std::vector<QRect> repainted;

    CalibrationRun(int width, int height)
    {
        // The picture is written as a BMP file and read back through MapPicture::Load, so the
        // procedure works on a picture loaded from disk.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Background);
        const QString path = folder.filePath(QStringLiteral("map.bmp"));
        if (!image.save(path, "BMP"))
            qFatal("cannot write the test bitmap");
        picture.Load(path.toStdString());
        // Installed after Load, so only areas reported from here on are recorded.
        picture.DrawingChanged = [this](const QRect &area) { repainted.push_back(area); };
        ResetDocument(state, view);
        // Calibrate1 is enabled by hand after the reset.
        view.SetMenuEnabled(MenuItem::Calibrate1, true);
    }

    void Press(int x, int y)
    {
        // Recorded before the call, so a press that throws still counts, and VerifyMarkers then
        // expects its marker as well.
        presses.push_back(QPoint(x, y));
        CalibrationPress(ctx, x, y);
    }

    // Presses the given screen positions in turn for as long as the procedure wants presses.
    void PressWhileCalibrating(const std::vector<QPoint> &corners)
    {
        // Stops as soon as Calibrating drops, so a cancel or refusal ends the presses. The number
        // of presses made then shows where the procedure stopped.
        for (const QPoint &corner : corners) {
            if (!state.Calibrating)
                return;
            Press(corner.x(), corner.y());
        }
    }
};

// A 300 x 200 picture with a calibration rectangle square to it. Screen positions in the order
// of the presses, SW, NE, NW, SE; upright they are (30, 30), (270, 170), (30, 170), (270, 30).
const int PictureWidth = 300;
const int PictureHeight = 200;
const std::vector<QPoint> SquareCorners{{30, 170}, {270, 30}, {30, 30}, {270, 170}};

PixelPosition Upright(const QPoint &screen, int height)
{
    // Upright rows count up from the bottom: on a 200-row picture, screen row 0 is upright row 200
    // and screen row 199 is upright row 1.
    return {screen.x(), height - screen.y()};
}

// The marker's colour at (px, py) for a press at (x, y), or nullopt outside its square.
std::optional<QRgb> MarkerColour(int x, int y, int px, int py)
{
    // The square spans x − 5 to x + 3 and y − 4 to y + 4, nine pixels each way, set one column
    // left of centre. A press at (30, 170) covers columns 25–33 and rows 166–174.
    if (px < x - 5 || px > x + 3 || py < y - 4 || py > y + 4)
        return std::nullopt;
    // The outline is red. A red horizontal line on row y from x − 4 to x + 3 and a red vertical
    // line on column x − 1 from y − 4 to y + 3 cross inside it, and the rest is white.
    const bool outline = px == x - 5 || px == x + 3 || py == y - 4 || py == y + 4;
    const bool horizontal = py == y && px >= x - 4 && px < x + 4;
    const bool vertical = px == x - 1 && py >= y - 4 && py < y + 4;
    return outline || horizontal || vertical ? Red : White;
}

// Every press left its marker, and a ring of untouched pixels around it (the horizontal line's
// left-out end point at (x + 4, y) among them). Presses must lie apart from one another.
void VerifyMarkers(const CalibrationRun &run)
{
    for (const QPoint &press : run.presses) {
        // Rows y − 6 to y + 6 and columns x − 7 to x + 5 take in the square plus two pixels all
        // round. Those extra pixels must still show the background.
        for (int py = press.y() - 6; py <= press.y() + 6; ++py) {
            for (int px = press.x() - 7; px <= press.x() + 5; ++px) {
                // Pixels off the picture are skipped, because the checked window of a press near
                // an edge extends past the picture.
                if (px < 0 || py < 0 || px >= run.picture.Width() || py >= run.picture.Height())
                    continue;
                const QRgb expected = MarkerColour(press.x(), press.y(), px, py).value_or(Background);
                // The top byte is masked off on both sides, so only the red, green and blue values
                // are compared.
                const QRgb actual = run.picture.Pixel(px, py) & 0xFFFFFFu;
                if (actual != (expected & 0xFFFFFFu))
                    QFAIL(qPrintable(QStringLiteral("press (%1, %2): pixel (%3, %4) is %5, expected %6")
                                         .arg(press.x()).arg(press.y()).arg(px).arg(py)
                                         .arg(actual, 6, 16, QLatin1Char('0'))
                                         .arg(expected & 0xFFFFFFu, 6, 16, QLatin1Char('0'))));
            }
        }
        // The view is told about the whole square, so it repaints all of it.
        QRect told;
        // Only the union of the reported areas is checked against the square; how they were split
        // into separate reports does not matter.
        for (const QRect &area : run.repainted)
            told |= area;
        // The square is clipped to the picture first, because a press on row 0 reaches four rows
        // above it.
        const QRect square = QRect(QPoint(press.x() - 5, press.y() - 4), QPoint(press.x() + 3, press.y() + 4))
                                 .intersected(QRect(0, 0, run.picture.Width(), run.picture.Height()));
        QVERIFY2(told.contains(square), "the changed area was not reported");
    }
}

QStringList Lines(const std::vector<std::string> &texts)
{
    QStringList lines;
    for (const std::string &text : texts)
        lines.append(QString::fromStdString(text));
    return lines;
}

QStringList LogAfter(const ScriptedPrompts &prompts, std::size_t first)
{
    // Returns the entries from index first to the end, that is, what was logged after an earlier
    // Log size was taken.
    return Lines({prompts.Log.begin() + static_cast<std::ptrdiff_t>(first), prompts.Log.end()});
}

void CompleteSquareCalibration(CalibrationRun &run)
{
    // Starts the procedure and presses the four square corners, stopping early if the procedure
    // ends.
    CalibrateClick(run.ctx);
    run.PressWhileCalibrating(SquareCorners);
}

} // namespace

// Every slot builds its own CalibrationRun, so pictures, state and scripted answers never carry
// over between slots.
class TestCalibrationProcedure : public QObject {
    Q_OBJECT

private slots:
    void wholeCalibration_data();
    void wholeCalibration();
    void cancelAtEachPrompt_data();
    void cancelAtEachPrompt();
    void recalibrationQuestion_data();
    void recalibrationQuestion();
    void newCalibrationMidway_data();
    void newCalibrationMidway();
    void invalidThenValidCoordinates_data();
    void invalidThenValidCoordinates();
    void bothTextsConverted_data();
    void bothTextsConverted();
    void acceptedNumberTexts_data();
    void acceptedNumberTexts();
    void overflowAbandonsPress_data();
    void overflowAbandonsPress();
    void poorCalibrationRejected();
    void uprightRowOfPress_data();
    void uprightRowOfPress();
};

void TestCalibrationProcedure::wholeCalibration_data()
{
    QTest::addColumn<bool>("degreesAtSW");
    QTest::addColumn<bool>("degreesAtNE");
    QTest::addColumn<QString>("unitsPanel");

    // The NE dialog's units choice is disabled and must never change the units.
    QTest::newRow("kilometres") << false << true << "Kilometres";
    // Only the SW choice decides the units: the degrees row picks degrees at SW and kilometres at
    // NE.
    QTest::newRow("degrees") << true << false << "Degrees";
}

void TestCalibrationProcedure::wholeCalibration()
{
    QFETCH(bool, degreesAtSW);
    QFETCH(bool, degreesAtNE);
    QFETCH(QString, unitsPanel);

    CalibrationRun run(PictureWidth, PictureHeight);
    // Queued answers take precedence over TypedAtSW and TypedAtNE, which only fill an empty queue.
    run.prompts.CoordinateAnswers = {{true, "200", "300", degreesAtSW},
                                     {true, "216", "316", degreesAtNE}};
    bool digitizeEnabledDuringStatistics = false;
    std::string unitsDuringStatistics;
    std::string headerDuringStatistics;
    // Captured while the statistics dialog is open, to separate what the procedure does before
    // that dialog closes from what it does after.
    run.prompts.WhileStatisticsShown = [&] {
        digitizeEnabledDuringStatistics = run.view.MenuEnabled(MenuItem::Digitize1);
        unitsDuringStatistics = run.view.PanelText(StatusPanel::Units);
        headerDuringStatistics = run.state.BitmapHeaderLine;
    };

    CompleteSquareCalibration(run);

    // No co-ordinate dialog follows the NW and SE presses; only SW and NE take typed co-ordinates.
    const std::vector<std::string> expectedLog{
        "Information: " + ClickSW, "Co-ordinates: " + SWCaption, "Information: " + ClickNE,
        "Co-ordinates: " + NECaption, "Information: " + ClickNW, "Information: " + ClickSE,
        "Statistics"};
    QCOMPARE(Lines(run.prompts.Log), Lines(expectedLog));
    // Every box in this run is a corner prompt, and each must be Information with OK and Cancel.
    for (const auto &box : run.prompts.Boxes) {
        QCOMPARE(box.Kind, MessageKind::Information);
        QCOMPARE(box.Buttons, MessageButtons(ButtonOK | ButtonCancel));
    }

    QCOMPARE(run.prompts.CoordinateRequests.size(), std::size_t(2));
    const CoordinateRequest &sw = run.prompts.CoordinateRequests[0];
    const CoordinateRequest &ne = run.prompts.CoordinateRequests[1];
    QVERIFY(sw.UnitsEnabled);
    QVERIFY(!sw.KeepTexts);
    // The dialog shows upright positions: screen (30, 170) on the 200-row picture is (30, 30).
    QCOMPARE(sw.PixelXText, std::string("30"));
    QCOMPARE(sw.PixelYText, std::string("30"));
    // The NE dialog has its units choice disabled.
    QVERIFY(!ne.UnitsEnabled);
    QVERIFY(!ne.KeepTexts);
    QCOMPARE(ne.PixelXText, std::string("270"));
    QCOMPARE(ne.PixelYText, std::string("170"));

    const DigitizerState &s = run.state;
    QVERIFY(!s.Calibrating);
    QVERIFY(s.Calibrated);
    QCOMPARE(s.CalibStep, 4);
    QVERIFY(s.SWSet && s.NESet && s.NWSet && s.SESet);
    QCOMPARE(s.SWPixel, Upright(SquareCorners[0], PictureHeight));
    QCOMPARE(s.NEPixel, Upright(SquareCorners[1], PictureHeight));
    QCOMPARE(s.NWPixel, Upright(SquareCorners[2], PictureHeight));
    QCOMPARE(s.SEPixel, Upright(SquareCorners[3], PictureHeight));
    QCOMPARE(s.MapSW.E0, 200.0);
    QCOMPARE(s.MapSW.N0, 300.0);
    QCOMPARE(s.MapNE.E1, 216.0);
    QCOMPARE(s.MapNE.N1, 316.0);
    // The units come from the SW answer alone.
    QCOMPARE(s.DegreeUnits, degreesAtSW);

    // Completion order: Digitize menu and header before the statistics close, units after.
    QVERIFY(digitizeEnabledDuringStatistics);
    QCOMPARE(unitsDuringStatistics, std::string("Pixels"));
    // The bitmap header lists SW's upright position, then NE's.
    QCOMPARE(headerDuringStatistics, std::string("{ BitMap calibration co-ordinates:    30 30 270 170 }"));
    QVERIFY(run.view.MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(QString::fromStdString(run.view.PanelText(StatusPanel::Units)), unitsPanel);
    QVERIFY(!s.HeaderPending);
    // The map header lists both typed points to four decimals.
    QCOMPARE(s.MapHeaderLine, std::string("{ Map calibration co-ordinates: 200.0000 300.0000 216.0000 316.0000 }"));

    QCOMPARE(run.presses.size(), std::size_t(4));
    VerifyMarkers(run);
}

void TestCalibrationProcedure::cancelAtEachPrompt_data()
{
    QTest::addColumn<QString>("cancelAt");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("calibStep");
    QTest::addColumn<bool>("swSet");
    QTest::addColumn<bool>("neSet");
    QTest::addColumn<bool>("nwSet");

    // Cancelling at a corner's box leaves CalibStep at that corner's number (NE 2, NW 3, SE 4),
    // except at the first box, where it is still 0. Cancelling a dialog leaves the step of the
    // corner just pressed.
    QTest::newRow("SW box") << QString::fromStdString(ClickSW) << 0 << 0 << false << false << false;
    QTest::newRow("SW dialog") << QString::fromStdString(SWCaption) << 1 << 1 << false << false << false;
    QTest::newRow("NE box") << QString::fromStdString(ClickNE) << 1 << 2 << true << false << false;
    QTest::newRow("NE dialog") << QString::fromStdString(NECaption) << 2 << 2 << true << false << false;
    QTest::newRow("NW box") << QString::fromStdString(ClickNW) << 2 << 3 << true << true << false;
    QTest::newRow("SE box") << QString::fromStdString(ClickSE) << 3 << 4 << true << true << true;
}

void TestCalibrationProcedure::cancelAtEachPrompt()
{
    QFETCH(QString, cancelAt);
    QFETCH(int, presses);
    QFETCH(int, calibStep);
    QFETCH(bool, swSet);
    QFETCH(bool, neSet);
    QFETCH(bool, nwSet);

    CalibrationRun run(PictureWidth, PictureHeight);
    run.prompts.CancelAt = cancelAt.toStdString();
    CompleteSquareCalibration(run);

    QCOMPARE(int(run.presses.size()), presses);
    // The last prompt logged is the one cancelled. Each log entry ends with the box's text or the
    // dialog's caption.
    QVERIFY(QString::fromStdString(run.prompts.Log.back()).endsWith(cancelAt));
    const DigitizerState &s = run.state;
    QVERIFY(!s.Calibrating);
    QVERIFY(!s.Calibrated);
    QCOMPARE(s.CalibStep, calibStep);
    QCOMPARE(s.SWSet, swSet);
    QCOMPARE(s.NESet, neSet);
    QCOMPARE(s.NWSet, nwSet);
    QVERIFY(!s.SESet);
    QVERIFY(!s.HeaderPending);
    // A cancelled calibration never reaches the statistics, never enables Digitize, and leaves the
    // units panel at Pixels.
    QVERIFY(run.prompts.StatisticsShown.empty());
    QVERIFY(!run.view.MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(run.view.PanelText(StatusPanel::Units), std::string("Pixels"));
    if (swSet)
        QCOMPARE(s.SWPixel, Upright(SquareCorners[0], PictureHeight));
    if (neSet)
        QCOMPARE(s.NEPixel, Upright(SquareCorners[1], PictureHeight));
    // Markers from presses made before the cancel stay in the picture.
    VerifyMarkers(run);
}

void TestCalibrationProcedure::recalibrationQuestion_data()
{
    QTest::addColumn<ModalResult>("answer");
    QTest::addColumn<bool>("restarts");

    QTest::newRow("No keeps the calibration") << ModalResult::No << false;
    QTest::newRow("Yes starts again") << ModalResult::Yes << true;
    // Only No keeps the calibration; a box closed some other way does not.
    QTest::newRow("closed without answer") << ModalResult::None << true;
}

void TestCalibrationProcedure::recalibrationQuestion()
{
    QFETCH(ModalResult, answer);
    QFETCH(bool, restarts);

    CalibrationRun run(PictureWidth, PictureHeight);
    CompleteSquareCalibration(run);
    QVERIFY(run.state.Calibrated);
    // Points were digitized and saved once under this calibration.
    run.state.Saved = false;
    run.view.SetMenuEnabled(MenuItem::Edit2, true);
    run.view.SetMenuEnabled(MenuItem::SaveAs1, true);
    run.view.SetMenuEnabled(MenuItem::Save1, true);
    const std::string bitmapHeader = run.state.BitmapHeaderLine;
    const std::string mapHeader = run.state.MapHeaderLine;

    const std::size_t before = run.prompts.Log.size();
    // The queued answer goes to the confirmation. On a restart the following SW box finds the
    // queue empty, as every box did in the first calibration.
    run.prompts.MessageAnswers.push_back(answer);
    CalibrateClick(run.ctx);

    std::vector<std::string> expectedLog{"Confirm: " + RecalibrateQuestion};
    if (restarts)
        expectedLog.push_back("Information: " + ClickSW);
    QCOMPARE(LogAfter(run.prompts, before), Lines(expectedLog));
    // On a restart the SW box follows the question, so the question is second from last; otherwise
    // it is the last box.
    const auto &question = run.prompts.Boxes[run.prompts.Boxes.size() - expectedLog.size()];
    QCOMPARE(question.Kind, MessageKind::Confirmation);
    QCOMPARE(question.Buttons, MessageButtons(ButtonYes | ButtonNo));

    const DigitizerState &s = run.state;
    QCOMPARE(s.Calibrating, restarts);
    QCOMPARE(s.Calibrated, !restarts);
    QCOMPARE(s.SWSet, !restarts);
    QCOMPARE(s.SESet, !restarts);
    // A restart disables Digitize and returns the units panel to Pixels; answering No leaves
    // Kilometres.
    QCOMPARE(run.view.MenuEnabled(MenuItem::Digitize1), !restarts);
    QCOMPARE(run.view.PanelText(StatusPanel::Units), std::string(restarts ? "Pixels" : "Kilometres"));
    if (restarts)
        QCOMPARE(s.CalibStep, 1);
    // Whatever the answer, the digitized document is left alone.
    QVERIFY(!s.Saved);
    QVERIFY(run.view.MenuEnabled(MenuItem::Edit2));
    QVERIFY(run.view.MenuEnabled(MenuItem::SaveAs1));
    QVERIFY(run.view.MenuEnabled(MenuItem::Save1));
    // The SW pixel survives the restart even though SWSet is cleared, and the header lines keep
    // the old calibration's text until a new one is accepted.
    QCOMPARE(s.SWPixel, Upright(SquareCorners[0], PictureHeight));
    QCOMPARE(s.BitmapHeaderLine, bitmapHeader);
    QCOMPARE(s.MapHeaderLine, mapHeader);

    if (restarts) {
        // The new calibration, once accepted, rebuilds the header lines from its own figures.
        run.prompts.TypedAtSW = {"-4.5", "52"};
        run.prompts.TypedAtNE = {"-3.5", "52.5"};
        // These corners lie clear of the first four, so each marker's ring can be checked
        // separately.
        const std::vector<QPoint> shifted{{60, 160}, {240, 40}, {60, 40}, {240, 160}};
        run.PressWhileCalibrating(shifted);
        QVERIFY(s.Calibrated);
        // Screen (60, 160) and (240, 40) are upright (60, 40) and (240, 160).
        QCOMPARE(s.BitmapHeaderLine, std::string("{ BitMap calibration co-ordinates:    60 40 240 160 }"));
        QCOMPARE(s.MapHeaderLine,
                 std::string("{ Map calibration co-ordinates: -4.5000 52.0000 -3.5000 52.5000 }"));
        // The pairs come from TypedAtSW and TypedAtNE, because the queue is empty. With
        // DegreesChosen false, the units come back as Kilometres.
        QCOMPARE(run.view.PanelText(StatusPanel::Units), std::string("Kilometres"));
    }
    VerifyMarkers(run);
}

void TestCalibrationProcedure::newCalibrationMidway_data()
{
    QTest::addColumn<int>("pressesBefore");

    QTest::newRow("waiting for NE") << 1;
    QTest::newRow("waiting for NW") << 2;
    QTest::newRow("waiting for SE") << 3;
}

void TestCalibrationProcedure::newCalibrationMidway()
{
    QFETCH(int, pressesBefore);

    CalibrationRun run(PictureWidth, PictureHeight);
    CalibrateClick(run.ctx);
    // pressesBefore presses leave the procedure waiting for corner number pressesBefore + 1.
    run.PressWhileCalibrating({SquareCorners.begin(), SquareCorners.begin() + pressesBefore});
    QVERIFY(run.state.Calibrating);
    QCOMPARE(run.state.CalibStep, pressesBefore + 1);

    // No confirmation: nothing is calibrated yet, so the command simply starts again.
    const std::size_t before = run.prompts.Log.size();
    CalibrateClick(run.ctx);
    QCOMPARE(LogAfter(run.prompts, before), Lines({"Information: " + ClickSW}));
    QVERIFY(run.state.Calibrating);
    QCOMPARE(run.state.CalibStep, 1);
    // All four set flags are cleared, including those set by the presses already made.
    QVERIFY(!run.state.SWSet && !run.state.NESet && !run.state.NWSet && !run.state.SESet);

    const std::vector<QPoint> again{{50, 150}, {250, 50}, {50, 50}, {250, 150}};
    const std::size_t requestsBefore = run.prompts.CoordinateRequests.size();
    run.PressWhileCalibrating(again);
    // The first dialog after the restart is for SW again.
    QCOMPARE(run.prompts.CoordinateRequests.at(requestsBefore).Caption, SWCaption);
    QVERIFY(run.state.Calibrated);
    QCOMPARE(run.state.SWPixel, Upright(again[0], PictureHeight));
    QCOMPARE(run.state.SEPixel, Upright(again[3], PictureHeight));
    VerifyMarkers(run);
}

void TestCalibrationProcedure::invalidThenValidCoordinates_data()
{
    QTest::addColumn<bool>("atNE");
    QTest::addColumn<QString>("easting");
    QTest::addColumn<QString>("northing");

    QTest::newRow("letters") << false << "abc" << "300";
    QTest::newRow("comma") << false << "200" << "1,5";
    // A trailing blank is refused, whereas acceptedNumberTexts accepts a leading one.
    QTest::newRow("trailing blank") << false << "200 " << "300";
    QTest::newRow("both empty") << false << "" << "";
    QTest::newRow("lone minus") << true << "-" << "316";
    QTest::newRow("exponent without digits") << true << "216" << "1e";
    QTest::newRow("second point") << true << "2.1.6" << "316";
}

void TestCalibrationProcedure::invalidThenValidCoordinates()
{
    QFETCH(bool, atNE);
    QFETCH(QString, easting);
    QFETCH(QString, northing);

    CalibrationRun run(PictureWidth, PictureHeight);
    CalibrateClick(run.ctx);
    // For an NE row, SW is captured first with the default typed pair.
    if (atNE)
        run.Press(SquareCorners[0].x(), SquareCorners[0].y());
    const std::string caption = atNE ? NECaption : SWCaption;
    const std::pair<std::string, std::string> valid = atNE ? run.prompts.TypedAtNE : run.prompts.TypedAtSW;
    // Queued after the SW press, so only the corner under test gets the invalid pair followed by
    // the valid one.
    run.prompts.CoordinateAnswers = {{true, easting.toStdString(), northing.toStdString(), false},
                                     {true, valid.first, valid.second, false}};
    const std::size_t before = run.prompts.Log.size();
    const std::size_t requestsBefore = run.prompts.CoordinateRequests.size();
    const QPoint corner = SquareCorners[atNE ? 1 : 0];
    run.Press(corner.x(), corner.y());

    // The expected sequence: the dialog, the error box, the same dialog again, then the next
    // corner's box.
    const std::vector<std::string> expectedLog{"Co-ordinates: " + caption, "Error: " + InvalidCoordinate,
                                               "Co-ordinates: " + caption,
                                               "Information: " + (atNE ? ClickNW : ClickNE)};
    QCOMPARE(LogAfter(run.prompts, before), Lines(expectedLog));
    // The error box is second from last, because the next corner's Information box follows it.
    const auto &errorBox = run.prompts.Boxes[run.prompts.Boxes.size() - 2];
    QCOMPARE(errorBox.Kind, MessageKind::Error);
    QCOMPARE(errorBox.Buttons, MessageButtons(ButtonOK));

    const CoordinateRequest &first = run.prompts.CoordinateRequests.at(requestsBefore);
    const CoordinateRequest &retry = run.prompts.CoordinateRequests.at(requestsBefore + 1);
    QVERIFY(!first.KeepTexts);
    // Only the retry keeps the typed texts. It shows the same pixel position and the same units
    // setting as the first dialog.
    QVERIFY(retry.KeepTexts);
    QCOMPARE(retry.Caption, first.Caption);
    QCOMPARE(retry.UnitsEnabled, !atNE);
    QCOMPARE(retry.PixelXText, first.PixelXText);
    QCOMPARE(retry.PixelYText, first.PixelYText);

    const double storedEasting = atNE ? run.state.MapNE.E1 : run.state.MapSW.E0;
    const double storedNorthing = atNE ? run.state.MapNE.N1 : run.state.MapSW.N0;
    QCOMPARE(storedEasting, std::stod(valid.first));
    QCOMPARE(storedNorthing, std::stod(valid.second));
    // The step moves on to the next corner: 2 after SW, 3 after NE.
    QCOMPARE(run.state.CalibStep, atNE ? 3 : 2);
    QVERIFY(run.state.Calibrating);
    VerifyMarkers(run);
}

void TestCalibrationProcedure::bothTextsConverted_data()
{
    QTest::addColumn<QString>("easting");
    QTest::addColumn<QString>("northing");
    QTest::addColumn<bool>("eastingValid");
    QTest::addColumn<double>("validValue");

    QTest::newRow("easting invalid") << "abc" << "316.5" << false << 316.5;
    QTest::newRow("northing invalid") << "216.5" << "x" << true << 216.5;
    // "1e5x" is refused as a whole, even though it begins with a valid number.
    QTest::newRow("easting overlong exponent") << "1e5x" << "-0.25" << false << -0.25;
}

void TestCalibrationProcedure::bothTextsConverted()
{
    QFETCH(QString, easting);
    QFETCH(QString, northing);
    QFETCH(bool, eastingValid);
    QFETCH(double, validValue);

    CalibrationRun run(PictureWidth, PictureHeight);
    // The −1 preset shows which of the two values was written.
    run.state.MapSW = {-1.0, -1.0};
    CalibrateClick(run.ctx);
    // The user gives up at the dialog shown again after the error box, so the fields keep what
    // the refused entry put there: the valid text was converted and stored all the same.
    run.prompts.CoordinateAnswers = {{true, easting.toStdString(), northing.toStdString(), false},
                                     {false, {}, {}, false}};
    run.Press(SquareCorners[0].x(), SquareCorners[0].y());

    // The false flag gives up at the retried dialog, so the log ends with its caption and SW is
    // never set.
    QCOMPARE(run.prompts.Log.back(), "Co-ordinates: " + SWCaption);
    QCOMPARE(eastingValid ? run.state.MapSW.E0 : run.state.MapSW.N0, validValue);
    QVERIFY(!run.state.Calibrating);
    QVERIFY(!run.state.SWSet);
}

void TestCalibrationProcedure::acceptedNumberTexts_data()
{
    QTest::addColumn<QString>("easting");
    QTest::addColumn<QString>("northing");
    QTest::addColumn<double>("expectedEasting");
    QTest::addColumn<double>("expectedNorthing");

    // A leading blank and an upper-case exponent are both accepted.
    QTest::newRow("leading blank, exponent") << " 12.5" << "-3.25E2" << 12.5 << -325.0;
    // "." and "E5" have no mantissa digits, yet both are accepted and stored as 0.
    QTest::newRow("no mantissa digits") << "." << "E5" << 0.0 << 0.0;
    // "1e-400" is below the smallest double and is stored as 0, not refused, unlike the
    // overflowing texts in overflowAbandonsPress.
    QTest::newRow("plus sign, underflow") << "+7" << "1e-400" << 7.0 << 0.0;
}

void TestCalibrationProcedure::acceptedNumberTexts()
{
    QFETCH(QString, easting);
    QFETCH(QString, northing);
    QFETCH(double, expectedEasting);
    QFETCH(double, expectedNorthing);

    CalibrationRun run(PictureWidth, PictureHeight);
    run.state.MapSW = {-1.0, -1.0};
    CalibrateClick(run.ctx);
    // Set after CalibrateClick. The queue is empty, so ExecuteCalibrateDlg supplies this pair to
    // the SW dialog.
    run.prompts.TypedAtSW = {easting.toStdString(), northing.toStdString()};
    run.Press(SquareCorners[0].x(), SquareCorners[0].y());

    QCOMPARE(run.prompts.Log.back(), "Information: " + ClickNE);
    QCOMPARE(run.state.MapSW.E0, expectedEasting);
    QCOMPARE(run.state.MapSW.N0, expectedNorthing);
    QVERIFY(run.state.SWSet);
}

void TestCalibrationProcedure::overflowAbandonsPress_data()
{
    QTest::addColumn<int>("corner");
    QTest::addColumn<QString>("easting");
    QTest::addColumn<QString>("northing");

    // Corner 1 is SW and corner 2 is NE. Each row has one text past the double range, of either
    // sign.
    QTest::newRow("SW easting") << 1 << "1e999" << "300";
    QTest::newRow("SW northing") << 1 << "200" << "-1E+400";
    QTest::newRow("NE easting") << 2 << "-1e999" << "316";
    QTest::newRow("NE northing") << 2 << "216" << "2e308";
}

void TestCalibrationProcedure::overflowAbandonsPress()
{
    QFETCH(int, corner);
    QFETCH(QString, easting);
    QFETCH(QString, northing);

    CalibrationRun run(PictureWidth, PictureHeight);
    CalibrateClick(run.ctx);
    // For NE, SW is pressed first with the default pair.
    if (corner == 2)
        run.Press(SquareCorners[0].x(), SquareCorners[0].y());
    const std::string caption = corner == 1 ? SWCaption : NECaption;

    run.prompts.CoordinateAnswers = {{true, easting.toStdString(), northing.toStdString(), false}};
    const std::size_t before = run.prompts.Log.size();
    const QPoint first = SquareCorners[std::size_t(corner - 1)];
    bool overflowRaised = false;
    try {
        // The FloatingPointError escapes Press, so the test catches it to check its kind and
        // message.
        run.Press(first.x(), first.y());
    } catch (const FloatingPointError &error) {
        overflowRaised = error.Fault() == FloatingPointError::Kind::Overflow
                         && std::string(error.what()) == "Floating point overflow";
    }
    QVERIFY(overflowRaised);
    // Only the dialog was shown; no next-corner box follows the overflow.
    QCOMPARE(LogAfter(run.prompts, before), Lines({"Co-ordinates: " + caption}));
    QVERIFY(run.state.Calibrating);
    // The step stays at the corner being captured, and that corner's set flag stays down.
    QCOMPARE(run.state.CalibStep, corner);
    QCOMPARE(run.state.SWSet, corner == 2);
    QVERIFY(!run.state.NESet);

    // The next press captures the same corner, with the dialog prepared afresh.
    const QPoint second = first + QPoint(20, 0);
    const std::size_t requestsBefore = run.prompts.CoordinateRequests.size();
    run.Press(second.x(), second.y());
    const CoordinateRequest &request = run.prompts.CoordinateRequests.at(requestsBefore);
    QCOMPARE(request.Caption, caption);
    // KeepTexts is false here, unlike the retry after an invalid entry in
    // invalidThenValidCoordinates.
    QVERIFY(!request.KeepTexts);
    QCOMPARE(request.PixelXText, std::to_string(second.x()));
    QCOMPARE(run.state.CalibStep, corner + 1);
    QCOMPARE(corner == 1 ? run.state.SWPixel : run.state.NEPixel, Upright(second, PictureHeight));
    VerifyMarkers(run);
}

void TestCalibrationProcedure::poorCalibrationRejected()
{
    CalibrationRun run(PictureWidth, PictureHeight);
    run.state.BitmapHeaderLine = "previous bitmap line";
    run.state.MapHeaderLine = "previous map line";
    // NW and SE pressed in each other's places: both edge sums cancel and the slopes explode.
    const std::vector<QPoint> swapped{SquareCorners[0], SquareCorners[1], SquareCorners[3], SquareCorners[2]};
    CalibrateClick(run.ctx);
    run.PressWhileCalibrating(swapped);

    QCOMPARE(run.presses.size(), std::size_t(4));
    // The refusal ends with an Error box offering OK only, and the statistics dialog never
    // appears.
    QCOMPARE(run.prompts.Log.back(), "Error: " + PoorCalibration);
    QCOMPARE(run.prompts.Boxes.back().Kind, MessageKind::Error);
    QCOMPARE(run.prompts.Boxes.back().Buttons, MessageButtons(ButtonOK));
    QVERIFY(run.prompts.StatisticsShown.empty());
    const DigitizerState &s = run.state;
    QVERIFY(!s.Calibrating);
    QVERIFY(!s.Calibrated);
    QVERIFY(s.SWSet && s.NESet && s.NWSet && s.SESet);
    // All four corners stay captured, and CalibStep stays at 4.
    QCOMPARE(s.CalibStep, 4);
    QVERIFY(!s.HeaderPending);
    // The earlier header lines are kept, because no new ones are built for a refused calibration.
    QCOMPARE(s.BitmapHeaderLine, std::string("previous bitmap line"));
    QCOMPARE(s.MapHeaderLine, std::string("previous map line"));
    QVERIFY(!run.view.MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(run.view.PanelText(StatusPanel::Units), std::string("Pixels"));
    VerifyMarkers(run);
}

void TestCalibrationProcedure::uprightRowOfPress_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("uprightY");

    // The upright y is height − y: top row 0 gives 200, bottom row 199 gives 1, and row 57 gives
    // 143.
    QTest::newRow("top row") << 200 << 40 << 0 << 200;
    QTest::newRow("bottom row") << 200 << 40 << 199 << 1;
    QTest::newRow("middle row") << 200 << 0 << 57 << 143;
    // x 299 is the last column of the 300-pixel-wide picture.
    QTest::newRow("short picture, top row") << 64 << 299 << 0 << 64;
    QTest::newRow("short picture, bottom row") << 64 << 10 << 63 << 1;
}

void TestCalibrationProcedure::uprightRowOfPress()
{
    QFETCH(int, height);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, uprightY);

    CalibrationRun run(PictureWidth, height);
    CalibrateClick(run.ctx);
    run.Press(x, y);

    QCOMPARE(run.prompts.CoordinateRequests.size(), std::size_t(1));
    QCOMPARE(run.prompts.CoordinateRequests[0].PixelXText, std::to_string(x));
    // The dialog shows the upright row, and SW is stored with that same row.
    QCOMPARE(run.prompts.CoordinateRequests[0].PixelYText, std::to_string(uprightY));
    QCOMPARE(run.state.SWPixel, (PixelPosition{x, uprightY}));
    // Markers of presses on the edge rows are clipped to the picture, which VerifyMarkers allows
    // for.
    VerifyMarkers(run);
}

// Runs the slots without a GUI application object; the prompts are scripted and no window opens.
QTEST_GUILESS_MAIN(TestCalibrationProcedure)
#include "tst_calibrationprocedure.moc"
