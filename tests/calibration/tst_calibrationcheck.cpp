// The check of an accepted calibration: where the NW and SE clicks land on the map against the
// rectangle's corners, in map units and pixels, and the warning for a click far off.

#include "app/DigitizerContext.h"
#include "calibration/CalibrationCheck.h"
#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationStatistics.h"
#include "guidance/NextStep.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A square rectangle 800 pixels across, upright corners SW (100, 100) and NE (900, 900), typed
// as 0, 0 and 800, 800: one map unit per pixel when the clicks are exact. `nwOffset` and
// `seOffset` move those clicks (upright pixels).
void Calibrate(DigitizerState &state, QPoint nwOffset, QPoint seOffset, bool degrees = false)
{
    state.SWPixel = {100, 100};
    state.NEPixel = {900, 900};
    state.NWPixel = {100 + nwOffset.x(), 900 + nwOffset.y()};
    state.SEPixel = {900 + seOffset.x(), 100 + seOffset.y()};
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.MapSW = {0, 0};
    state.MapNE = {800, 800};
    state.DegreeUnits = degrees;
    if (ComputeCalibration(state) != CalibrationOutcome::Accepted)
        qFatal("the test calibration was not accepted");
}

std::optional<CalibrationCheck> CheckOf(QPoint nwOffset, QPoint seOffset)
{
    DigitizerState state;
    Calibrate(state, nwOffset, seOffset);
    return CheckCalibration(state);
}

} // namespace

class TestCalibrationCheck : public QObject {
    Q_OBJECT
private slots:
    void exactCornersFitExactly();
    void misfitsOfOffClicks_data();
    void misfitsOfOffClicks();
    void bothCornersFarOff();
    void statisticsAndStatusLineShowTheCheck();
    void noCheckWithoutACalibration();
};

void TestCalibrationCheck::exactCornersFitExactly()
{
    const auto check = CheckOf({}, {});
    QVERIFY(check);
    for (const CornerMisfit *misfit : {&check->NW, &check->SE, &check->RootMeanSquare}) {
        QCOMPARE(misfit->East, 0.0);
        QCOMPARE(misfit->North, 0.0);
        QCOMPARE(misfit->Pixels, 0.0);
    }
    QCOMPARE(MisfitWarning(*check), std::string());
}

void TestCalibrationCheck::misfitsOfOffClicks_data()
{
    QTest::addColumn<QPoint>("nwOffset");
    QTest::addColumn<QPoint>("seOffset");
    QTest::addColumn<double>("nwPixels");
    QTest::addColumn<double>("sePixels");
    QTest::addColumn<QString>("warning");
    // The calibration splits a click's error between the edges: a NW click 2d pixels off
    // across leans the left edge by d / 800 and leaves the NW corner d pixels from (E0, N1).
    QTest::newRow("NW 3 across: 1.5, no warning") << QPoint(3, 0) << QPoint() << 1.5 << 0.0 << "";
    QTest::newRow("NW 4 across: 2.0, not beyond") << QPoint(4, 0) << QPoint() << 2.0 << 0.0 << "";
    QTest::newRow("NW 5 across: 2.5") << QPoint(5, 0) << QPoint() << 2.5 << 0.0
        << "The NW corner is 2.5 pixels from where the SW and NE corners put it: check the clicks";
    QTest::newRow("NW 6 across: 3.0") << QPoint(6, 0) << QPoint() << 3.0 << 0.0
        << "The NW corner is 3.0 pixels from where the SW and NE corners put it: check the clicks";
    QTest::newRow("NW 6 the other way") << QPoint(-6, 0) << QPoint() << 3.0 << 0.0
        << "The NW corner is 3.0 pixels from where the SW and NE corners put it: check the clicks";
    QTest::newRow("SE 5 up: 2.5") << QPoint() << QPoint(0, 5) << 0.0 << 2.5
        << "The SE corner is 2.5 pixels from where the SW and NE corners put it: check the clicks";
    QTest::newRow("SE 11 down: 5.5") << QPoint() << QPoint(0, -11) << 0.0 << 5.5
        << "The SE corner is 5.5 pixels from where the SW and NE corners put it: check the clicks";
}

void TestCalibrationCheck::misfitsOfOffClicks()
{
    QFETCH(QPoint, nwOffset);
    QFETCH(QPoint, seOffset);
    QFETCH(double, nwPixels);
    QFETCH(double, sePixels);
    QFETCH(QString, warning);
    const auto check = CheckOf(nwOffset, seOffset);
    QVERIFY(check);
    // The scales stay within a few parts in 10^5 of 1, so pixels and map units nearly agree.
    QVERIFY2(std::abs(check->NW.Pixels - nwPixels) < 0.02, qPrintable(QString::number(check->NW.Pixels)));
    QVERIFY2(std::abs(check->SE.Pixels - sePixels) < 0.02, qPrintable(QString::number(check->SE.Pixels)));
    QVERIFY(std::abs(std::hypot(check->NW.East, check->NW.North) - nwPixels) < 0.02);
    QVERIFY(std::abs(check->RootMeanSquare.Pixels - std::sqrt((nwPixels * nwPixels + sePixels * sePixels) / 2)) < 0.02);
    QCOMPARE(QString::fromStdString(MisfitWarning(*check)), warning);
}

void TestCalibrationCheck::bothCornersFarOff()
{
    const auto check = CheckOf(QPoint(-8, 0), QPoint(0, 8));
    QVERIFY(check);
    QVERIFY(check->NW.Pixels > 3 && check->SE.Pixels > 3);
    const QString warning = QString::fromStdString(MisfitWarning(*check, "\n"));
    const QStringList lines = warning.split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("The NW corner is ") && lines[1].startsWith("The SE corner is "));
    QVERIFY(lines[1].endsWith(" pixels from where the SW and NE corners put it: check the clicks"));
}

// Through the commands: the statistics shown after the calibration carry the check, and the
// status line repeats its warning until digitizing begins.
void TestCalibrationCheck::statisticsAndStatusLineShowTheCheck()
{
    DigitizerState state;
    Calibrate(state, QPoint(0, 7), QPoint(), true);
    RecordingView view;
    ScriptedPrompts prompts;
    MapPicture picture;
    DigitizerContext context{state, view, prompts, picture, {}, {}};
    Statistics1Click(context);
    QCOMPARE(prompts.ChecksShown.size(), std::size_t(1));
    const auto &shown = prompts.ChecksShown.front();
    QVERIFY(shown);
    QCOMPARE(shown->EastHeading, std::string("Longitude"));
    QCOMPARE(shown->NorthHeading, std::string("Latitude"));
    // A NW click 7 pixels high stretches the left edge and leans the bottom one: its error
    // shows at the SE corner, 3.5 pixels below where SW and NE put it.
    QCOMPARE(shown->Rows[0][2], std::string("0.0"));
    QCOMPARE(shown->Rows[1][2], std::string("3.5"));
    QCOMPARE(shown->Rows[2][2], std::string("2.5")); // sqrt(3.47^2 / 2)
    QCOMPARE(shown->Rows[1][0], std::string("0.000000")); // degrees: six decimals
    QCOMPARE(shown->Rows[1][1], std::string("3.469607")); // 3.5 x 800 / 807 / sqrt(1 + (7 / 1600)^2)
    QCOMPARE(shown->Warning,
             std::string("The SE corner is 3.5 pixels from where the SW and NE corners put it: check the clicks"));

    const SegmentTally noSegments;
    const QTemporaryDir folder;
    state.JournalFile.CreateJournal(folder.path().toStdString() + "/");
    WindowSituation calibrated;
    calibrated.PictureShown = calibrated.CalibrateOffered = calibrated.DigitizeOffered = true;
    QCOMPARE(NextStepText(state, calibrated, noSegments), shown->Warning);
    state.Digitizing = true; // once digitizing, the line tells what the next click does
    QCOMPARE(NextStepText(state, calibrated, noSegments), std::string("Segment 1: click its first point"));
}

void TestCalibrationCheck::noCheckWithoutACalibration()
{
    DigitizerState state;
    QVERIFY(!CheckCalibration(state));
    Calibrate(state, {}, {});
    QVERIFY(CheckCalibration(state));
    ResetCalibration(state, *std::make_unique<RecordingView>()); // a new calibration under way
    QVERIFY(!CheckCalibration(state));
}

QTEST_APPLESS_MAIN(TestCalibrationCheck)
#include "tst_calibrationcheck.moc"
