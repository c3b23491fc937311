// A session killed outright (SIGKILL) at random moments, many times: each time a new start
// recovers exactly the records of the commands that had completed (a command killed part-way
// may or may not be there, but never in part), and Save then writes the very boundary file an
// uninterrupted run of those commands writes. The session runs in a child process through the
// real commands (SessionScript.h); the uninterrupted runs are made here. A session that
// journals a traced run (TracedRunScript.h), many points in one press, killed during the run or
// after it, comes back in the restarted window with whole records: the run's as far as it got.

#include "app/ShellCommands.h"
#include "errors/Errors.h"
#include "export/BoundarySave.h"
#include "support/TestPrinters.h"

#include "SessionScript.h"
#include "TracedRunScript.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace SessionScript;

namespace {

constexpr int Kills = 120;
constexpr int CommandsPerSession = 60;
constexpr int TracedRunKills = 16;

// What an uninterrupted run of the first `count` steps leaves, and what Save then writes.
struct Expected {
    QByteArray Journal;
    bool Unsaved = false;       // the journal is not the one the last Save wrote
    int NotSaved = 0;           // its records that Save did not write as they are
    int UndoneSaved = 0;        // records Save wrote that are no longer there
    QByteArray LastSaved;       // the boundary file as the last Save of the steps wrote it
    QByteArray SavedNow;        // the file a Save after the steps writes
    bool SegmentComparable = false;
    bool SegmentStart = false;
    PixelPosition SegmentFirstPixel;
};

Expected RunUninterrupted(const QString &folder, const std::vector<Step> &steps, std::size_t count,
                          const std::string &bitmap)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    const std::string boundary = QDir(folder).absoluteFilePath("out.bdy").toStdString();
    Expected expected;
    Document doc;
    StartDocument(doc.Ctx);
    std::size_t lastChange = 0;
    QByteArray savedJournal; // the journal as the last Save read it; empty after Open
    for (std::size_t i = 0; i < count; ++i) {
        const QByteArray before = FileBytes("digtemp.$$$");
        const bool wasSaved = doc.State.Saved;
        Run(doc, steps[i], bitmap, boundary);
        if (FileBytes("digtemp.$$$") != before)
            lastChange = i;
        if (steps[i].What == Kind::Save && !wasSaved)
            savedJournal = FileBytes("digtemp.$$$");
        if (steps[i].What == Kind::Open) // a new document: nothing before it counts
            savedJournal.clear();
    }
    expected.Journal = FileBytes("digtemp.$$$");
    expected.Unsaved = !expected.Journal.isEmpty() && expected.Journal != savedJournal;
    int kept = 0; // whole records the journal and the saved one share from the first
    while ((kept + 1) * 25 <= std::min(expected.Journal.size(), savedJournal.size())
           && expected.Journal.mid(kept * 25, 25) == savedJournal.mid(kept * 25, 25))
        ++kept;
    expected.NotSaved = int(expected.Journal.size() / 25) - kept;
    expected.UndoneSaved = int(savedJournal.size() / 25) - kept;
    expected.LastSaved = FileBytes(QString::fromStdString(boundary));
    // New Segment or a calibration after the last record leave no trace in the journal.
    expected.SegmentComparable = doc.State.Digitizing;
    for (std::size_t i = lastChange + 1; i < count; ++i)
        expected.SegmentComparable &= steps[i].What != Kind::NewSegment && steps[i].What != Kind::Calibrate;
    expected.SegmentStart = doc.State.SegmentStart;
    expected.SegmentFirstPixel = doc.State.SegmentFirstPixel;
    if (expected.Unsaved) {
        doc.Prompts.SaveAnswers = {boundary};
        if (doc.State.BoundaryFileName.empty())
            SaveAs1Click(doc.Ctx);
        else
            Save1Click(doc.Ctx);
        expected.SavedNow = FileBytes(QString::fromStdString(boundary));
    }
    return expected;
}

// What a new start in the killed session's folder does, and what Save then writes.
struct Outcome {
    std::vector<std::string> Log;
    std::vector<std::string> Errors;
    QByteArray Journal;
    QByteArray FileBefore;
    QByteArray Saved;
    bool SegmentStart = false;
    PixelPosition SegmentFirstPixel;
};

Outcome StartAgain(const QString &folder)
{
    QDir::setCurrent(folder);
    const std::string boundary = QDir(folder).absoluteFilePath("out.bdy").toStdString();
    Outcome outcome;
    outcome.FileBefore = FileBytes("out.bdy");
    Document doc;
    doc.Prompts.MessageAnswers = {ModalResult::Yes};
    RunGuarded(doc.Prompts, [&] { StartDocument(doc.Ctx); });
    outcome.Log = doc.Prompts.Log;
    outcome.Journal = FileBytes("digtemp.$$$");
    outcome.SegmentStart = doc.State.SegmentStart;
    outcome.SegmentFirstPixel = doc.State.SegmentFirstPixel;
    if (doc.State.Digitizing) {
        doc.Prompts.SaveAnswers = {boundary};
        RunGuarded(doc.Prompts, [&] {
            if (doc.View.MenuEnabled(MenuItem::Save1))
                Save1Click(doc.Ctx);
            else
                SaveAs1Click(doc.Ctx);
        });
        outcome.Saved = FileBytes("out.bdy");
    }
    outcome.Errors = doc.Prompts.ErrorBoxes;
    return outcome;
}

// Whether the new start did what the uninterrupted run says; why not, otherwise.
QString Mismatch(const Outcome &outcome, const Expected &expected, const std::string &map)
{
    if (!outcome.Errors.empty())
        return "error " + QString::fromStdString(outcome.Errors.front());
    if (!expected.Unsaved) {
        if (!outcome.Log.empty())
            return "asked " + QString::fromStdString(outcome.Log.front());
        if (!outcome.Journal.isEmpty())
            return "journal not emptied";
        if (outcome.FileBefore != expected.LastSaved)
            return "saved file differs";
        return {};
    }
    const int points = int(expected.Journal.size() / 25);
    std::string counted;
    if (expected.NotSaved == points)
        counted = points == 1 ? "1 point that was not saved" : std::to_string(points) + " points that were not saved";
    else if (expected.NotSaved == 0)
        counted = points == 1 ? "1 point, saved" : std::to_string(points) + " points, all of them saved";
    else
        counted = std::to_string(points) + (points == 1 ? " point, " : " points, ") + std::to_string(expected.NotSaved)
                + " of them not saved";
    if (expected.UndoneSaved > 0)
        counted += ", and " + std::to_string(expected.UndoneSaved)
                 + (expected.UndoneSaved == 1 ? " saved point" : " saved points") + " removed by Undo";
    const std::string question = "Confirm: The last session ended with " + counted + " (" + map + "). Recover them?";
    if (outcome.Log != std::vector<std::string>{question})
        return "asked " + QString::fromStdString(outcome.Log.empty() ? "nothing" : outcome.Log.front());
    if (outcome.Journal != expected.Journal)
        return "journal differs";
    if (outcome.Saved != expected.SavedNow)
        return "Save wrote another file";
    if (expected.SegmentComparable
        && (outcome.SegmentStart != expected.SegmentStart
            || (!expected.SegmentStart && !(outcome.SegmentFirstPixel == expected.SegmentFirstPixel))))
        return "segment state differs";
    return {};
}

} // namespace

class TestKilledSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedAtRandomMoments();
    void killedAroundATracedRun();

private:
    // Starts the session child in `folder` with `arguments` after the folder; returns its
    // process and the descriptor its reports come on.
    std::pair<pid_t, int> StartChild(const QString &folder, const std::vector<std::string> &arguments);

    QTemporaryDir root_;
    QString previous_;
    std::string bitmap_;
};

void TestKilledSession::initTestCase()
{
    BoundaryDate = FixedDay;
    std::signal(SIGPIPE, SIG_IGN);
    previous_ = QDir::currentPath();
    QVERIFY(WriteMap(root_.filePath("map.bmp")));
    bitmap_ = root_.filePath("map.bmp").toStdString();
}

void TestKilledSession::cleanupTestCase()
{
    QDir::setCurrent(previous_);
}

void TestKilledSession::killedAtRandomMoments()
{
    std::mt19937 random(20261215);
    int kills = 0, recovered = 0, records = 0, midCommand = 0;
    for (int round = 0; round < Kills; ++round) {
        const std::uint32_t seed = random();
        const std::vector<Step> steps = Steps(seed, CommandsPerSession);
        const QString folder = root_.filePath(QString("killed-%1").arg(round));
        QVERIFY(QDir().mkpath(folder));

        // Everything the child needs is made before the fork: this process has threads, so
        // the child may do no more than exec.
        const std::string seedText = std::to_string(seed), countText = std::to_string(CommandsPerSession);
        const std::string boundary = QDir(folder).absoluteFilePath("out.bdy").toStdString();
        const std::string folderText = folder.toStdString();
        int channel[2];
        QVERIFY(::pipe2(channel, O_CLOEXEC) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::dup2(channel[1], 3); // the report descriptor, the one kept across exec
            ::execl(QORN_SESSION_CHILD, QORN_SESSION_CHILD, folderText.c_str(), seedText.c_str(), countText.c_str(),
                    bitmap_.c_str(), boundary.c_str(), "3", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(channel[1]);

        // Killed after a random number of completed commands, a random moment later.
        const int target = int(random() % (steps.size() + 1));
        const auto delay = std::chrono::microseconds(random() % 3000);
        int reported = 0;
        bool failed = false;
        char byte;
        while (reported < target && ::read(channel[0], &byte, 1) == 1) {
            failed |= byte == 'E';
            ++reported;
        }
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        while (::read(channel[0], &byte, 1) == 1) {
            failed |= byte == 'E';
            ++reported;
        }
        ::close(channel[0]);
        QVERIFY2(!failed, "a command raised an error in the child");
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 qPrintable(QString("the child ended with status %1").arg(status)));
        ++kills;

        const Outcome outcome = StartAgain(folder);
        // The completed commands, and perhaps the one under way when the kill came.
        QString why;
        bool matched = false;
        for (std::size_t count : {std::size_t(reported), std::size_t(reported) + 1}) {
            if (count > steps.size())
                break;
            const Expected expected = RunUninterrupted(root_.filePath("uninterrupted"), steps, count, bitmap_);
            const QString mismatch = Mismatch(outcome, expected, bitmap_);
            if (mismatch.isEmpty()) {
                matched = true;
                midCommand += count > std::size_t(reported);
                recovered += expected.Unsaved;
                records += int(expected.Journal.size() / 25);
                break;
            }
            why += QString(" after %1 commands: %2;").arg(count).arg(mismatch);
        }
        QVERIFY2(matched, qPrintable(QString("round %1 (seed %2, %3 reported):%4").arg(round).arg(seed).arg(reported).arg(why)));
        QDir(folder).removeRecursively();
    }
    qInfo("%d kills, %d sessions recovered, %d records checked, %d kills caught a command part-way done",
          kills, recovered, records, midCommand);
    QVERIFY(recovered > Kills / 3);
}

std::pair<pid_t, int> TestKilledSession::StartChild(const QString &folder, const std::vector<std::string> &arguments)
{
    // Everything the child needs is made before the fork: this process has threads, so the
    // child may do no more than exec.
    const std::string folderText = folder.toStdString();
    std::vector<const char *> argv{QORN_SESSION_CHILD, folderText.c_str()};
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {-1, -1};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], 3); // the report descriptor, the one kept across exec
        ::execv(QORN_SESSION_CHILD, const_cast<char *const *>(argv.data()));
        ::_exit(127);
    }
    ::close(channel[1]);
    return {child, channel[0]};
}

void TestKilledSession::killedAroundATracedRun()
{
    const QString map = root_.filePath("wave.bmp");
    QVERIFY(TracedRunScript::WriteMap(map));

    // The journal of the uninterrupted session, after its first point and after the run, and
    // how long the run's press takes, so the kills fall before, in and after it.
    QByteArray firstPoint, whole;
    qint64 runMicroseconds = 0;
    {
        const QString folder = root_.filePath("traced-uninterrupted");
        QVERIFY(QDir().mkpath(folder) && QDir::setCurrent(folder));
        Document doc;
        LineFollowing following;
        StartDocument(doc.Ctx);
        TracedRunScript::Begin(doc, following, map.toStdString(), QDir(folder).absoluteFilePath("out.bdy").toStdString());
        firstPoint = FileBytes("digtemp.$$$");
        QElapsedTimer clock;
        clock.start();
        TracedRunScript::PressRun(doc, following);
        runMicroseconds = clock.nsecsElapsed() / 1000;
        whole = FileBytes("digtemp.$$$");
        QVERIFY(doc.Prompts.ErrorBoxes.empty());
    }
    QCOMPARE(firstPoint.size(), qsizetype(25));
    QVERIFY2(whole.size() >= 25 * 10, "the press journals many points along the wave");
    QVERIFY(whole.startsWith(firstPoint));

    std::mt19937 random(20261216);
    int midRun = 0;
    for (int round = 0; round < TracedRunKills; ++round) {
        const QString folder = root_.filePath(QString("traced-%1").arg(round));
        QVERIFY(QDir().mkpath(folder));
        const std::string boundary = QDir(folder).absoluteFilePath("out.bdy").toStdString();
        const auto [child, reports] =
            StartChild(folder, {"0", "0", map.toStdString(), boundary, "3", "traced"});
        QVERIFY(child > 0);

        // The first point journalled; then the kill a random moment into the run, or, in the
        // first round, once the run is reported done.
        char byte = 0;
        int reported = 0;
        const int awaited = round == 0 ? 2 : 1;
        while (reported < awaited && ::read(reports, &byte, 1) == 1 && byte == '.')
            ++reported;
        QCOMPARE(reported, awaited);
        if (round > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(random() % std::uint64_t(2 * runMicroseconds + 1)));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        while (::read(reports, &byte, 1) == 1)
            reported += byte == '.';
        ::close(reports);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 qPrintable(QString("the child ended with status %1").arg(status)));

        // The restarted window offers the points and brings back whole records of the run.
        QVERIFY(QDir::setCurrent(folder));
        const QByteArray left = FileBytes("digtemp.$$$");
        ScriptedPrompts prompts;
        prompts.MessageAnswers = {ModalResult::Yes};
        auto window = WindowFixture::ShowWindow(prompts, WindowFixture::StartIn::CurrentFolder);
        QVERIFY(window);
        const QByteArray recovered = FileBytes("digtemp.$$$");
        const QString where = QString("round %1: %2 of %3 bytes").arg(round).arg(recovered.size()).arg(whole.size());
        QCOMPARE(recovered, left);
        QVERIFY2(recovered.size() % 25 == 0 && recovered.size() >= 25, qPrintable(where));
        QVERIFY2(whole.startsWith(recovered), qPrintable(where));
        if (reported == 2)
            QCOMPARE(recovered, whole);
        QCOMPARE(prompts.Log.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(prompts.Log.front()).endsWith("Recover them?"), prompts.Log.front().c_str());
        QVERIFY(prompts.ErrorBoxes.empty());
        QVERIFY(window->State().Digitizing);
        const JournalRecord last = JournalRecord::Deserialise(
            reinterpret_cast<const std::uint8_t *>(recovered.constData() + recovered.size() - 25));
        // Drawn in red again: the end of the last line, or the first point's marker's edge.
        const int redX = recovered.size() == 25 ? last.PixelX - 3 : last.PixelX;
        QCOMPARE(window->Picture().Pixel(redX, last.PixelY), qRgb(255, 0, 0));
        midRun += recovered.size() > firstPoint.size() && recovered.size() < whole.size();
        window.reset();
        QDir::setCurrent(root_.path());
        QDir(folder).removeRecursively();
    }
    qInfo("%d kills around a traced run of %lld records, %d of them in the middle of its journalling",
          TracedRunKills, static_cast<long long>(whole.size() / 25 - 1), midRun);
}

QTEST_MAIN(TestKilledSession)
#include "tst_killedsession.moc"
