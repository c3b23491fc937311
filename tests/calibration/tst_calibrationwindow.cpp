// A whole calibration through the real main window: presses on Map, typed co-ordinates and
// the answers to every prompt scripted; the questions are checked in the order they came.

#include "app/Digitu.h"
#include "support/ScriptedPrompts.h"
#include "support/TestPrinters.h"
#include "support/WindowFixture.h"

#include <QtTest>

using namespace WindowFixture;

namespace {

const std::string SWBox = "Information: Now click on the SW corner of the calibration rectangle";
const std::string NEBox = "Information: Now click on the NE corner of the calibration rectangle";
const std::string NWBox = "Information: Now click on the NW corner of the calibration rectangle";
const std::string SEBox = "Information: Now click on the SE corner of the calibration rectangle";
const std::string SWDialog = "Co-ordinates: Calibrate SW point";
const std::string NEDialog = "Co-ordinates: Calibrate NE point";

// The leading true marks the dialog as answered. A default CoordinateAnswer{} stands for a
// cancelled dialog, as cancelAtEachPrompt uses it. degrees is the units choice, which only the
// first dialog of a calibration takes up.
CoordinateAnswer Typed(const std::string &easting, const std::string &northing, bool degrees = false)
{
    return {true, easting, northing, degrees};
}

// The worked example: a 1000-pixel-high scan, corners slightly off square.
struct Corners {
    // These are press positions on a 1000-pixel-high picture. The window stores y counted from the
    // bottom, so SW (100, 900) is kept as SWPixel (100, 100) and SE (902, 898) as (902, 102).
    QPoint SW{100, 900}, NE{900, 100}, NW{98, 102}, SE{902, 898};
};

} // namespace

class TestCalibrationWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wholeCalibration();
    void statusLineMatchesEachPrompt();
    void cancelAtEachPrompt_data();
    void cancelAtEachPrompt();
    void invalidThenValidCoordinates();
    void overflowAbandonsThePress();
    void poorCalibrationIsRejected();
    void recalibrationAsksFirst();
    void newCalibrationMidway();

private:
    void Open();
    void Calibrate(const Corners &corners = {});

    ScriptedPrompts prompts_;
    std::unique_ptr<TDigitizer> window_;
};

void TestCalibrationWindow::init()
{
    // A fresh script for every test, so answers or log entries left by the previous test cannot
    // leak into this one.
    prompts_ = ScriptedPrompts();
    window_ = ShowWindow(prompts_);
    QVERIFY(window_);
    // Every test starts with a bitmap already open and an empty log, so the logs it checks hold
    // only its own prompts.
    Open();
}

void TestCalibrationWindow::cleanup()
{
    // The window is destroyed after each test, so the next init builds a new one over a new
    // script.
    window_.reset();
}

void TestCalibrationWindow::Open()
{
    // Open1Click takes its file name from OpenAnswers. The 1000-pixel height is what the flipped y
    // values throughout these tests rely on.
    prompts_.OpenAnswers = {WriteBitmap("scan.bmp", 1000, 1000)};
    window_->Open1Click();
    prompts_.Log.clear();
}

void TestCalibrationWindow::Calibrate(const Corners &corners)
{
    // The two typed answers feed the SW and NE dialogs only; NW and SE ask no co-ordinates. The
    // right and middle presses still complete the calibration, so the mouse button does not matter
    // to a calibration click.
    prompts_.CoordinateAnswers = {Typed("200", "300"), Typed("216", "316")};
    window_->CalibrateClick();
    PressOnMap(*window_, corners.SW.x(), corners.SW.y());
    PressOnMap(*window_, corners.NE.x(), corners.NE.y(), Qt::RightButton);
    PressOnMap(*window_, corners.NW.x(), corners.NW.y(), Qt::MiddleButton);
    PressOnMap(*window_, corners.SE.x(), corners.SE.y());
}

void TestCalibrationWindow::wholeCalibration()
{
    // Before calibration the read-out shows pixels with y flipped: 1000 - 500 = 500.
    MoveOnMap(*window_, 500, 500);
    QCOMPARE(Panel(*window_, StatusPanel::YPos), QStringLiteral("500"));
    Calibrate();
    QCOMPARE(prompts_.Log, (std::vector<std::string>{SWBox, SWDialog, NEBox, NEDialog, NWBox, SEBox,
                                                     "Statistics"}));
    // The SW dialog is shown the captured pixel already flipped, so y 900 appears as 100.
    QCOMPARE(prompts_.CoordinateRequests.at(0).PixelXText, std::string("100"));
    QCOMPARE(prompts_.CoordinateRequests.at(0).PixelYText, std::string("100"));
    // The units can be chosen in the first dialog only; the NE dialog shows them disabled.
    QVERIFY(prompts_.CoordinateRequests.at(0).UnitsEnabled);
    QVERIFY(!prompts_.CoordinateRequests.at(1).UnitsEnabled);

    const DigitizerState &state = window_->State();
    QVERIFY(state.Calibrated && !state.Calibrating && !state.HeaderPending);
    QCOMPARE(state.SWPixel, (PixelPosition{100, 100}));
    QCOMPARE(state.SEPixel, (PixelPosition{902, 102}));
    QVERIFY(window_->MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(Panel(*window_, StatusPanel::Units), QStringLiteral("Kilometres"));
    // The bitmap header holds the SW and NE pixels after flipping, so NE (900, 100) appears as 900
    // 900. The map header holds the typed values to four decimals.
    QCOMPARE(state.BitmapHeaderLine, std::string("{ BitMap calibration co-ordinates:    100 100 900 900 }"));
    QCOMPARE(state.MapHeaderLine,
             std::string("{ Map calibration co-ordinates: 200.0000 300.0000 216.0000 316.0000 }"));

    // The read-out now shows map co-ordinates, padded to ten characters.
    MoveOnMap(*window_, 300, 250);
    // The pixel (300, 250) is (300, 750) after flipping. Straight interpolation between SW and NE
    // alone would give 200 + 200 × 16 / 800 = 204.0000 and 300 + 650 × 16 / 800 = 313.0000. The
    // expected values differ from those by 0.0225.
    QCOMPARE(Panel(*window_, StatusPanel::XPos), QStringLiteral("  204.0225"));
    QCOMPARE(Panel(*window_, StatusPanel::YPos), QStringLiteral("  313.0225"));

    // Every press left its red marker in the picture: the centre column X - 1 on row Y.
    QCOMPARE(window_->Picture().Pixel(99, 904), qRgb(255, 0, 0));
    // Column 95 on row 900 is four pixels left of the centre column 99, and row 904 is four below.
    // The point two up and two left stays white, so the marker is a cross and not a filled square.
    QCOMPARE(window_->Picture().Pixel(95, 900), qRgb(255, 0, 0));
    QCOMPARE(window_->Picture().Pixel(97, 898), qRgb(255, 255, 255));
}

// The status line is brought up to date before every prompt, so it never names another
// corner than the box on screen, and names none once the statistics show.
void TestCalibrationWindow::statusLineMatchesEachPrompt()
{
    std::vector<std::pair<std::string, QString>> seen;
    // WhenAsked runs as each question is put, so this pairs every prompt with the status line
    // showing at that moment.
    prompts_.WhenAsked = [&](const std::string &question) {
        seen.emplace_back(question, window_->Widgets().StatusLine->text());
    };
    Calibrate();
    const auto corner = [](const char *name) {
        return QStringLiteral("Calibrating: click the %1 corner of the calibration rectangle").arg(name);
    };
    const std::vector<std::pair<std::string, QString>> expected{
        {SWBox, corner("SW")}, {SWDialog, corner("SW")}, {NEBox, corner("NE")}, {NEDialog, corner("NE")},
        {NWBox, corner("NW")}, {SEBox, corner("SE")},
        {"Statistics", QStringLiteral("Calibrated. Choose Digitize > New Segment to start digitizing")}};
    QCOMPARE(seen, expected);
}

void TestCalibrationWindow::cancelAtEachPrompt_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<int>("presses");
    // cancelAt indexes the six prompts in order. presses is the number of map presses needed to
    // bring that prompt up: the SW box appears on CalibrateClick itself, and the SE box after the
    // third press.
    QTest::newRow("SW box") << 0 << 0;
    QTest::newRow("SW dialog") << 1 << 1;
    QTest::newRow("NE box") << 2 << 1;
    QTest::newRow("NE dialog") << 3 << 2;
    QTest::newRow("NW box") << 4 << 2;
    QTest::newRow("SE box") << 5 << 3;
}

// Prompts in order: SW box, SW dialog, NE box, NE dialog, NW box, SE box.
void TestCalibrationWindow::cancelAtEachPrompt()
{
    QFETCH(int, cancelAt);
    QFETCH(int, presses);
    // The four information boxes are prompts 0, 2, 4 and 5. Each takes the next MessageAnswer in
    // turn, and only the box at cancelAt gets Cancel.
    std::vector<bool> boxAnswers = {cancelAt != 0, cancelAt != 2, cancelAt != 4, cancelAt != 5};
    for (bool ok : boxAnswers)
        prompts_.MessageAnswers.push_back(ok ? ModalResult::OK : ModalResult::Cancel);
    // A default answer cancels the dialog at prompt 1 or 3. A typed answer that is never reached
    // is simply left unused.
    prompts_.CoordinateAnswers = {cancelAt == 1 ? CoordinateAnswer{} : Typed("200", "300"),
                                  cancelAt == 3 ? CoordinateAnswer{} : Typed("216", "316")};
    window_->CalibrateClick();
    const Corners corners;
    const QPoint order[] = {corners.SW, corners.NE, corners.NW, corners.SE};
    for (int i = 0; i < presses; ++i)
        PressOnMap(*window_, order[i].x(), order[i].y());
    // The log size once the cancel has happened, so a later press can be shown to ask nothing
    // more.
    const std::size_t asked = prompts_.Log.size();

    const DigitizerState &state = window_->State();
    QVERIFY(!state.Calibrating);
    QVERIFY(!state.Calibrated);
    // A corner counts as set once its prompts are all answered, so SW stays set from cancelAt 2
    // onwards. Cancelling ends calibration without clearing the corners already set.
    QCOMPARE(state.SWSet, cancelAt >= 2);
    QCOMPARE(state.NESet, cancelAt >= 4);
    QCOMPARE(state.NWSet, cancelAt >= 5);
    QVERIFY(!window_->MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(Panel(*window_, StatusPanel::Units), QStringLiteral("Pixels"));

    // Further presses are no calibration clicks; Calibrate starts again from SW.
    PressOnMap(*window_, 500, 500);
    QCOMPARE(prompts_.Log.size(), asked);
    // No marker is drawn either: the centre column of a press at x 500 is 499.
    QCOMPARE(window_->Picture().Pixel(499, 500), qRgb(255, 255, 255));
    window_->CalibrateClick();
    QCOMPARE(prompts_.Log.back(), SWBox);
    // Step 1 is waiting for the SW press, as in a first calibration.
    QCOMPARE(window_->State().CalibStep, 1);
}

void TestCalibrationWindow::invalidThenValidCoordinates()
{
    // The comma in "12,5" makes the easting invalid. The retry keeps the typed texts, and a
    // leading blank and exponent notation ("3e2" = 300) are accepted.
    prompts_.CoordinateAnswers = {Typed("12,5", "300"), Typed(" 12.5", "3e2")};
    window_->CalibrateClick();
    PressOnMap(*window_, 100, 900);
    QCOMPARE(prompts_.Log, (std::vector<std::string>{SWBox, SWDialog, "Error: Invalid map co-ordinate",
                                                     SWDialog, NEBox}));
    QVERIFY(!prompts_.CoordinateRequests.at(0).KeepTexts);
    QVERIFY(prompts_.CoordinateRequests.at(1).KeepTexts);
    QCOMPARE(window_->State().MapSW.E0, 12.5);
    QCOMPARE(window_->State().MapSW.N0, 300.0);
}

void TestCalibrationWindow::overflowAbandonsThePress()
{
    // 1e999 is beyond the range of a double. The error box ends the press without setting SW, and
    // the second answer is left for the next press.
    prompts_.CoordinateAnswers = {Typed("1e999", "300"), Typed("200", "300")};
    window_->CalibrateClick();
    PressOnMap(*window_, 100, 900);
    QCOMPARE(prompts_.ErrorBoxes, (std::vector<std::string>{"Floating point overflow."}));
    QVERIFY(window_->State().Calibrating);
    QCOMPARE(window_->State().CalibStep, 1);
    QVERIFY(!window_->State().SWSet);
    // The next press captures the same corner.
    PressOnMap(*window_, 110, 890);
    QVERIFY(window_->State().SWSet);
    // The retry press is flipped the same way: 1000 - 890 = 110.
    QCOMPARE(window_->State().SWPixel, (PixelPosition{110, 110}));
}

void TestCalibrationWindow::poorCalibrationIsRejected()
{
    // NW and SE clicked in each other's places on a square rectangle.
    Calibrate({{100, 900}, {900, 100}, {900, 900}, {100, 100}});
    QCOMPARE(prompts_.Log.back(),
             std::string("Error: Poor calibration - try again with new calibration points"));
    QVERIFY(!window_->State().Calibrated && !window_->State().Calibrating);
    QVERIFY(!window_->MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(Panel(*window_, StatusPanel::Units), QStringLiteral("Pixels"));
    window_->Statistics1Click();
    QCOMPARE(prompts_.Log.back(), std::string("Error: Not calibrated"));
    MoveOnMap(*window_, 10, 10);
    QCOMPARE(Panel(*window_, StatusPanel::YPos), QStringLiteral("990"));
}

void TestCalibrationWindow::recalibrationAsksFirst()
{
    Calibrate();
    prompts_.Log.clear();
    // Answering No keeps the old calibration untouched and asks nothing further.
    prompts_.MessageAnswers = {ModalResult::No};
    window_->CalibrateClick();
    QCOMPARE(prompts_.Log, (std::vector<std::string>{
                               "Confirm: Already calibrated. Do you really wish to re-calibrate?"}));
    QVERIFY(window_->State().Calibrated);
    QVERIFY(window_->MenuEnabled(MenuItem::Digitize1));

    prompts_.MessageAnswers = {ModalResult::Yes};
    // After Yes the calibration is cleared before any press: Digitize is disabled and the units
    // fall back to Pixels.
    window_->CalibrateClick();
    QVERIFY(!window_->State().Calibrated && window_->State().Calibrating);
    QVERIFY(!window_->MenuEnabled(MenuItem::Digitize1));
    QCOMPARE(Panel(*window_, StatusPanel::Units), QStringLiteral("Pixels"));
    // Degrees this time: the units panel follows the new choice.
    prompts_.CoordinateAnswers = {Typed("-4.5", "52", true), Typed("-3.5", "52.5")};
    PressOnMap(*window_, 100, 900);
    PressOnMap(*window_, 900, 100);
    PressOnMap(*window_, 100, 100);
    PressOnMap(*window_, 900, 900);
    QCOMPARE(Panel(*window_, StatusPanel::Units), QStringLiteral("Degrees"));
    QCOMPARE(window_->State().MapHeaderLine,
             std::string("{ Map calibration co-ordinates: -4.5000 52.0000 -3.5000 52.5000 }"));
}

void TestCalibrationWindow::newCalibrationMidway()
{
    // A single answer is enough, because only the SW corner is reached.
    prompts_.CoordinateAnswers = {Typed("200", "300")};
    window_->CalibrateClick();
    PressOnMap(*window_, 100, 900);
    prompts_.Log.clear();
    // Calibrating again while not yet calibrated asks no confirmation. It restarts at SW and
    // discards the captured SW corner.
    window_->CalibrateClick();
    QCOMPARE(prompts_.Log, (std::vector<std::string>{SWBox}));
    QCOMPARE(window_->State().CalibStep, 1);
    QVERIFY(!window_->State().SWSet);
}

QTEST_MAIN(TestCalibrationWindow)
#include "tst_calibrationwindow.moc"
