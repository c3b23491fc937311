// A process writing a history of edits to the edit log, killed outright (SIGKILL) at random
// moments, many times: the file it leaves is always a beginning of the bytes it was writing;
// read back, it gives exactly the actions that had been written whole, each group all or
// nothing; the history they make replays without a refusal; and once the log is opened again,
// what is appended follows them and reads back.
//
// The writer runs in a child process (faults/ChildProcess.h) that arms a timer of the kernel
// to send it SIGKILL after the round's delay, so the kill lands wherever the writing is, in the
// middle of a write of a large group included.

#include "document/EditLog.h"
#include "document/EditLogReplay.h"

#include "EditLogSamples.h"
#include "faults/ChildProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace EditLogSamples;

namespace {

constexpr int Rounds = 150;
constexpr std::size_t Actions = 400;
constexpr std::size_t LargestSegment = 10000; // vertices: an entry of some 240 kB

// The log's bytes; none when the child was killed before it made the log.
std::string FileBytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Sends this process SIGKILL after `nanoseconds`, from the kernel; false when it cannot.
bool KillSelfAfter(long nanoseconds)
{
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGKILL;
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
        return false;
    itimerspec when{};
    when.it_value.tv_sec = nanoseconds / 1000000000L;
    when.it_value.tv_nsec = std::max(1L, nanoseconds % 1000000000L);
    return ::timer_settime(timer, 0, &when, nullptr) == 0;
}

void WriteAll(const std::string &workDir, const std::vector<Action> &history)
{
    EditLog log;
    log.Create(workDir);
    for (const Action &action : history)
        Write(log, action);
}

} // namespace

class EditLogKillsTest : public QObject {
    Q_OBJECT

private slots:
    void killedAtRandomMomentsLeavesWholeActions();
};

void EditLogKillsTest::killedAtRandomMomentsLeavesWholeActions()
{
    const std::vector<Action> history = History(20261218u, Actions, LargestSegment, 2);
    std::string planned;
    std::vector<std::size_t> actionEnds, entriesBefore;
    std::size_t entries = 0;
    for (const Action &action : history) {
        planned += action.Bytes;
        entries += action.Entries.size();
        actionEnds.push_back(planned.size());
        entriesBefore.push_back(entries);
    }

    // How long an uninterrupted run takes here: the kills are spread over that time and a
    // little beyond, so that some rounds end with the whole history.
    QTemporaryDir timing;
    QElapsedTimer clock;
    clock.start();
    WriteAll(timing.path().toStdString() + "/", history);
    const qint64 runNanoseconds = std::max<qint64>(clock.nsecsElapsed(), 1000000);

    std::mt19937 random(4242);
    std::uniform_int_distribution<qint64> delay(0, runNanoseconds + runNanoseconds / 5);
    int torn = 0, partWritten = 0;
    for (int round = 0; round < Rounds; ++round) {
        QTemporaryDir dir;
        const std::string workDir = dir.path().toStdString() + "/";
        const long wait = static_cast<long>(delay(random));
        const std::string outcome = ChildProcess::Run(dir.path().toStdString(), ChildProcess::User::Same, [&] {
            if (!KillSelfAfter(wait))
                return std::string("no timer");
            WriteAll(workDir, history);
            for (;;)
                ::pause();
            return std::string();
        });
        QCOMPARE(QString::fromStdString(outcome), QString(" [child killed by signal 9]"));

        // What the log holds is what was being written, as far as it got.
        const std::string path = workDir + EditLog::FileName;
        const std::string bytes = FileBytes(path);
        QVERIFY2(bytes.size() <= planned.size() && planned.compare(0, bytes.size(), bytes) == 0,
                 qPrintable(QString("round %1: not a beginning of the history's bytes").arg(round)));
        std::size_t whole = 0, soundBytes = 0;
        for (std::size_t i = 0; i < actionEnds.size() && actionEnds[i] <= bytes.size(); ++i) {
            whole = entriesBefore[i];
            soundBytes = actionEnds[i];
        }
        partWritten += bytes.size() < planned.size();
        torn += bytes.size() != soundBytes;

        EditLog log;
        log.Open(workDir);
        const EditLogContents contents = log.ReadAll();
        // Compared by their bytes, which stand for every bit of every field (tst_editrecord).
        std::string readBack;
        for (const EditEntry &entry : contents.Entries)
            readBack += SerialiseEditEntry(entry);
        QVERIFY2(contents.Entries.size() == whole && readBack == planned.substr(0, soundBytes),
                 qPrintable(QString("round %1: %2 entries read back, %3 written whole")
                                .arg(round).arg(contents.Entries.size()).arg(whole)));
        QCOMPARE(contents.SoundBytes, std::uint64_t(soundBytes));
        QCOMPARE(log.Count(), std::int64_t(whole));
        const EditLogReplay replay = ReplayEditLog(contents.Entries);
        QVERIFY(!replay.Refused);
        QCOMPARE(replay.EntriesUsed, whole);

        // The next session goes on after the whole actions.
        const EditEntry next = DoEntry(FullEdit(EditKind::DeleteSegment, 1), {1, 1});
        log.Append(next);
        const EditLogContents after = log.ReadAll();
        QCOMPARE(after.DamagedBytes, std::uint64_t(0));
        QCOMPARE(after.Entries.size(), whole + 1);
        QCOMPARE(Describe(after.Entries.back()), Describe(next));
    }
    qInfo("history of %zu bytes written in %lld us", planned.size(), runNanoseconds / 1000);
    qInfo("%d rounds: %d killed before the history was written whole, %d of them in the middle of an action",
          Rounds, partWritten, torn);
}

QTEST_APPLESS_MAIN(EditLogKillsTest)
#include "tst_editlogkills.moc"
