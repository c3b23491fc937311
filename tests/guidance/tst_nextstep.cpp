// The guidance panel's texts: one for every state the commands can leave, the segment tally
// that feeds them against a real point journal (appends, removals across segment starts, a
// new document, and a full recount of a random history), and the texts seen while the real
// commands calibrate, digitize, close polygons and undo.

#include "app/DigitizerContext.h"
#include "app/ShellCommands.h"
#include "calibration/CalibrationProcedure.h"
#include "digitizing/DigitizingCommands.h"
#include "errors/Errors.h"
#include "guidance/NextStep.h"
#include "guidance/SegmentTally.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <random>
#include <string>

#include "support/TestPrinters.h"

namespace {

const QString OpenMap = "Open a scanned map with File > Open";
const QString CalibrateMap = "Calibrate the map: choose Calibrate > Calibrate";
const QString ClickSW = "Calibrating: click the SW corner of the calibration rectangle";
const QString ClickNE = "Calibrating: click the NE corner of the calibration rectangle";
const QString ClickNW = "Calibrating: click the NW corner of the calibration rectangle";
const QString ClickSE = "Calibrating: click the SE corner of the calibration rectangle";
const QString StartDigitizing = "Calibrated. Choose Digitize > New Segment to start digitizing";
const QString IgnoredNoMap = "The click did nothing: no map is open. Open one with File > Open";
const QString IgnoredUncalibrated =
    "The click did nothing: the map is not calibrated. Choose Calibrate > Calibrate";
const QString IgnoredCalibrated =
    "The click did nothing: choose Digitize > New Segment to start digitizing";
const QString Opening = "Opening sheet 7.tif...";
const QString ClosedMap = "The map shown is closed: another could not be opened. Open a scanned map with File > Open";
const QString JournalInUse = "Another copy of QORN Digitizer is using the point journal of this folder: close that "
                             "copy, then choose File > Open, or start this one in another folder";
const QString JournalUnusable = "The point journal could not be opened, so no point can be digitized: put right "
                                "what the message said, then choose File > Open";

// The window as a row describes it: P a picture shown, C the Calibrate menu offered, D the
// Digitize menu offered, O a picture being opened, F Follow Lines on, H its preview hidden.
WindowSituation Window(const QString &letters)
{
    WindowSituation window;
    window.PictureShown = letters.contains('P');
    window.CalibrateOffered = letters.contains('C');
    window.DigitizeOffered = letters.contains('D');
    window.FollowingLines = letters.contains('F');
    window.PreviewHidden = letters.contains('H');
    if (letters.contains('O'))
        window.Opening = "sheet 7.tif";
    return window;
}

// The shared state's journal as a row describes it: "open" in a folder of its own, "in use"
// when another copy holds it, "closed" when it could not be opened.
class StateJournal {
public:
    StateJournal(PointJournal &journal, const QString &kind)
    {
        const std::string folder = folder_.path().toStdString() + "/";
        if (kind == "open") {
            journal.CreateJournal(folder);
        } else if (kind == "in use") {
            other_.CreateJournal(folder);
            try {
                journal.OpenJournal(folder);
            } catch (const DigitizerError &) {
                // refused, as start-up is in a second copy
            }
        } else if (kind != "closed") {
            qFatal("bad journal kind");
        }
    }

private:
    QTemporaryDir folder_;
    PointJournal other_;
};

QString FirstPoint(int segment)
{
    return QString("Segment %1: click its first point").arg(segment);
}

QString Within(int segment, const QString &points)
{
    return QString("Segment %1: %2. Click to add, Close Polygon to close it").arg(segment).arg(points);
}

// "segments/points in the last segment", as the tally reports them.
QString TallyText(const SegmentTally &tally)
{
    return QString("%1/%2").arg(tally.Segments()).arg(tally.PointsInLastSegment());
}

// An open, empty point journal in a folder of its own.
struct JournalFolder {
    QTemporaryDir Folder;
    PointJournal Journal;

    JournalFolder() { Journal.CreateJournal(Folder.path().toStdString() + "/"); }

    std::string Path() const { return Folder.path().toStdString() + "/" + PointJournal::FileName; }

    void Append(bool startsSegment)
    {
        JournalRecord record;
        record.StartFlag = startsSegment ? 1 : 0;
        record.PixelX = 7;
        record.PixelY = 11;
        Journal.AppendPoint(record);
    }

    // Removes the last `records` records, as Undo does one at a time.
    void Remove(std::int32_t records)
    {
        Journal.SeekPoint(Journal.CountPoints() - records);
        Journal.TruncateJournal();
    }

    // One step of a script: 'S' appends a segment start, '.' a point, 'u' removes the last record.
    void Apply(QChar step)
    {
        if (step == 'S' || step == '.')
            Append(step == 'S');
        else if (step == 'u')
            Remove(1);
        else
            qFatal("bad journal script step");
    }

    // The tally counted afresh from the bytes on disk: a segment at every start flag and at the
    // first record; the last segment runs from its start to the end.
    QString Recount() const
    {
        QFile file(QString::fromStdString(Path()));
        if (!file.open(QIODevice::ReadOnly))
            return "(unreadable)";
        const QByteArray bytes = file.readAll();
        const qsizetype records = bytes.size() / 25;
        qsizetype segments = 0;
        qsizetype lastStart = records;
        for (qsizetype i = 0; i < records; ++i) {
            if (bytes[i * 25] != 0 || i == 0) {
                ++segments;
                lastStart = i;
            }
        }
        return QString("%1/%2").arg(segments).arg(records - lastStart);
    }
};

// A picture opened and calibrated through the real commands, with the tally following the
// journal after every step as the main window does.
class Desk {
public:
    QTemporaryDir Folder;
    DigitizerState State;
    RecordingView View;
    ScriptedPrompts Prompts;
    MapPicture Picture;
    DigitizerContext Ctx{State, View, Prompts, Picture, {}, {}};
    SegmentTally Tally;

    Desk()
    {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(qRgb(40, 90, 160));
        const QString path = Folder.filePath("map.bmp");
        if (!image.save(path, "BMP"))
            qFatal("cannot write the test bitmap");
        Picture.Load(path.toStdString());
        ResetDocument(State, View);
        View.SetMenuEnabled(MenuItem::Calibrate1, true); // as Open leaves it
        State.WorkDir = Folder.path().toStdString() + "/";
        State.JournalFile.CreateJournal(State.WorkDir);
        State.Document.Start(State.WorkDir);
        Tally.Reset();
        Run(QString("K ") + Corners);
        if (!State.Calibrated)
            qFatal("the test calibration was refused");
    }

    // The presses that calibrate: SW, NE, NW and SE of a rectangle square to the picture.
    static constexpr const char *Corners = "20,100 140,20 20,20 140,100";

    // Runs a script and returns the panel's text after each step: N New Segment, C Close
    // Polygon, U Undo, K Calibrate (answering every question), k Calibrate cancelled at the SW
    // corner, O the calibration reset that starts a calibration, "x,y" a press on the picture.
    // A press that neither calibrates nor digitizes shows the ignored-click text.
    QStringList Run(const QString &script)
    {
        QStringList texts;
        for (const QString &token : script.split(' ', Qt::SkipEmptyParts)) {
            const bool ignored = token.contains(',') && !State.Calibrating && !State.Digitizing;
            Step(token);
            Tally.Follow(State.JournalFile);
            texts << QString::fromStdString(ignored ? IgnoredClickText(State, Situation())
                                                    : NextStepText(State, Situation(), Tally));
        }
        return texts;
    }

    // The window as the commands left its menus, with the picture shown.
    WindowSituation Situation() const
    {
        WindowSituation window;
        window.PictureShown = true;
        window.CalibrateOffered = View.MenuEnabled(MenuItem::Calibrate1) && View.MenuEnabled(MenuItem::Calibrate);
        window.DigitizeOffered = View.MenuEnabled(MenuItem::Digitize1);
        return window;
    }

private:
    void Step(const QString &token)
    {
        if (token == "N") {
            Points1Click(Ctx);
        } else if (token == "C") {
            ClosePolygon1Click(Ctx);
        } else if (token == "U") {
            Undo1Click(Ctx);
        } else if (token == "O") {
            ResetCalibration(State, View);
        } else if (token == "K" || token == "k") {
            if (State.Calibrated)
                Prompts.MessageAnswers.push_back(ModalResult::Yes);
            if (token == "k") {
                Prompts.MessageAnswers.push_back(ModalResult::Cancel);
            } else {
                Prompts.CoordinateAnswers.push_back({true, "200", "300", false});
                Prompts.CoordinateAnswers.push_back({true, "216", "316", false});
            }
            CalibrateClick(Ctx);
        } else {
            const QStringList xy = token.split(',');
            if (xy.size() != 2)
                qFatal("bad script token");
            MapMouseDown(Ctx, xy[0].toInt(), xy[1].toInt());
        }
    }
};

} // namespace

class TestNextStep : public QObject {
    Q_OBJECT

private slots:
    void nextStepText_data();
    void nextStepText();
    void ignoredClickText_data();
    void ignoredClickText();
    void pictureNotesText_data();
    void pictureNotesText();

    void tallyAfterEachStep_data();
    void tallyAfterEachStep();
    void tallyCatchesUpOnManyRecords();
    void tallyAfterNewDocument();
    void tallyMatchesRecount();
    void tallyOnClosedJournal();

    void commands_data();
    void commands();
};

void TestNextStep::nextStepText_data()
{
    QTest::addColumn<QString>("window"); // see Window()
    QTest::addColumn<QString>("stateJournal"); // see StateJournal
    QTest::addColumn<bool>("calibrating");
    QTest::addColumn<int>("calibStep");
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<bool>("digitizing");
    QTest::addColumn<bool>("segmentStart");
    QTest::addColumn<QString>("journal"); // 'S' a segment start, '.' a point
    QTest::addColumn<QString>("expected");

    QTest::newRow("no picture") << "" << "open" << false << 0 << false << false << true << "" << OpenMap;
    QTest::newRow("no picture wins over old flags")
        << "" << "open" << true << 2 << true << true << false << "S." << OpenMap;
    QTest::newRow("opened") << "PC" << "open" << false << 0 << false << false << true << "" << CalibrateMap;
    QTest::newRow("first prompt showing") << "PC" << "open" << true << 0 << false << false << true << "" << ClickSW;
    QTest::newRow("step 1") << "PC" << "open" << true << 1 << false << false << true << "" << ClickSW;
    QTest::newRow("step 2") << "PC" << "open" << true << 2 << false << false << true << "" << ClickNE;
    QTest::newRow("step 3") << "PC" << "open" << true << 3 << false << false << true << "" << ClickNW;
    QTest::newRow("step 4") << "PC" << "open" << true << 4 << false << false << true << "" << ClickSE;
    QTest::newRow("calibrating while digitizing")
        << "PC" << "open" << true << 3 << true << true << false << "S.." << ClickNW;
    QTest::newRow("calibrated") << "PCD" << "open" << false << 4 << true << false << true << "S.." << StartDigitizing;
    QTest::newRow("first segment awaited")
        << "PCD" << "open" << false << 4 << true << true << true << "" << FirstPoint(1);
    QTest::newRow("third segment awaited")
        << "PCD" << "open" << false << 4 << true << true << true << "S...S.." << FirstPoint(3);
    QTest::newRow("one point") << "PCD" << "open" << false << 4 << true << true << false << "S" << Within(1, "1 point");
    QTest::newRow("last of two segments")
        << "PCD" << "open" << false << 4 << true << true << false << "S..S..." << Within(2, "4 points");
    QTest::newRow("first record unflagged")
        << "PCD" << "open" << false << 4 << true << true << false << ".." << Within(1, "2 points");
    QTest::newRow("within nothing")
        << "PCD" << "open" << false << 4 << true << true << true << "" << FirstPoint(1);

    // Follow Lines on says so while digitizing, and nowhere else.
    QTest::newRow("following, first segment awaited")
        << "PCDF" << "open" << false << 4 << true << true << true << ""
        << "Following lines. Segment 1: press on a line for its first point";
    QTest::newRow("following, second segment awaited")
        << "PCDF" << "open" << false << 4 << true << true << true << "S.."
        << "Following lines. Segment 2: press on a line for its first point";
    QTest::newRow("following, one point")
        << "PCDF" << "open" << false << 4 << true << true << false << "S"
        << "Following lines. Segment 1: 1 point. The preview shows the way a press will journal";
    QTest::newRow("following, in the second segment")
        << "PCDF" << "open" << false << 4 << true << true << false << "S..S..."
        << "Following lines. Segment 2: 4 points. The preview shows the way a press will journal";
    QTest::newRow("following, preview hidden")
        << "PCDFH" << "open" << false << 4 << true << true << false << "S.."
        << "Following lines. Segment 1: 3 points. Preview hidden: the next press places one point";
    QTest::newRow("following, calibrated only") << "PCDF" << "open" << false << 4 << true << false << true << "S.."
                                                << StartDigitizing;
    QTest::newRow("following while calibrating")
        << "PCF" << "open" << true << 2 << false << true << false << "S.." << ClickNE;
    QTest::newRow("following, no picture") << "F" << "open" << false << 0 << false << false << true << "" << OpenMap;

    // What is going on, never a command that cannot be chosen.
    QTest::newRow("first picture opening") << "O" << "open" << false << 0 << false << false << true << "" << Opening;
    QTest::newRow("opening over a document, menus reset")
        << "PO" << "open" << false << 0 << false << false << true << "" << Opening;
    QTest::newRow("map shown after a refused Open")
        << "P" << "open" << false << 0 << false << false << true << "" << ClosedMap;
    QTest::newRow("journal in use by another copy")
        << "" << "in use" << false << 0 << false << false << true << "" << JournalInUse;
    QTest::newRow("journal in use, a picture shown")
        << "P" << "in use" << false << 0 << false << false << true << "" << JournalInUse;
    QTest::newRow("journal that could not be opened")
        << "" << "closed" << false << 0 << false << false << true << "" << JournalUnusable;
}

void TestNextStep::nextStepText()
{
    QFETCH(QString, window);
    QFETCH(QString, stateJournal);
    QFETCH(bool, calibrating);
    QFETCH(int, calibStep);
    QFETCH(bool, calibrated);
    QFETCH(bool, digitizing);
    QFETCH(bool, segmentStart);
    QFETCH(QString, journal);
    QFETCH(QString, expected);

    JournalFolder folder;
    for (const QChar step : journal)
        folder.Apply(step);
    SegmentTally tally;
    tally.Follow(folder.Journal);

    DigitizerState state;
    const StateJournal stateJournalFile(state.JournalFile, stateJournal);
    state.Calibrating = calibrating;
    state.CalibStep = calibStep;
    state.Calibrated = calibrated;
    state.Digitizing = digitizing;
    state.SegmentStart = segmentStart;
    QCOMPARE(QString::fromStdString(NextStepText(state, Window(window), tally)), expected);
}

void TestNextStep::ignoredClickText_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("stateJournal");
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no picture") << "" << "open" << false << IgnoredNoMap;
    QTest::newRow("no picture, old calibration") << "" << "open" << true << IgnoredNoMap;
    QTest::newRow("not calibrated") << "PC" << "open" << false << IgnoredUncalibrated;
    QTest::newRow("calibrated") << "PCD" << "open" << true << IgnoredCalibrated;
    QTest::newRow("map shown after a refused Open") << "P" << "open" << false << "The click did nothing: " + ClosedMap;
    QTest::newRow("journal in use") << "P" << "in use" << false << "The click did nothing: " + JournalInUse;
}

void TestNextStep::ignoredClickText()
{
    QFETCH(QString, window);
    QFETCH(QString, stateJournal);
    QFETCH(bool, calibrated);
    QFETCH(QString, expected);

    DigitizerState state;
    const StateJournal stateJournalFile(state.JournalFile, stateJournal);
    state.Calibrated = calibrated;
    QCOMPARE(QString::fromStdString(IgnoredClickText(state, Window(window))), expected);
}

void TestNextStep::tallyAfterEachStep_data()
{
    QTest::addColumn<QString>("script"); // 'S' a segment start, '.' a point, 'u' removes the last
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("appends") << "S..S." << QStringList{"1/1", "1/2", "1/3", "2/1", "2/2"};
    QTest::newRow("removal across a segment start")
        << "S..S.uuuu" << QStringList{"1/1", "1/2", "1/3", "2/1", "2/2", "2/1", "1/3", "1/2", "1/1"};
    QTest::newRow("removal to empty and on") << "SuS." << QStringList{"1/1", "0/0", "1/1", "1/2"};
    QTest::newRow("starts only, removed") << "SSSuuu" << QStringList{"1/1", "2/1", "3/1", "2/1", "1/1", "0/0"};
    QTest::newRow("first record unflagged") << "..S.uu." << QStringList{"1/1", "1/2", "2/1", "2/2", "2/1", "1/2", "1/3"};
}

void TestNextStep::tallyAfterEachStep()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);

    JournalFolder folder;
    SegmentTally tally;
    QStringList seen;
    for (const QChar step : script) {
        folder.Apply(step);
        tally.Follow(folder.Journal);
        seen << TallyText(tally);
    }
    QCOMPARE(seen, expected);
}

void TestNextStep::tallyCatchesUpOnManyRecords()
{
    // Starts at 0, 97, 194, 291, 388, 485, 582 and 599: more records than one read takes.
    JournalFolder folder;
    for (int i = 0; i < 600; ++i)
        folder.Append(i % 97 == 0 || i == 599);
    SegmentTally tally;
    tally.Follow(folder.Journal);
    QCOMPARE(TallyText(tally), QString("8/1"));

    folder.Remove(150); // down to 450 records: the starts at 485 and later go
    tally.Follow(folder.Journal);
    QCOMPARE(TallyText(tally), QString("5/62"));

    for (int i = 0; i < 10; ++i)
        folder.Append(false);
    tally.Follow(folder.Journal);
    QCOMPARE(TallyText(tally), QString("5/72"));

    tally.Follow(folder.Journal); // nothing new: nothing changes
    QCOMPARE(TallyText(tally), QString("5/72"));
}

void TestNextStep::tallyAfterNewDocument()
{
    JournalFolder folder;
    for (const QChar step : QString("..S"))
        folder.Apply(step);
    SegmentTally tally;
    tally.Follow(folder.Journal);
    QCOMPARE(TallyText(tally), QString("2/1"));

    // The new document's journal is longer than the old one by the time the tally looks.
    folder.Journal.EmptyJournal();
    tally.Reset();
    QCOMPARE(TallyText(tally), QString("0/0"));
    for (const QChar step : QString("S...."))
        folder.Apply(step);
    tally.Follow(folder.Journal);
    QCOMPARE(TallyText(tally), QString("1/5"));
}

void TestNextStep::tallyMatchesRecount()
{
    // Batches of appends or of removals, mostly a few records, sometimes hundreds, with the
    // tally following after each batch.
    JournalFolder folder;
    SegmentTally tally;
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int batch = 0; batch < 400; ++batch) {
        const int size = percent(random) < 5 ? std::uniform_int_distribution<int>(100, 600)(random)
                                             : std::uniform_int_distribution<int>(1, 6)(random);
        const std::int32_t count = folder.Journal.CountPoints();
        if (count > 0 && percent(random) < 40) {
            folder.Remove(std::min<std::int32_t>(size, count));
        } else {
            for (int i = 0; i < size; ++i)
                folder.Append(percent(random) < 15);
        }
        tally.Follow(folder.Journal);
        QCOMPARE(TallyText(tally), folder.Recount());
    }
}

void TestNextStep::tallyOnClosedJournal()
{
    // A journal closed by a failed operation raises as the journal does; once it is open
    // again, the tally catches up with what was appended meanwhile.
    JournalFolder folder;
    folder.Apply('S');
    SegmentTally tally;
    tally.Follow(folder.Journal);

    const QString path = QString::fromStdString(folder.Path());
    QVERIFY(QFile::rename(path, path + ".aside"));
    QVERIFY_THROWS_EXCEPTION(InOutError, folder.Journal.RewindJournal());
    QVERIFY(QFile::rename(path + ".aside", path));
    try {
        tally.Follow(folder.Journal);
        QFAIL("Follow on a closed journal raised nothing");
    } catch (const InOutError &error) {
        QCOMPARE(error.Number(), InOut::FileNotOpen);
    }
    QCOMPARE(TallyText(tally), QString("1/1"));

    folder.Journal.RewindJournal();
    folder.Apply('.');
    folder.Apply('S');
    tally.Follow(folder.Journal);
    QCOMPARE(TallyText(tally), QString("2/1"));
}

void TestNextStep::commands_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("calibrated, then two segments")
        << "N 30,30 40,30 40,40 C N 60,60 70,60"
        << QStringList{FirstPoint(1), Within(1, "1 point"), Within(1, "2 points"),
                       Within(1, "3 points"), FirstPoint(2), FirstPoint(2), Within(2, "1 point"),
                       Within(2, "2 points")};
    // The closing copy counts as a point of its segment; Undo steps back over it.
    QTest::newRow("undo back into a closed segment")
        << "N 30,30 40,30 40,40 C 60,60 U U U C 50,50"
        << QStringList{FirstPoint(1), Within(1, "1 point"), Within(1, "2 points"),
                       Within(1, "3 points"), FirstPoint(2), Within(2, "1 point"), FirstPoint(2),
                       Within(1, "3 points"), Within(1, "2 points"), FirstPoint(2),
                       Within(2, "1 point")};
    QTest::newRow("new segment left unused")
        << "N 30,30 40,30 N U"
        << QStringList{FirstPoint(1), Within(1, "1 point"), Within(1, "2 points"), FirstPoint(2),
                       Within(1, "1 point")};
    QTest::newRow("undo past the first point")
        << "N 30,30 U U" << QStringList{FirstPoint(1), Within(1, "1 point"), FirstPoint(1), FirstPoint(1)};
    QTest::newRow("presses before digitizing")
        << "30,30 O 30,30" << QStringList{IgnoredCalibrated, CalibrateMap, IgnoredUncalibrated};
    QTest::newRow("re-calibration while digitizing")
        << QString("N 30,30 40,30 K ") + Desk::Corners + " N 50,50"
        << QStringList{FirstPoint(1), Within(1, "1 point"), Within(1, "2 points"), ClickSW,
                       ClickNE, ClickNW, ClickSE, StartDigitizing, FirstPoint(2), Within(2, "1 point")};
    QTest::newRow("calibration cancelled at the first corner")
        << "N 30,30 k 30,30" << QStringList{FirstPoint(1), Within(1, "1 point"), CalibrateMap, IgnoredUncalibrated};
}

void TestNextStep::commands()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);

    Desk desk;
    QCOMPARE(desk.Run(script), expected);
}

void TestNextStep::pictureNotesText_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("alphaOnWhite");
    QTest::addColumn<QString>("text");
    QTest::newRow("an ordinary picture") << 1 << false << "";
    QTest::newRow("three pages") << 3 << false << "Showing the first page of 3. ";
    QTest::newRow("transparency") << 1 << true << "Transparent parts are shown on white. ";
    QTest::newRow("both") << 2 << true << "Showing the first page of 2. Transparent parts are shown on white. ";
}

void TestNextStep::pictureNotesText()
{
    QFETCH(int, pages);
    QFETCH(bool, alphaOnWhite);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(PictureNotesText(PictureNotes{pages, alphaOnWhite})), text);
}

QTEST_GUILESS_MAIN(TestNextStep)
#include "tst_nextstep.moc"
