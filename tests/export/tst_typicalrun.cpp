// A typical run through the real main window, end to end: Open, calibrate, digitize two
// segments with a closed polygon and an Undo, Save As, more points, Ctrl+S, one more point,
// and closing with the save question. Checks the boundary file and the journal byte for byte.

#include "app/Digitu.h"
#include "digitizing/JournalRecord.h"
#include "export/BoundarySave.h"
#include "support/ScriptedPrompts.h"
#include "support/TestPrinters.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QtTest>

#include <algorithm>

using namespace WindowFixture;

namespace {

QByteArray Lines(std::initializer_list<std::string> lines)
{
    QByteArray text;
    for (const std::string &line : lines)
        text += QByteArray::fromStdString(line) + "\r\n";
    return text;
}

std::string FixedDay()
{
    return "13/12/2025";
}

} // namespace

class TestTypicalRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { BoundaryDate = FixedDay; }
    void openCalibrateDigitizeSaveAndClose();
};

void TestTypicalRun::openCalibrateDigitizeSaveAndClose()
{
    ScriptedPrompts prompts;
    auto window = ShowWindow(prompts);
    QVERIFY(window);
    const std::string scan = WriteBitmap("Scan 1.bmp", 1000, 1000);
    prompts.OpenAnswers = {scan};
    window->Open1Click();

    // A square calibration rectangle: map X = 150 + column, map Y = 1200 - row.
    prompts.CoordinateAnswers = {{true, "250", "300", false}, {true, "1050", "1100", false}};
    window->CalibrateClick();
    PressOnMap(*window, 100, 900);
    PressOnMap(*window, 900, 100);
    PressOnMap(*window, 100, 100);
    PressOnMap(*window, 900, 900);
    QVERIFY(window->State().Calibrated);

    window->Points1Click();
    PressOnMap(*window, 200, 800);
    PressOnMap(*window, 400, 800);
    PressOnMap(*window, 400, 600);
    window->ClosePolygon1Click();
    PressOnMap(*window, 600, 600);
    PressOnMap(*window, 700, 500);
    PressOnMap(*window, 800, 400);
    window->Undo1Click();

    const QString target = QDir::current().absoluteFilePath("out.bdy");
    prompts.SaveAnswers = {target.toStdString()};
    prompts.Busy.clear();
    prompts.Fractions.clear();
    window->SaveAs1Click();
    QVERIFY(window->State().Saved);
    QVERIFY(window->MenuEnabled(MenuItem::Save1));
    // Saving is long work too: a wait cursor once it lasts, never a progress dialog.
    QCOMPARE(prompts.Busy, (std::vector<std::string>{"begin: Saving", "end"}));
    QVERIFY(!prompts.Fractions.empty());
    QVERIFY(std::all_of(prompts.Fractions.begin(), prompts.Fractions.end(),
                        [](double fraction) { return fraction < 0; }));
    const QByteArray header = Lines({"{ QORN Digitizer Version 3.0 (32-bit) }",
                                     "{ BDY file creation date: 13/12/2025 }",
                                     "{ BitMap image name: " + scan + " }",
                                     "{ BitMap calibration co-ordinates:    100 100 900 900 }",
                                     "{ Map calibration co-ordinates: 250.0000 300.0000 1050.0000 1100.0000 }"});
    const QByteArray polygon = Lines({"350.0000,400.0000", "550.0000,400.0000", "550.0000,600.0000",
                                      "350.0000,400.0000", "-1", "750.0000,600.0000", "850.0000,700.0000"});
    QCOMPARE(ReadAll(target), header + polygon + Lines({"-1"}));

    PressOnMap(*window, 800, 300);
    QVERIFY(!window->State().Saved);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(window->State().Saved);
    QCOMPARE(ReadAll(target), header + polygon + Lines({"950.0000,900.0000", "-1"}));

    PressOnMap(*window, 100, 100);
    prompts.Log.clear();
    prompts.MessageAnswers = {ModalResult::Yes};
    QVERIFY(window->close());
    QCOMPARE(prompts.Log, (std::vector<std::string>{"Confirm: Save digitized data?"}));
    QCOMPARE(ReadAll(target), header + polygon + Lines({"950.0000,900.0000", "250.0000,1100.0000", "-1"}));

    // The journal stays on disk after closing, with every record of the run.
    const QByteArray journal = ReadAll("digtemp.$$$");
    QCOMPARE(journal.size(), 8 * 25);
    const auto record = [&](int index) {
        return JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(journal.constData()) + 25 * index);
    };
    QCOMPARE(record(0), (JournalRecord{1, 200, 800, 350.0, 400.0}));
    QCOMPARE(record(3), (JournalRecord{0, 200, 800, 350.0, 400.0}));
    QCOMPARE(record(4), (JournalRecord{1, 600, 600, 750.0, 600.0}));
    QCOMPARE(record(7), (JournalRecord{0, 100, 100, 250.0, 1100.0}));
    QCOMPARE(journal.left(25).toHex(' '),
             QByteArray("01 c8 00 00 00 20 03 00 00 00 00 00 00 00 e0 75 40 00 00 00 00 00 00 79 40"));
}

QTEST_MAIN(TestTypicalRun)
#include "tst_typicalrun.moc"
