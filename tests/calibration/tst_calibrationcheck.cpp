// The check of an accepted calibration: how far the NW and SE clicks lie from where the other
// three corners put them, in pixels and in map units, and the warning for a click far off.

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

// An A0 sheet scanned at 300 dots per inch (9933 x 14043 pixels) with a calibration rectangle
// of 45 by 60 km, turned by about 0.76 degrees. Its corners fall on whole pixels and its edges
// meet at right angles, so exact clicks close it exactly; a pixel is 5.0 m either way.
const QPoint TrueSW(400, 500);
const QPoint BottomEdge(9000, 120); // SW to SE, upright pixels
const QPoint LeftEdge(-160, 12000); // SW to NW
const MapSWPosition TypedSW{500, 200};
const MapNEPosition TypedNE{545, 260};
constexpr double KilometresPerPixel = 0.005;

// The same sheet turned through a half turn in the image: north lies toward the bottom.
const QPoint HalfTurnCentre(9800, 13200);

struct CornerOffsets {
    QPoint SW, NE, NW, SE;
};

PixelPosition ClickAt(QPoint truePosition, QPoint offset, bool halfTurn)
{
    const QPoint position = (halfTurn ? HalfTurnCentre - truePosition : truePosition) + offset;
    return {position.x(), position.y()};
}

// Calibrates the sheet with each click moved by its offset (upright pixels).
void Calibrate(DigitizerState &state, const CornerOffsets &offsets, bool halfTurn = false, bool degrees = false)
{
    state.SWPixel = ClickAt(TrueSW, offsets.SW, halfTurn);
    state.NEPixel = ClickAt(TrueSW + BottomEdge + LeftEdge, offsets.NE, halfTurn);
    state.NWPixel = ClickAt(TrueSW + LeftEdge, offsets.NW, halfTurn);
    state.SEPixel = ClickAt(TrueSW + BottomEdge, offsets.SE, halfTurn);
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.MapSW = TypedSW;
    state.MapNE = TypedNE;
    state.DegreeUnits = degrees;
    if (ComputeCalibration(state) != CalibrationOutcome::Accepted)
        qFatal("the test calibration was not accepted");
}

// Where a pixel offset on the true sheet lands on the map: its share of each edge of the
// rectangle times that edge's span in kilometres. The edges are at right angles, so the shares
// are projections.
QPointF TrueMapOffset(QPoint offset, bool halfTurn)
{
    const auto share = [&](QPoint edge) {
        return double(QPoint::dotProduct(offset, edge)) / QPoint::dotProduct(edge, edge);
    };
    const QPointF map(share(BottomEdge) * (TypedNE.E1 - TypedSW.E0), share(LeftEdge) * (TypedNE.N1 - TypedSW.N0));
    return halfTurn ? -map : map;
}

QString WarningFor(double pixels)
{
    return QStringLiteral("The four corner clicks disagree by %1 pixels: one of them is off. Check the clicks")
        .arg(pixels, 0, 'f', 1);
}

} // namespace

Q_DECLARE_METATYPE(CornerOffsets)

class TestCalibrationCheck : public QObject {
    Q_OBJECT
private slots:
    void exactCornersFitExactly();
    void misfitsOfOffClicks_data();
    void misfitsOfOffClicks();
    void statisticsAndStatusLineShowTheCheck();
    void noCheckWithoutACalibration();
};

void TestCalibrationCheck::exactCornersFitExactly()
{
    for (const bool halfTurn : {false, true}) {
        DigitizerState state;
        Calibrate(state, {}, halfTurn);
        const auto check = CheckCalibration(state);
        QVERIFY(check);
        for (const CornerMisfit *misfit : {&check->NW, &check->SE, &check->RootMeanSquare}) {
            QCOMPARE(misfit->East, 0.0);
            QCOMPARE(misfit->North, 0.0);
            QCOMPARE(misfit->Pixels, 0.0);
        }
        QCOMPARE(MisfitWarning(*check), std::string());
    }
}

void TestCalibrationCheck::misfitsOfOffClicks_data()
{
    QTest::addColumn<CornerOffsets>("offsets");
    QTest::addColumn<bool>("halfTurn");
    // How far off the clicks are together: a single click's offset, whichever corner it is;
    // and what the closure NW + SE - SW - NE of two offsets comes to.
    QTest::addColumn<double>("pixels");
    // The distance the row stands for, which the reading must match to half a pixel.
    QTest::addColumn<double>("nominal");

    // Each corner alone, by 0, 1, 2.5, 3.6 and 30 pixels in several directions (the nearest
    // whole-pixel offsets: 2.5 is 2.2 or 2.8 on the pixel grid, 3.6 is 3.61).
    const struct {
        double Nominal;
        std::vector<QPoint> Offsets;
    } distances[] = {
        {0, {QPoint(0, 0)}},
        {1, {QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(0, -1)}},
        {2.5, {QPoint(2, 1), QPoint(-1, -2), QPoint(-2, 2)}},
        {3.6, {QPoint(3, 2), QPoint(-2, 3), QPoint(2, -3), QPoint(-3, -2)}},
        {30, {QPoint(30, 0), QPoint(-18, 24), QPoint(0, -30)}},
    };
    const char *const corners[] = {"SW", "NE", "NW", "SE"};
    for (const bool halfTurn : {false, true}) {
        for (int corner = 0; corner < 4; ++corner) {
            for (const auto &distance : distances) {
                for (const QPoint offset : distance.Offsets) {
                    CornerOffsets offsets;
                    QPoint *moved[] = {&offsets.SW, &offsets.NE, &offsets.NW, &offsets.SE};
                    *moved[corner] = offset;
                    QTest::addRow("%s%s %.1f px (%d, %d)", halfTurn ? "half turn, " : "", corners[corner],
                                  distance.Nominal, offset.x(), offset.y())
                        << offsets << halfTurn << std::hypot(offset.x(), offset.y()) << distance.Nominal;
                }
            }
        }
    }

    // Two corners off: NW's and SE's offsets add; SW's and NE's count the other way round.
    QTest::newRow("NW and SE both 3 east") << CornerOffsets{{}, {}, {3, 0}, {3, 0}} << false << 6.0 << 6.0;
    QTest::newRow("NW 3 east, SE 4 north") << CornerOffsets{{}, {}, {3, 0}, {0, 4}} << false << 5.0 << 5.0;
    QTest::newRow("SW 3 east, NW 4 north") << CornerOffsets{{3, 0}, {}, {0, 4}, {}} << false << 5.0 << 5.0;
    QTest::newRow("SW and NE both (2, 1)") << CornerOffsets{{2, 1}, {2, 1}, {}, {}} << false << std::sqrt(20.0)
                                           << std::sqrt(20.0);
    QTest::newRow("NE 1 west, SE 1 north") << CornerOffsets{{}, {-1, 0}, {}, {0, 1}} << false << std::sqrt(2.0)
                                           << std::sqrt(2.0);
}

void TestCalibrationCheck::misfitsOfOffClicks()
{
    QFETCH(CornerOffsets, offsets);
    QFETCH(bool, halfTurn);
    QFETCH(double, pixels);
    QFETCH(double, nominal);
    DigitizerState state;
    Calibrate(state, offsets, halfTurn);
    const auto check = CheckCalibration(state);
    QVERIFY(check);

    for (const CornerMisfit *misfit : {&check->NW, &check->SE, &check->RootMeanSquare}) {
        QVERIFY2(std::abs(misfit->Pixels - nominal) <= 0.5, qPrintable(QString::number(misfit->Pixels)));
        QVERIFY2(std::abs(misfit->Pixels - pixels) < 1e-9, qPrintable(QString::number(misfit->Pixels)));
    }

    // In map units, the offset as the true sheet would place it, to 1% (the calibration leans
    // and scales a little differently with a click off); the map position of a click counts
    // from the clicked pixel to where the other corners put it.
    const QPoint closure = offsets.NW + offsets.SE - offsets.SW - offsets.NE;
    const QPointF expected = TrueMapOffset(closure, halfTurn);
    const double tolerance = 0.01 * pixels * KilometresPerPixel + 1e-12;
    for (const CornerMisfit *misfit : {&check->NW, &check->SE}) {
        QVERIFY2(std::abs(misfit->East - expected.x()) <= tolerance,
                 qPrintable(QStringLiteral("%1 against %2").arg(misfit->East).arg(expected.x())));
        QVERIFY2(std::abs(misfit->North - expected.y()) <= tolerance,
                 qPrintable(QStringLiteral("%1 against %2").arg(misfit->North).arg(expected.y())));
        QVERIFY(std::abs(std::hypot(misfit->East, misfit->North) - pixels * KilometresPerPixel) <= tolerance);
    }

    // The warning comes beyond 2 pixels as shown, to a tenth.
    const bool warned = std::round(pixels * 10) > 20;
    QCOMPARE(QString::fromStdString(MisfitWarning(*check)), warned ? WarningFor(pixels) : QString());
}

// Through the commands: the statistics shown after the calibration carry the check, and the
// status line repeats its warning until digitizing begins.
void TestCalibrationCheck::statisticsAndStatusLineShowTheCheck()
{
    DigitizerState state;
    Calibrate(state, {{}, {}, {0, 7}, {}}, false, true);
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
    // A NW click 7 pixels high reads 7 pixels at both corners and as their root mean square.
    const QPointF map = TrueMapOffset(QPoint(0, 7), false);
    const double tolerance = 0.01 * 7 * KilometresPerPixel;
    for (const auto &row : shown->Rows) {
        QCOMPARE(row[2], std::string("7.0"));
        // Degrees: six decimals; northward about 7 pixels of the sheet's 60 units.
        for (int column = 0; column < 2; ++column) {
            const QString text = QString::fromStdString(row[std::size_t(column)]);
            QCOMPARE(text.size() - text.indexOf('.') - 1, 6);
            QVERIFY2(std::abs(text.toDouble() - (column == 0 ? map.x() : map.y())) <= tolerance, qPrintable(text));
        }
    }
    QCOMPARE(QString::fromStdString(shown->Warning), WarningFor(7));

    const SegmentTally noSegments;
    const QTemporaryDir folder;
    state.JournalFile.CreateJournal(folder.path().toStdString() + "/");
    WindowSituation calibrated;
    calibrated.PictureShown = calibrated.CalibrateOffered = calibrated.DigitizeOffered = true;
    QCOMPARE(NextStepText(state, calibrated, noSegments), shown->Warning);
    state.Digitizing = true; // once digitizing, the line tells what the next click does
    QCOMPARE(NextStepText(state, calibrated, noSegments), std::string("Segment 1: click its first point"));
    state.Digitizing = false;
    Calibrate(state, {{}, {}, {0, 2}, {}}); // within the hand's wobble: no warning
    QCOMPARE(NextStepText(state, calibrated, noSegments),
             std::string("Calibrated. Choose Digitize > New Segment to start digitizing"));
}

void TestCalibrationCheck::noCheckWithoutACalibration()
{
    DigitizerState state;
    QVERIFY(!CheckCalibration(state));
    Calibrate(state, {});
    QVERIFY(CheckCalibration(state));
    ResetCalibration(state, *std::make_unique<RecordingView>()); // a new calibration under way
    QVERIFY(!CheckCalibration(state));
}

QTEST_APPLESS_MAIN(TestCalibrationCheck)
#include "tst_calibrationcheck.moc"
