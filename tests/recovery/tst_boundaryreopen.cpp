// Going on another day: a Save writes the boundary file's companion, and File > Open of the
// boundary file (or of its companion) in a fresh session brings back the scan, the calibration
// and every point, so that a Save writes the very boundary file again and the work goes on.

#include "companion/CompanionFile.h"
#include "support/FileBytes.h"
#include "support/WindowFixture.h"

#include <QTest>

using namespace WindowFixture;

namespace {

// A session on `scan`: calibrated in British National Grid kilometres, a closed triangle and
// an open line of two points, saved as `boundary`.
void DigitizeAndSave(ScriptedPrompts &prompts, TDigitizer &window, const std::string &scan, const std::string &boundary)
{
    prompts.OpenAnswers = {scan};
    window.Open1Click();
    prompts.CoordinateSystemAnswers = {{true, std::string("EPSG:27700")}};
    window.Widgets().CoordinateSystem1->trigger();
    window.CalibrateClick();
    prompts.CoordinateAnswers = {CoordinateAnswer{true, "400", "100", false},
                                 CoordinateAnswer{true, "401.5", "101", false}};
    for (const auto &[x, y] : {std::pair{20, 280}, {380, 20}, {20, 20}, {380, 280}})
        PressOnMap(window, x, y);
    window.Points1Click();
    for (const auto &[x, y] : {std::pair{50, 50}, {150, 60}, {100, 150}})
        PressOnMap(window, x, y);
    window.ClosePolygon1Click();
    window.Points1Click();
    for (const auto &[x, y] : {std::pair{200, 200}, {300, 210}})
        PressOnMap(window, x, y);
    prompts.SaveAnswers = {boundary};
    window.SaveAs1Click();
}

QByteArray JournalBytes(TDigitizer &window)
{
    return FileBytes::Get(QString::fromStdString(window.State().WorkDir + "digtemp.$$$"));
}

} // namespace

class TestBoundaryReopen : public QObject {
    Q_OBJECT

private slots:
    void reopenedWorkSavesTheSameAndGoesOn_data()
    {
        QTest::addColumn<bool>("throughCompanion");
        QTest::newRow("the boundary file") << false;
        QTest::newRow("its companion") << true;
    }

    void reopenedWorkSavesTheSameAndGoesOn()
    {
        QFETCH(bool, throughCompanion);
        QTemporaryDir maps;
        QVERIFY(maps.isValid());
        const std::string scan = maps.filePath("sheet.bmp").toStdString();
        QImage(400, 300, QImage::Format_RGB32).save(QString::fromStdString(scan), "BMP");
        const std::string boundary = maps.filePath("sheet.bdy").toStdString();

        QByteArray savedBytes;
        QByteArray journal;
        {
            ScriptedPrompts prompts;
            auto window = ShowWindow(prompts);
            QVERIFY(window);
            DigitizeAndSave(prompts, *window, scan, boundary);
            QVERIFY(window->State().Saved);
            QVERIFY(prompts.ErrorBoxes.empty());
            savedBytes = FileBytes::Get(QString::fromStdString(boundary));
            journal = JournalBytes(*window);
        }
        QVERIFY(IsCompanionFile(CompanionPathFor(boundary)));

        // The next day, in a fresh folder with an empty journal.
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        prompts.OpenAnswers = {throughCompanion ? CompanionPathFor(boundary) : boundary};
        window->Open1Click();
        QCOMPARE(prompts.Log, std::vector<std::string>{"Open dialog"});
        const DigitizerState &state = window->State();
        QVERIFY(state.Calibrated);
        QVERIFY(state.Saved);
        QCOMPARE(state.BoundaryFileName, boundary);
        QCOMPARE(window->Context().OpenDialogFileName, scan);
        QVERIFY(state.MapCoordinateSystem && state.MapCoordinateSystem->Identifier() == "EPSG:27700");
        QCOMPARE(JournalBytes(*window), journal);
        QVERIFY(window->MenuEnabled(MenuItem::Save1));

        window->Save1Click();
        QCOMPARE(FileBytes::Get(QString::fromStdString(boundary)), savedBytes);

        // And the work goes on: a point more on the open line.
        PressOnMap(*window, 350, 250);
        QVERIFY(!state.Saved);
        window->Save1Click();
        const QByteArray more = FileBytes::Get(QString::fromStdString(boundary));
        QVERIFY(more.startsWith(savedBytes.left(savedBytes.size() - 4))); // all but the last "-1"
        QVERIFY(more.size() > savedBytes.size());
        QCOMPARE(ReadCompanionFile(CompanionPathFor(boundary)).Segments.back().Vertices.size(), std::size_t(3));
    }

    // A boundary file without its companion says what is missing and changes nothing.
    void withoutACompanion()
    {
        QTemporaryDir maps;
        QVERIFY(maps.isValid());
        const QString boundary = maps.filePath("old.bdy");
        QFile file(boundary);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ QORN Digitizer Version 3.0 (32-bit) }\r\n");
        file.close();
        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        prompts.OpenAnswers = {WriteBitmap("map.bmp", 120, 80)};
        window->Open1Click();
        prompts.OpenAnswers = {boundary.toStdString()};
        window->Open1Click();
        QCOMPARE(prompts.Log.size(), std::size_t(3));
        QVERIFY(prompts.Log.back().find("old.bdy has no companion file beside it (old.bdy.gpkg)") != std::string::npos);
        QVERIFY(window->MenuEnabled(MenuItem::Calibrate1)); // the map open before is still open
    }

    // The scan moved since: the user is asked where it is, and the one chosen is checked.
    void theScanHasMoved()
    {
        QTemporaryDir maps;
        QVERIFY(maps.isValid());
        const std::string scan = maps.filePath("sheet.bmp").toStdString();
        QImage(400, 300, QImage::Format_RGB32).save(QString::fromStdString(scan), "BMP");
        const std::string boundary = maps.filePath("sheet.bdy").toStdString();
        {
            ScriptedPrompts prompts;
            auto window = ShowWindow(prompts);
            QVERIFY(window);
            DigitizeAndSave(prompts, *window, scan, boundary);
        }
        const std::string moved = maps.filePath("archive sheet.bmp").toStdString();
        QVERIFY(QFile::rename(QString::fromStdString(scan), QString::fromStdString(moved)));

        ScriptedPrompts prompts;
        auto window = ShowWindow(prompts);
        QVERIFY(window);
        prompts.OpenAnswers = {boundary, moved};
        prompts.MessageAnswers = {ModalResult::Yes};
        window->Open1Click();
        QCOMPARE(prompts.Log.size(), std::size_t(3));
        QVERIFY(prompts.Log[1].find("sheet.bmp of sheet.bdy can no longer be opened") != std::string::npos);
        QVERIFY(window->State().Calibrated);
        QCOMPARE(window->Context().OpenDialogFileName, moved);
    }
};

QTEST_MAIN(TestBoundaryReopen)
#include "tst_boundaryreopen.moc"
