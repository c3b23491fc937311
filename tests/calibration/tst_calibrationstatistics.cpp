// The statistics command: figure texts, the calibration header lines, when they are composed,
// and the statistics dialog itself.

#include "app/DigitizerContext.h"
#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationStatistics.h"
#include "calibration/Calistat.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"
#include "view/MapPicture.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// Copies the texts in their order into a QStringList, so that QCOMPARE can print both sides of a
// failed comparison in a form it can show.
QStringList ToList(const StatisticsTexts &texts)
{
    QStringList list;
    for (const std::string &text : texts)
        list << QString::fromStdString(text);
    return list;
}

// Fills every slot of the fixed-size StatisticsTexts from the list by index. A short list leaves
// the remaining slots empty, because QStringList::value returns an empty string past the end, and
// any entries beyond texts.size() are dropped.
StatisticsTexts FromList(const QStringList &list)
{
    StatisticsTexts texts;
    for (std::size_t index = 0; index < texts.size(); ++index)
        texts[index] = list.value(int(index)).toStdString();
    return texts;
}

// The worked example's calibration, computed by the model as the procedure would.
void CalibrateWorkedExample(DigitizerState &state)
{
    // All four corners are marked as clicked. NW and SE sit two pixels off the square that SW and
    // NE span, which is why the expected scales below are 19.9500 and 20.0500 rather than the
    // 20.0000 that 16 map units over 800 pixels would give.
    state.SWPixel = {100, 100};
    state.NEPixel = {900, 900};
    state.NWPixel = {98, 898};
    state.SEPixel = {902, 102};
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.MapSW = {200, 300};
    state.MapNE = {216, 316};
    // qFatal ends the whole test run, so every test built on this example stops here if the model
    // ever rejects these clicks.
    if (ComputeCalibration(state) != CalibrationOutcome::Accepted)
        qFatal("the worked example was not accepted");
}

// The twelve texts in the order the dialog shows them: four pixel integers, four map co-ordinates
// with four decimals, then two scales and two slopes right-aligned to ten characters. For example,
// "   19.9500" is three spaces plus seven characters, and " -0.002506" is one space plus nine.
const QStringList WorkedExampleTexts = {
    "100", "100", "900", "900",
    "200.0000", "300.0000", "216.0000", "316.0000",
    "   19.9500", "   20.0500", " -0.002506", "  0.002494",
};

// Context is declared last, so State, View, Prompts and Picture are all constructed before it is
// built from them.
struct Harness {
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Context{State, View, Prompts, Picture, {}, {}};
};

} // namespace

class TestCalibrationStatistics : public QObject {
    Q_OBJECT

private slots:
    void workedExampleTexts();
    void figureTextsAndHeaderLines_data();
    void figureTextsAndHeaderLines();
    void notCalibratedShowsNothing_data();
    void notCalibratedShowsNothing();
    void headerComposedOnlyWhilePending();
    void dialogLayout();
    void longestFiguresStayApart_data();
    void longestFiguresStayApart();
    void dialogShowsTextsAndClosesWithOK_data();
    void dialogShowsTextsAndClosesWithOK();
    void checkGroupSitsBelowTheDocumentedLabels();
};

// With HeaderPending set, one Statistics click shows the dialog once, composes both header lines
// from the shown figures and clears the flag. The bitmap line has four spaces after the colon,
// while the map line has one.
void TestCalibrationStatistics::workedExampleTexts()
{
    Harness harness;
    CalibrateWorkedExample(harness.State);
    harness.State.HeaderPending = true;
    Statistics1Click(harness.Context);

    QCOMPARE(harness.Prompts.Log, std::vector<std::string>{"Statistics"});
    QCOMPARE(ToList(harness.Prompts.StatisticsShown.at(0)), WorkedExampleTexts);
    QCOMPARE(harness.State.BitmapHeaderLine,
             std::string("{ BitMap calibration co-ordinates:    100 100 900 900 }"));
    QCOMPARE(harness.State.MapHeaderLine,
             std::string("{ Map calibration co-ordinates: 200.0000 300.0000 216.0000 316.0000 }"));
    QVERIFY(!harness.State.HeaderPending);
}

// Drives the formatting functions directly with chosen state values, so each row pins one
// formatting rule: sign, width, rounding or exponent form.
void TestCalibrationStatistics::figureTextsAndHeaderLines_data()
{
    QTest::addColumn<QPoint>("sw");
    QTest::addColumn<QPoint>("ne");
    QTest::addColumn<double>("e0");
    QTest::addColumn<double>("n0");
    QTest::addColumn<double>("e1");
    QTest::addColumn<double>("n1");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("yScale");
    QTest::addColumn<double>("dXdY");
    QTest::addColumn<double>("dYdX");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("bitmapLine");
    QTest::addColumn<QString>("mapLine");

    // Negative eastings keep their minus sign. Scales are shown as the value times 1000, so 0.001
    // becomes "    1.0000".
    QTest::newRow("western longitudes")
        << QPoint(12, 34) << QPoint(1012, 534) << -4.5 << 52.0 << -3.5 << 52.5
        << 0.001 << 0.001 << 0.0 << 0.0
        << QStringList{"12", "34", "1012", "534", "-4.5000", "52.0000", "-3.5000", "52.5000",
                       "    1.0000", "    1.0000", "  0.000000", "  0.000000"}
        << "{ BitMap calibration co-ordinates:    12 34 1012 534 }"
        << "{ Map calibration co-ordinates: -4.5000 52.0000 -3.5000 52.5000 }";
    // Texts grow past their usual width rather than being cut. 0.0666666 times 1000 truncates to
    // 66.6666 at four places, and -0.0004999 rounds to " -0.000500" at six.
    QTest::newRow("large co-ordinate widens the text")
        << QPoint(0, 1) << QPoint(2000, 1500) << 1234567.891 << 7654321.0 << 1234667.891 << 7654421.0
        << 0.05 << 0.0666666 << 0.0123456 << -0.0004999
        << QStringList{"0", "1", "2000", "1500", "1234567.8910", "7654321.0000", "1234667.8910",
                       "7654421.0000", "   50.0000", "   66.6666", "  0.012346", " -0.000500"}
        << "{ BitMap calibration co-ordinates:    0 1 2000 1500 }"
        << "{ Map calibration co-ordinates: 1234567.8910 7654321.0000 1234667.8910 7654421.0000 }";
    // A slope that rounds to zero at six places still shows its minus sign, as " -0.000000".
    QTest::newRow("slope rounding to zero keeps its sign")
        << QPoint(100, 100) << QPoint(900, 900) << 200.0 << 300.0 << 216.0 << 316.0
        << 0.02 << 0.02 << -0.0000001 << 0.0000001
        << QStringList{"100", "100", "900", "900", "200.0000", "300.0000", "216.0000", "316.0000",
                       "   20.0000", "   20.0000", " -0.000000", "  0.000000"}
        << "{ BitMap calibration co-ordinates:    100 100 900 900 }"
        << "{ Map calibration co-ordinates: 200.0000 300.0000 216.0000 316.0000 }";
    // Values this large switch to a mantissa and four-digit exponent form. The scale 1e297 times
    // 1000 gives 1e300. The lowest int is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    QTest::newRow("figures of 10^300")
        << QPoint(-5, 7) << QPoint(-2147483647 - 1, 2147483647) << 1e300 << -1e300 << 1e300 << 1e300
        << 1e297 << -1e297 << 1e300 << -1e300
        << QStringList{"-5", "7", "-2147483648", "2147483647", "1.0E+0300", "-1.0E+0300",
                       "1.0E+0300", "1.0E+0300", " 1.0E+0300", "-1.0E+0300", " 1.0E+0300",
                       "-1.0E+0300"}
        << "{ BitMap calibration co-ordinates:    -5 7 -2147483648 2147483647 }"
        << "{ Map calibration co-ordinates: 1.0E+0300 -1.0E+0300 1.0E+0300 1.0E+0300 }";
    // 0.01000065 times 1000 is just below 10.00065; rounded to a double first it would land
    // on the tie's far side and show 10.0007.
    QTest::newRow("scale times 1000 in extended precision")
        << QPoint(100, 100) << QPoint(900, 900) << 200.0 << 300.0 << 216.0 << 316.0
        << 0.01000065 << 0.01000065 << 0.0 << -0.0
        << QStringList{"100", "100", "900", "900", "200.0000", "300.0000", "216.0000", "316.0000",
                       "   10.0006", "   10.0006", "  0.000000", " -0.000000"}
        << "{ BitMap calibration co-ordinates:    100 100 900 900 }"
        << "{ Map calibration co-ordinates: 200.0000 300.0000 216.0000 316.0000 }";
}

// Only the pixel, map, scale and slope fields are set. The functions are called directly rather
// than through Statistics1Click, so Calibrated and HeaderPending take no part here.
void TestCalibrationStatistics::figureTextsAndHeaderLines()
{
    QFETCH(QPoint, sw);
    QFETCH(QPoint, ne);
    QFETCH(double, e0);
    QFETCH(double, n0);
    QFETCH(double, e1);
    QFETCH(double, n1);
    QFETCH(double, xScale);
    QFETCH(double, yScale);
    QFETCH(double, dXdY);
    QFETCH(double, dYdX);
    QFETCH(QStringList, texts);
    QFETCH(QString, bitmapLine);
    QFETCH(QString, mapLine);

    DigitizerState state;
    state.SWPixel = {sw.x(), sw.y()};
    state.NEPixel = {ne.x(), ne.y()};
    state.MapSW = {e0, n0};
    state.MapNE = {e1, n1};
    state.XScale = xScale;
    state.YScale = yScale;
    state.dXdY = dXdY;
    state.dYdX = dYdX;

    const StatisticsTexts figures = StatisticsFigureTexts(state);
    QCOMPARE(ToList(figures), texts);
    // Both header lines are composed from the already formatted figure texts, not from the numbers
    // in the state.
    QCOMPARE(QString::fromStdString(ComposeBitmapHeaderLine(figures)), bitmapLine);
    QCOMPARE(QString::fromStdString(ComposeMapHeaderLine(figures)), mapLine);
}

// Both flag values are run to show that a refused request leaves HeaderPending exactly as it found
// it.
void TestCalibrationStatistics::notCalibratedShowsNothing_data()
{
    QTest::addColumn<bool>("headerPending");
    QTest::newRow("header pending") << true;
    QTest::newRow("header not pending") << false;
}

void TestCalibrationStatistics::notCalibratedShowsNothing()
{
    QFETCH(bool, headerPending);
    Harness harness;
    // A calibration rejected as poor: figures present, Calibrated false.
    CalibrateWorkedExample(harness.State);
    // The model accepted and computed every figure, so only the Calibrated flag can make the
    // command refuse.
    harness.State.Calibrated = false;
    harness.State.HeaderPending = headerPending;
    harness.State.BitmapHeaderLine = "{ old bitmap line }";
    harness.State.MapHeaderLine = "{ old map line }";

    Statistics1Click(harness.Context);

    // The command only logs the error; no statistics dialog is recorded.
    QCOMPARE(harness.Prompts.Log, std::vector<std::string>{"Error: Not calibrated"});
    QVERIFY(harness.Prompts.StatisticsShown.empty());
    QCOMPARE(harness.State.HeaderPending, headerPending);
    QCOMPARE(harness.State.BitmapHeaderLine, std::string("{ old bitmap line }"));
    QCOMPARE(harness.State.MapHeaderLine, std::string("{ old map line }"));
}

// Header lines are written only on the click that finds HeaderPending set. Later clicks show the
// current figures but leave the lines alone.
void TestCalibrationStatistics::headerComposedOnlyWhilePending()
{
    Harness harness;
    CalibrateWorkedExample(harness.State);
    harness.State.HeaderPending = true;
    Statistics1Click(harness.Context);
    const std::string bitmapLine = harness.State.BitmapHeaderLine;
    const std::string mapLine = harness.State.MapHeaderLine;
    QVERIFY(!harness.State.HeaderPending);

    // Shown again from the menu: the same texts, the lines untouched even when the figures
    // they came from have moved on.
    Statistics1Click(harness.Context);
    QCOMPARE(harness.Prompts.StatisticsShown.size(), std::size_t(2));
    QCOMPARE(ToList(harness.Prompts.StatisticsShown.at(1)), WorkedExampleTexts);
    // The figures are changed after the lines were composed, so a later recomposition would show
    // up as a difference.
    harness.State.MapSW.E0 = -4.5;
    harness.State.SWPixel.X = 7;
    Statistics1Click(harness.Context);
    // Entry 4 is the E0 text, which proves the dialog reads the changed state on every click.
    QCOMPARE(ToList(harness.Prompts.StatisticsShown.at(2)).at(4), QString("-4.5000"));
    QCOMPARE(harness.State.BitmapHeaderLine, bitmapLine);
    QCOMPARE(harness.State.MapHeaderLine, mapLine);

    // An accepted re-calibration recomposes both lines from the new figures.
    harness.State.HeaderPending = true;
    // With the flag raised again, the same click recomposes both lines, and the new SW X of 7
    // appears as the first bitmap figure.
    Statistics1Click(harness.Context);
    QCOMPARE(harness.State.BitmapHeaderLine,
             std::string("{ BitMap calibration co-ordinates:    7 100 900 900 }"));
    QCOMPARE(harness.State.MapHeaderLine,
             std::string("{ Map calibration co-ordinates: -4.5000 300.0000 216.0000 316.0000 }"));
    QVERIFY(!harness.State.HeaderPending);
}

// In a font whose longest figures fit the design's columns, everything is where it was drawn.
void TestCalibrationStatistics::dialogLayout()
{
    // An 8-pixel font keeps the longest worked-example figures inside their design columns, so
    // every position can be compared exactly.
    TCaliStatsDlg dialog;
    QFont small = dialog.font();
    small.setPixelSize(8);
    dialog.setFont(small);
    QCOMPARE(dialog.windowTitle(), QString("Calibration Statistics"));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), QSize(510, 216));
    QCOMPARE(dialog.maximumSize(), QSize(510, 216));

    auto *bevel = dialog.findChild<QFrame *>("Bevel1");
    QVERIFY(bevel != nullptr);
    QCOMPARE(bevel->geometry(), QRect(10, 10, 487, 151));
    QCOMPARE(bevel->frameShadow(), QFrame::Sunken);
    QVERIFY(bevel->frameShape() == QFrame::Box || bevel->frameShape() == QFrame::Panel);

    struct Caption {
        const char *name;
        QPoint position;
        const char *text;
    };
    // Captions are bold. Label4 to Label7 head the four co-ordinate columns at the same x
    // positions the figures use.
    const Caption captions[] = {
        {"Label1", {16, 24}, "Calibration points :"}, {"Label2", {16, 48}, "Bitmap co-ordinates :"},
        {"Label3", {16, 72}, "Map co-ordinates :"},   {"Label4", {200, 24}, "X0"},
        {"Label5", {272, 24}, "Y0"},                  {"Label6", {344, 24}, "X1"},
        {"Label7", {416, 24}, "Y1"},                  {"Label8", {16, 104}, "XScale ="},
        {"Label9", {192, 104}, "YScale ="},           {"Label10", {16, 128}, "dXdY ="},
        {"Label11", {192, 128}, "dYdX ="},
    };
    for (const Caption &caption : captions) {
        auto *label = dialog.findChild<QLabel *>(caption.name);
        QVERIFY2(label != nullptr, caption.name);
        QCOMPARE(label->pos(), caption.position);
        QCOMPARE(label->text(), QString(caption.text));
        QVERIFY2(label->font().bold(), caption.name);
    }

    // Label12 to Label23 hold the figures in StatisticsTexts order: the bitmap row at y 48, the
    // map row at y 72, then XScale, YScale, dXdY and dYdX.
    const QPoint figures[] = {
        {200, 48}, {272, 48}, {344, 48}, {416, 48}, {200, 72}, {272, 72},
        {344, 72}, {416, 72}, {96, 104}, {271, 104}, {96, 128}, {271, 128},
    };
    for (int index = 0; index < 12; ++index) {
        const QString name = QString("Label%1").arg(12 + index);
        auto *label = dialog.findChild<QLabel *>(name);
        QVERIFY2(label != nullptr, qPrintable(name));
        QCOMPARE(label->pos(), figures[index]);
        QVERIFY2(!label->font().bold(), qPrintable(name));
    }

    auto *ok = dialog.findChild<QPushButton *>("OKBtn");
    auto *help = dialog.findChild<QPushButton *>("HelpBtn");
    QVERIFY(ok != nullptr && help != nullptr);
    QCOMPARE(ok->geometry(), QRect(207, 174, 95, 33));
    QCOMPARE(help->geometry(), QRect(414, 174, 94, 33));
    QCOMPARE(ok->text(), QString("OK"));
    // As the default button, OK is what the Return key activates in the Enter case below.
    QVERIFY(ok->isDefault());
}

void TestCalibrationStatistics::longestFiguresStayApart_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QStringList>("texts");
    // Pixel size 0 keeps the dialog's default font. These texts approach the widest each slot is
    // expected to hold.
    const QStringList longest{"-2147483648", "-2147483648", "-2147483648", "-2147483648",
                              "1234567.8910", "-100000.0000", "-1.0E+0300", "-4.5000",
                              "-100000.0000", "1234567.8910", "-1000.000000", "-1000.000000"};
    const QStringList wider{"-2147483648", "-2147483648", "-2147483648", "-2147483648",
                            "123456789012345678.9012", "-0.5000", "-1.0E+0300", "-4.5000",
                            "123456789012345678.9012", "-100000.0000", " -0.000500", "-1000.000000"};
    QTest::newRow("default font") << 0 << longest;
    QTest::newRow("large font") << 20 << longest;
    QTest::newRow("texts beyond the usual") << 0 << wider;
}

// Every figure shows its whole text, no two labels of a row overlap, columns only ever move
// right of their design positions, and the frame and the dialog hold them all.
void TestCalibrationStatistics::longestFiguresStayApart()
{
    // A font pixel size of 20 forces the layout to widen columns instead of relying on the
    // design's spacing.
    QFETCH(int, pixelSize);
    QFETCH(QStringList, texts);

    TCaliStatsDlg dialog;
    if (pixelSize > 0) {
        QFont font = dialog.font();
        font.setPixelSize(pixelSize);
        dialog.setFont(font);
    }
    QStringList problems;
    // The zero-delay timer fires inside Execute's modal loop, once the dialog is laid out.
    // Failures are collected as strings rather than checked with QVERIFY, which would only return
    // from the lambda, skip accept() and leave Execute waiting.
    QTimer::singleShot(0, &dialog, [&] {
        const QRect bevel = dialog.findChild<QFrame *>("Bevel1")->geometry();
        std::map<int, std::vector<QLabel *>> rows;
        for (int index = 1; index <= 23; ++index) {
            auto *label = dialog.findChild<QLabel *>(QString("Label%1").arg(index));
            rows[label->y()].push_back(label);
            // A label is judged by the width its text needs, so a label stretched wider than its
            // text cannot hide an overlap.
            const QRect shown(label->pos(), QSize(label->sizeHint().width(), label->height()));
            if (label->width() < label->sizeHint().width())
                problems << label->objectName() + " is cut";
            if (!bevel.contains(shown))
                problems << label->objectName() + " is outside the frame";
        }
        // Labels are grouped by their y position into rows and sorted left to right. Two
        // neighbours overlap when the left one's text extends past the right one's x.
        for (auto &[row, labels] : rows) {
            std::sort(labels.begin(), labels.end(),
                      [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
            for (std::size_t i = 1; i < labels.size(); ++i)
                if (labels[i - 1]->x() + labels[i - 1]->sizeHint().width() > labels[i]->x())
                    problems << labels[i - 1]->objectName() + " runs into " + labels[i]->objectName();
        }
        if (!QRect(QPoint(), dialog.size()).contains(bevel))
            problems << "the frame is outside the dialog";
        auto *ok = dialog.findChild<QPushButton *>("OKBtn");
        // A tolerance of one pixel allows for the halving in width / 2 rounding down.
        if (std::abs(ok->geometry().center().x() - dialog.width() / 2) > 1)
            problems << "OK is off centre";
        dialog.accept();
    });
    dialog.Execute(FromList(texts));

    QCOMPARE(problems, QStringList());
    const int designLeft[] = {200, 272, 344, 416};
    for (int column = 0; column < 4; ++column) {
        // Figure columns may only move right of their design place. The column headings Label4 to
        // Label7 must share x with the map figures Label16 to Label19.
        QVERIFY(dialog.findChild<QLabel *>(QString("Label%1").arg(12 + column))->x() >= designLeft[column]);
        QCOMPARE(dialog.findChild<QLabel *>(QString("Label%1").arg(4 + column))->x(),
                 dialog.findChild<QLabel *>(QString("Label%1").arg(16 + column))->x());
    }
    // The dialog may widen to fit the texts, but its height stays 216 and it remains fixed-size.
    QVERIFY(dialog.width() >= 510);
    QCOMPARE(dialog.height(), 216);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
}

void TestCalibrationStatistics::dialogShowsTextsAndClosesWithOK_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("worked example, OK clicked") << WorkedExampleTexts << false;
    // The figure texts here are wider than the worked example's, and the dialog is closed from the
    // keyboard instead of with the mouse.
    QTest::newRow("long figures, Enter pressed")
        << QStringList{"-5", "7", "-2147483648", "2147483647", "1234567.8910", "-1.0E+0300",
                       "100000.0000", "52.5000", "123456789012.3456", "-1.0E+0300",
                       " -0.000500", "  0.000000"}
        << true;
}

void TestCalibrationStatistics::dialogShowsTextsAndClosesWithOK()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, byEnter);

    TCaliStatsDlg dialog;
    struct Seen {
        bool modal = false;
        bool helpHidden = false;
        QStringList texts;
        QStringList cut; // labels narrower than their text
    } seen;
    bool closedByHand = false;

    // Everything is sampled while Execute's modal loop is running, then the dialog is closed
    // through the path the row chose.
    QTimer::singleShot(0, &dialog, [&] {
        // This only matches if Execute shows the dialog modally.
        seen.modal = QApplication::activeModalWidget() == &dialog;
        seen.helpHidden = dialog.findChild<QPushButton *>("HelpBtn")->isHidden();
        for (int index = 12; index <= 23; ++index) {
            auto *label = dialog.findChild<QLabel *>(QString("Label%1").arg(index));
            // Texts are compared verbatim, including the leading spaces that right-align the
            // scales and slopes.
            seen.texts << label->text();
            if (label->width() < label->sizeHint().width())
                seen.cut << label->objectName();
        }
        if (byEnter)
            QTest::keyClick(&dialog, Qt::Key_Return);
        else
            QTest::mouseClick(dialog.findChild<QPushButton *>("OKBtn"), Qt::LeftButton);
    });
    // Only a safety net so a dialog that fails to close ends the test instead of hanging it.
    QTimer::singleShot(10000, &dialog, [&] {
        if (dialog.isVisible()) {
            closedByHand = true;
            dialog.reject();
        }
    });

    dialog.Execute(FromList(texts));

    // A false value shows that OK or Return closed the dialog before the ten-second timer had to.
    QVERIFY(!closedByHand);
    QVERIFY(!dialog.isVisible());
    QVERIFY(seen.modal);
    QVERIFY(seen.helpHidden);
    QCOMPARE(seen.texts, texts);
    QCOMPARE(seen.cut, QStringList());
}

// The check of the calibration goes below the frame of the documented labels, which keep their
// places; the buttons move down under it, and without a check the dialog is as designed.
void TestCalibrationStatistics::checkGroupSitsBelowTheDocumentedLabels()
{
    TCaliStatsDlg dialog;
    CalibrationCheckTexts check;
    check.EastHeading = "Easting";
    check.NorthHeading = "Northing";
    check.Rows = {{{"0.1199", "0.1000", "2.8"}, {"0.1199", "0.1000", "2.8"}, {"0.1199", "0.1000", "2.8"}}};
    check.Warning = "The four corner clicks disagree by 2.8 pixels: one of them is off. Check the clicks";
    struct Seen {
        QRect bevel, group, ok;
        QSize dialog;
        QStringList texts;
        QStringList cut;
        QPoint label12;
    };
    // Each call runs one modal showing of the same dialog object. It records the geometry and
    // label texts, then accepts so that Execute returns. A hidden check label is recorded as an
    // empty string.
    const auto show = [&](const std::optional<CalibrationCheckTexts> &shown) {
        Seen seen;
        QTimer::singleShot(0, &dialog, [&] {
            seen.bevel = dialog.findChild<QFrame *>("Bevel1")->geometry();
            auto *group = dialog.findChild<QWidget *>("CheckGroup");
            seen.group = group->isVisible() ? group->geometry() : QRect();
            seen.ok = dialog.findChild<QPushButton *>("OKBtn")->geometry();
            seen.dialog = dialog.size();
            seen.label12 = dialog.findChild<QLabel *>("Label12")->pos();
            for (const char *name : {"CheckEastHeading", "CheckNWEast", "CheckNWNorth", "CheckNWPixels",
                                     "CheckRmsPixels", "CheckWarning"}) {
                auto *label = group->findChild<QLabel *>(name);
                seen.texts << (label->isVisible() ? label->text() : QString());
                // Check labels are measured against minimumSizeHint, the smallest width each label
                // reports it can take.
                if (label->isVisible() && label->width() < label->minimumSizeHint().width())
                    seen.cut << name;
            }
            dialog.accept();
        });
        dialog.Execute(FromList(WorkedExampleTexts), shown);
        return seen;
    };

    const Seen checked = show(check);
    // The first bitmap figure keeps its design place even with the check shown.
    QCOMPARE(checked.label12, QPoint(200, 48));
    QVERIFY(checked.group.top() > checked.bevel.bottom());
    QCOMPARE(checked.group.left(), checked.bevel.left());
    QVERIFY(checked.ok.top() > checked.group.bottom());
    QVERIFY(checked.dialog.height() > checked.ok.bottom());
    // The expected list follows the names looked up above: heading, NW easting, NW northing, NW
    // pixels, RMS pixels, then the warning.
    QCOMPARE(checked.texts, (QStringList{"Easting", "0.1199", "0.1000", "2.8", "2.8", QString::fromStdString(check.Warning)}));
    QCOMPARE(checked.cut, QStringList());

    // Showing the same dialog without a check must restore the design layout: OK at y 174 and a
    // height of 216.
    const Seen plain = show(std::nullopt);
    QCOMPARE(plain.group, QRect());
    QCOMPARE(plain.ok.top(), 174);
    QCOMPARE(plain.dialog.height(), 216);

    // An empty warning hides its label, so the group comes out shorter than when the warning is
    // shown.
    check.Warning.clear(); // clicks that fit: no warning line
    const Seen fitting = show(check);
    QCOMPARE(fitting.texts.last(), QString());
    QVERIFY(fitting.group.height() < checked.group.height());
}

// The test dialogs are widgets, so the test needs a QApplication, which QTEST_MAIN creates when
// QtWidgets is in use.
QTEST_MAIN(TestCalibrationStatistics)
#include "tst_calibrationstatistics.moc"
