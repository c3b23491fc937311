// Edits survive a kill. A session of clicks, edits of Edit Points, Undo and Redo, run in a child
// process (EditingScript.h) and killed outright (SIGKILL) at random moments, comes back at the
// next start-up, the edit log replayed and the journal's records it had not heard of caught up,
// as the document the child had after its last completed step, or after the step under way, with
// the same undo history. And the moments between the writes of one command (a press: the journal,
// then the edit log; the documented Undo: the edit log, then the removal log, then the journal)
// come back as the document before that command or after it.

#include "app/ShellCommands.h"
#include "document/EditLog.h"
#include "recovery/RemovalLog.h"
#include "support/FileBytes.h"
#include "support/TestPrinters.h"

#include "EditingScript.h"
#include "document/DocumentTesting.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace EditingScript;

namespace {

constexpr int Kills = 24;
constexpr int KillsPerSession = 6;
constexpr int StepsPerSession = 50;

// What a document and its history are, as far as going on from them goes.
struct Snapshot {
    SegmentDocument Segments;
    std::size_t UndoDepth = 0;
    std::vector<Edit> NextUndo;
};

Snapshot SnapshotOf(const DurableDocument &document)
{
    return {document.Document(), document.History().UndoCount(), document.History().NextUndoStep()};
}

// Whether `recovered` is `expected`, its undo history too. A kill after the session's first
// press reached the journal but before the edit log heard of it leaves no log to replay: the
// point comes back from the journal alone, without a step to undo (the documented Undo still
// takes it away).
bool Same(const Snapshot &recovered, const Snapshot &expected)
{
    if (!(recovered.Segments == expected.Segments))
        return false;
    if (recovered.UndoDepth == 0 && expected.UndoDepth == 1 && expected.Segments.PointCount() == 1)
        return true;
    return recovered.UndoDepth == expected.UndoDepth && recovered.NextUndo == expected.NextUndo;
}

QString Text(const Snapshot &snapshot)
{
    return QString("%1 (%2 steps to undo)")
        .arg(DocumentTesting::DocumentText(snapshot.Segments))
        .arg(snapshot.UndoDepth);
}

// The uninterrupted session: AfterSteps[i] is what stands once i steps are done; Midway[i] what
// stands between the two actions of step i + 1, when it has two.
struct Reference {
    std::vector<Snapshot> AfterSteps;
    std::vector<std::optional<Snapshot>> Midway;
};

Reference RunUninterrupted(const QString &folder, const std::vector<Step> &steps, const std::string &bitmap)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    Reference reference;
    Document doc;
    Begin(doc, bitmap);
    reference.AfterSteps.push_back(SnapshotOf(doc.State.Document));
    for (const Step &step : steps) {
        std::optional<Snapshot> midway;
        Run(doc, step, [&] { midway = SnapshotOf(doc.State.Document); });
        reference.Midway.push_back(midway);
        reference.AfterSteps.push_back(SnapshotOf(doc.State.Document));
    }
    return reference;
}

struct Recovered {
    Snapshot State;
    std::vector<std::string> Errors;
};

// A new start in `folder`, the recovery offered taken.
Recovered StartAgain(const QString &folder)
{
    QDir::setCurrent(folder);
    Document doc;
    doc.Prompts.MessageAnswers = {ModalResult::Yes};
    RunGuarded(doc.Prompts, [&] { StartDocument(doc.Ctx); });
    return {SnapshotOf(doc.State.Document), doc.Prompts.ErrorBoxes};
}

// The files of a session, by name, as they are now.
std::map<QString, QByteArray> SessionFiles(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const char *name : {"digtemp.$$$", EditLog::FileName, RemovalLog::FileName, "digtemp.rec"})
        files[name] = FileBytes::Get(QDir(folder).filePath(name));
    return files;
}

} // namespace

class TestEditKills : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedAtRandomMoments();
    void killedBetweenTheWritesOfOneCommand();
    void killedAfterRedo_data();
    void killedAfterRedo();
    void killedAfterSnappingToAPointOfAnEarlierCalibration();

private:
    QTemporaryDir root_;
    QString previous_;
    std::string bitmap_;
};

void TestEditKills::initTestCase()
{
    std::signal(SIGPIPE, SIG_IGN);
    previous_ = QDir::currentPath();
    QVERIFY(WriteMap(root_.filePath("map.bmp")));
    bitmap_ = root_.filePath("map.bmp").toStdString();
}

void TestEditKills::cleanupTestCase()
{
    QDir::setCurrent(previous_);
}

void TestEditKills::killedAtRandomMoments()
{
    std::mt19937 random(20261218);
    int midStep = 0, edited = 0;
    // A few sessions, each killed at several moments, so that each is run uninterrupted once.
    std::vector<std::uint32_t> seeds(Kills / KillsPerSession);
    for (std::uint32_t &seed : seeds)
        seed = random();
    std::map<std::uint32_t, Reference> references;
    for (int round = 0; round < Kills; ++round) {
        const std::uint32_t seed = seeds[std::size_t(round) % seeds.size()];
        const std::vector<Step> steps = Steps(seed, StepsPerSession, false);
        const QString folder = root_.filePath(QString("killed-%1").arg(round));
        QVERIFY(QDir().mkpath(folder));

        // Everything the child needs is made before the fork: this process has threads, so
        // the child may do no more than exec.
        const std::string seedText = std::to_string(seed), countText = std::to_string(StepsPerSession);
        const std::string folderText = folder.toStdString();
        int channel[2];
        QVERIFY(::pipe2(channel, O_CLOEXEC) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::dup2(channel[1], 3); // the report descriptor, the one kept across exec
            ::execl(QORN_EDITING_CHILD, QORN_EDITING_CHILD, folderText.c_str(), seedText.c_str(), countText.c_str(),
                    bitmap_.c_str(), "3", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(channel[1]);

        // Killed after a random number of completed steps, a random moment later.
        const int target = int(random() % (steps.size() + 2));
        const auto delay = std::chrono::microseconds(random() % 2000);
        int reported = 0;
        bool begun = false, failed = false;
        char byte;
        const auto take = [&] {
            failed |= byte == 'E';
            begun |= byte == 'B';
            reported += byte == '.';
        };
        while (reported + int(begun) < target && ::read(channel[0], &byte, 1) == 1)
            take();
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        while (::read(channel[0], &byte, 1) == 1)
            take();
        ::close(channel[0]);
        QVERIFY2(!failed, "a step raised an error in the child");
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 qPrintable(QString("the child ended with status %1").arg(status)));

        const Recovered recovered = StartAgain(folder);
        QVERIFY2(recovered.Errors.empty(), recovered.Errors.empty() ? "" : recovered.Errors.front().c_str());
        const QString where = QString("round %1 (seed %2) after %3 steps").arg(round).arg(seed).arg(reported);
        if (!begun) {
            // Killed before the sheet was calibrated: no point was ever there.
            QVERIFY2(recovered.State.Segments.SegmentCount() == 0, qPrintable(where));
            continue;
        }
        if (references.count(seed) == 0)
            references[seed] = RunUninterrupted(root_.filePath("uninterrupted"), steps, bitmap_);
        const Reference &reference = references[seed];
        // The completed steps, or the one under way as far as it had gone.
        std::vector<Snapshot> allowed{reference.AfterSteps[std::size_t(reported)]};
        if (std::size_t(reported) < steps.size()) {
            if (reference.Midway[std::size_t(reported)])
                allowed.push_back(*reference.Midway[std::size_t(reported)]);
            allowed.push_back(reference.AfterSteps[std::size_t(reported) + 1]);
        }
        bool matched = false;
        for (std::size_t i = 0; i < allowed.size() && !matched; ++i) {
            matched = Same(recovered.State, allowed[i]);
            midStep += matched && i > 0;
        }
        QVERIFY2(matched, qPrintable(where + ": recovered " + Text(recovered.State) + ", not " + Text(allowed.front())
                                     + (allowed.size() > 1 ? " nor " + Text(allowed.back()) : QString())));
        edited += recovered.State.UndoDepth > 0;
        QDir::setCurrent(root_.path());
        QDir(folder).removeRecursively();
    }
    qInfo("%d kills, %d of them caught a step under way, %d recovered an undo history", Kills, midStep, edited);
    QVERIFY(edited > Kills / 2);
}

// Each press and each documented Undo of a session, with the session's files as a kill between
// their writes leaves them: recovery gives the document before the command or after it.
void TestEditKills::killedBetweenTheWritesOfOneCommand()
{
    int torn = 0;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        const QString folder = root_.filePath(QString("torn-%1").arg(seed));
        QVERIFY(QDir().mkpath(folder) && QDir::setCurrent(folder));
        Document doc;
        Begin(doc, bitmap_);
        for (const Step &step : Steps(seed, StepsPerSession, false)) {
            QDir::setCurrent(folder);
            const std::map<QString, QByteArray> before = SessionFiles(folder);
            const Snapshot was = SnapshotOf(doc.State.Document);
            Run(doc, step);
            const std::map<QString, QByteArray> after = SessionFiles(folder);
            const Snapshot now = SnapshotOf(doc.State.Document);
            const auto changed = [&](const char *name) { return before.at(name) != after.at(name); };

            // The files a kill between the writes leaves as they were.
            std::vector<std::vector<const char *>> stillOld;
            if (changed("digtemp.$$$") && changed(EditLog::FileName) && !changed(RemovalLog::FileName))
                stillOld = {{EditLog::FileName}}; // a press: the journal first
            if (changed("digtemp.$$$") && changed(EditLog::FileName) && changed(RemovalLog::FileName))
                stillOld = {{RemovalLog::FileName, "digtemp.$$$"}, {"digtemp.$$$"}}; // the documented Undo
            for (const std::vector<const char *> &old : stillOld) {
                QTemporaryDir killed(root_.filePath("killed-XXXXXX"));
                for (const auto &[name, bytes] : after)
                    if (!bytes.isEmpty() || QFile::exists(QDir(folder).filePath(name)))
                        QVERIFY(FileBytes::Put(killed.filePath(name), bytes));
                for (const char *name : old)
                    QVERIFY(FileBytes::Put(killed.filePath(name), before.at(name)));
                const Recovered recovered = StartAgain(killed.path());
                const QString where = QString("seed %1, %2 killed with %3 %4 old")
                                          .arg(seed)
                                          .arg(StepText(step))
                                          .arg(old.front())
                                          .arg(old.size() > 1 ? "and the journal" : "");
                QVERIFY2(recovered.Errors.empty(), recovered.Errors.empty() ? "" : recovered.Errors.front().c_str());
                QVERIFY2(Same(recovered.State, was) || Same(recovered.State, now),
                         qPrintable(where + ": recovered " + Text(recovered.State) + ", not " + Text(was) + " nor "
                                    + Text(now)));
                ++torn;
            }
        }
    }
    qInfo("%d sessions left between the writes of one command, each recovered", torn);
    QVERIFY(torn > 50);
}

void TestEditKills::killedAfterRedo_data()
{
    QTest::addColumn<QString>("script"); // N New Segment, P x,y a press, C Close Polygon, U Undo, R Redo
    QTest::newRow("a press after Redo brought the segment back") << "N P 100,100 P 150,120 U U R R P 200,100";
    QTest::newRow("Close Polygon after Redo brought the segment back")
        << "N P 100,100 P 200,100 P 200,200 U U U R R R C";
}

// Points that Redo brought back are in the document alone; what is clicked after them begins
// the journal. A kill then loses nothing.
void TestEditKills::killedAfterRedo()
{
    QFETCH(QString, script);
    const QTemporaryDir session(root_.filePath("after-redo-XXXXXX"));
    const QString folder = session.path();
    QVERIFY(session.isValid() && QDir::setCurrent(folder));
    Snapshot expected;
    {
        Document doc;
        Begin(doc, bitmap_);
        const QStringList words = script.split(' ');
        for (qsizetype i = 0; i < words.size(); ++i) {
            Step step;
            if (words[i] == "P") {
                const QStringList xy = words[++i].split(',');
                step = {Kind::Press, xy[0].toInt(), xy[1].toInt()};
            } else {
                step.What = words[i] == "N"   ? Kind::NewSegment
                            : words[i] == "C" ? Kind::Close
                            : words[i] == "U" ? Kind::Undo
                                              : Kind::Redo;
            }
            Run(doc, step);
        }
        QVERIFY(doc.Prompts.ErrorBoxes.empty());
        expected = SnapshotOf(doc.State.Document);
        QCOMPARE(expected.Segments.PointCount(), std::size_t(3));
    } // gone as a killed session goes, its files as they are
    const Recovered recovered = StartAgain(folder);
    QVERIFY2(recovered.Errors.empty(), recovered.Errors.empty() ? "" : recovered.Errors.front().c_str());
    QVERIFY2(Same(recovered.State, expected),
             qPrintable("recovered " + Text(recovered.State) + ", not " + Text(expected)));
}

// A press snapped onto a vertex digitized before a re-calibration takes that vertex's pixel and
// the map position the calibration now in force gives it, as every record of the journal has:
// a kill then loses nothing, where the old position would have been taken for damage.
void TestEditKills::killedAfterSnappingToAPointOfAnEarlierCalibration()
{
    const QTemporaryDir session(root_.filePath("recalibrated-XXXXXX"));
    QVERIFY(session.isValid() && QDir::setCurrent(session.path()));
    Snapshot expected;
    {
        Document doc;
        Begin(doc, bitmap_);
        Points1Click(doc.Ctx);
        for (const auto &[x, y] : {std::pair{100, 100}, {200, 100}, {200, 200}})
            DigitizingPress(doc.Ctx, x, y);
        ClosePolygon1Click(doc.Ctx);
        doc.Prompts.MessageAnswers = {ModalResult::Yes}; // keep the points
        doc.Prompts.CoordinateAnswers = {{true, "251", "300.25", false}, {true, "280.5", "326.75", false}};
        CalibrateClick(doc.Ctx);
        MapMouseDown(doc.Ctx, 20, 280);
        MapMouseDown(doc.Ctx, 380, 21);
        MapMouseDown(doc.Ctx, 21, 20);
        MapMouseDown(doc.Ctx, 379, 281);
        QVERIFY(doc.State.Calibrated);
        Points1Click(doc.Ctx);
        SnappedDigitizingPress(doc.Ctx, 202, 98, Tolerance); // onto the first square's corner
        DigitizingPress(doc.Ctx, 300, 150);
        QVERIFY(doc.Prompts.ErrorBoxes.empty());
        expected = SnapshotOf(doc.State.Document);
        const Vertex &snapped = expected.Segments.Segment(1).Vertices[0];
        const Vertex &corner = expected.Segments.Segment(0).Vertices[1];
        QCOMPARE(QPoint(snapped.PixelX, snapped.PixelY), QPoint(corner.PixelX, corner.PixelY));
        QVERIFY(snapped.MapX != corner.MapX); // the calibrations differ
    }
    const Recovered recovered = StartAgain(session.path());
    QVERIFY2(recovered.Errors.empty(), recovered.Errors.empty() ? "" : recovered.Errors.front().c_str());
    QVERIFY2(Same(recovered.State, expected),
             qPrintable("recovered " + Text(recovered.State) + ", not " + Text(expected)));
}

QTEST_GUILESS_MAIN(TestEditKills)
#include "tst_editkills.moc"
