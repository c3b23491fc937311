// The removal log beside the journal and the history worked out from the two: Undo's removals
// are logged as they happen, and every session's order of appends and removals comes back
// exactly; logs that no session could have written are refused.

#include "digitizing/PointJournal.h"
#include "errors/Errors.h"
#include "recovery/JournalHistory.h"
#include "recovery/RemovalLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <optional>
#include <random>
#include <vector>

#include <sys/resource.h>

#include "support/TestPrinters.h"

namespace {

JournalRecord Numbered(int i)
{
    return {std::uint8_t(i % 4 == 0 ? 1 : 0), 3 * i + 1, 500 - i, 100.5 + i, -7.25 * i};
}

std::string DirOf(const QTemporaryDir &dir)
{
    return dir.path().toStdString() + "/";
}

QByteArray FileBytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A session as it happened: the steps, and what the journal and the log hold after them.
struct Session {
    std::vector<HistoryStep> Steps;
    std::vector<JournalRecord> Journal;
    std::vector<JournalRemoval> Removals;

    void Append(const JournalRecord &record)
    {
        Steps.push_back({false, record});
        Journal.push_back(record);
    }
    void Remove()
    {
        Removals.push_back({std::int32_t(Journal.size()), Journal.back()});
        Steps.push_back({true, Journal.back()});
        Journal.pop_back();
    }
};

bool SameSteps(const std::vector<HistoryStep> &a, const std::vector<HistoryStep> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Removal != b[i].Removal || !(a[i].Record == b[i].Record))
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<JournalRecord>)
Q_DECLARE_METATYPE(std::vector<JournalRemoval>)

class TestJournalHistory : public QObject {
    Q_OBJECT
private slots:
    void removalLayout();
    void tornEntryLeftOutAndOverwritten();
    void undoLogsWhatItRemoves();
    void everySessionComesBack();
    void everyMomentComesBack();
    void impossibleLogsRefused_data();
    void impossibleLogsRefused();
};

void TestJournalHistory::removalLayout()
{
    QTemporaryDir dir;
    RemovalLog log;
    log.Create(DirOf(dir));
    log.Append({0x01020304, {1, 10, 20, 1.5, 2.5}});
    QCOMPARE(FileBytes(log.Path()).toHex(),
             QByteArray("04030201" "010a00000014000000000000000000f83f0000000000000440"));
    QCOMPARE(log.Count(), 1);
    QCOMPARE(log.ReadAll(), (std::vector<JournalRemoval>{{0x01020304, {1, 10, 20, 1.5, 2.5}}}));
}

void TestJournalHistory::tornEntryLeftOutAndOverwritten()
{
    QTemporaryDir dir;
    RemovalLog log;
    log.Create(DirOf(dir));
    log.Append({5, Numbered(5)});
    {
        QFile file(QString::fromStdString(log.Path()));
        QVERIFY(file.open(QIODevice::Append));
        file.write(QByteArray(28, '\x55')); // a write cut one byte short
    }
    QCOMPARE(log.Count(), 1);
    QCOMPARE(ParseRemovalLog(FileBytes(log.Path()).toStdString()).size(), std::size_t(1));
    log.Append({4, Numbered(4)});
    QCOMPARE(FileBytes(log.Path()).size(), 58);
    QCOMPARE(log.ReadAll(), (std::vector<JournalRemoval>{{5, Numbered(5)}, {4, Numbered(4)}}));

    // Opening again keeps the entries; Create empties them.
    RemovalLog again;
    again.Open(DirOf(dir));
    QCOMPARE(again.Count(), 2);
    again.Create(DirOf(dir));
    QCOMPARE(FileBytes(log.Path()).size(), 0);
}

// The journal tells the log before it cuts: each removed record, the last first, with the
// count before its own removal; a log that cannot take it stops the cut.
void TestJournalHistory::undoLogsWhatItRemoves()
{
    QTemporaryDir dir;
    PointJournal journal;
    RemovalLog log;
    journal.CreateJournal(DirOf(dir));
    log.Create(DirOf(dir));
    LogRemovals(journal, log);
    for (int i = 0; i < 6; ++i)
        journal.AppendPoint(Numbered(i));

    journal.SeekPoint(5);
    journal.TruncateJournal();
    journal.SeekPoint(2);
    journal.TruncateJournal();
    QCOMPARE(journal.CountPoints(), 2);
    QCOMPARE(log.ReadAll(), (std::vector<JournalRemoval>{
                                {6, Numbered(5)}, {5, Numbered(4)}, {4, Numbered(3)}, {3, Numbered(2)}}));

    // Nothing removed, nothing logged.
    journal.SeekPoint(7);
    journal.TruncateJournal();
    QCOMPARE(log.Count(), 4);

    // The log's file replaced by a folder under the running program: Undo fails and the
    // journal keeps its records.
    QVERIFY(QFile::remove(QString::fromStdString(log.Path())));
    QVERIFY(QDir(dir.path()).mkdir("digtemp.und"));
    RemovalLog broken;
    QVERIFY_THROWS_EXCEPTION(InOutError, broken.Open(DirOf(dir)));
    LogRemovals(journal, broken);
    journal.SeekPoint(1);
    journal.TruncateJournal(); // a log that is not open is passed by: Undo goes on
    QCOMPARE(journal.CountPoints(), 1);

    // A full disk at the log: the removal does not happen.
    RemovalLog full;
    QVERIFY(QDir(dir.path()).rmdir("digtemp.und"));
    full.Create(DirOf(dir));
    LogRemovals(journal, full);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 10;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    journal.SeekPoint(0);
    bool raised = false;
    try {
        journal.TruncateJournal();
    } catch (const InOutError &error) {
        raised = error.Number() == InOut::DiskFull;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QVERIFY(raised);
    QCOMPARE(journal.CountPoints(), 1);
}

// Random sessions of appends and removals: the journal and the log they leave give back
// exactly the steps taken, removals of records appended again at the same place included.
void TestJournalHistory::everySessionComesBack()
{
    std::mt19937 random(2024);
    int steps = 0;
    for (int round = 0; round < 400; ++round) {
        Session session;
        const int length = int(random() % 60);
        const int removePercent = int(random() % 70);
        for (int i = 0; i < length; ++i) {
            if (!session.Journal.empty() && int(random() % 100) < removePercent) {
                session.Remove();
            } else {
                // Few distinct records, so the same record often comes back at the same place.
                session.Append(Numbered(int(random() % 5)));
            }
        }
        const auto history = ReconstructHistory(session.Journal, session.Removals);
        QVERIFY2(history, qPrintable(QString("round %1").arg(round)));
        QVERIFY2(SameSteps(*history, session.Steps), qPrintable(QString("round %1").arg(round)));
        steps += int(session.Steps.size());
    }
    QVERIFY(steps > 5000);
}

// At every moment of random sessions: the journal the history gives back is the one the
// session held then, and the records kept from then on are those no later removal reached.
// A moment the session never passed gives nothing.
void TestJournalHistory::everyMomentComesBack()
{
    std::mt19937 random(2026);
    int moments = 0;
    for (int round = 0; round < 200; ++round) {
        Session session;
        std::vector<std::pair<HistoryMoment, std::vector<JournalRecord>>> passed{{{}, {}}};
        const int length = int(random() % 50);
        for (int i = 0; i < length; ++i) {
            if (!session.Journal.empty() && random() % 100 < 35)
                session.Remove();
            else
                session.Append(Numbered(int(random() % 5)));
            passed.push_back({{std::int64_t(session.Removals.size()), std::int64_t(session.Journal.size())},
                              session.Journal});
        }
        for (std::size_t at = 0; at < passed.size(); ++at) {
            const auto &[moment, journal] = passed[at];
            QCOMPARE(JournalAt(session.Steps, moment), std::optional<std::vector<JournalRecord>>(journal));
            std::size_t kept = journal.size();
            for (std::size_t later = at + 1; later < passed.size(); ++later)
                kept = std::min(kept, passed[later].second.size());
            QCOMPARE(UnchangedSince(session.Steps, moment), std::optional<std::size_t>(kept));
            ++moments;
        }
        const HistoryMoment never{std::int64_t(session.Removals.size()) + 1, 0};
        QVERIFY(!JournalAt(session.Steps, never));
        QVERIFY(!UnchangedSince(session.Steps, never));
    }
    QVERIFY(moments > 4000);
}

void TestJournalHistory::impossibleLogsRefused_data()
{
    QTest::addColumn<std::vector<JournalRecord>>("journal");
    QTest::addColumn<std::vector<JournalRemoval>>("removals");
    const JournalRecord a = Numbered(1), b = Numbered(2), x = Numbered(3), y = Numbered(5);
    QTest::newRow("removal from an empty journal") << std::vector<JournalRecord>{a}
                                                   << std::vector<JournalRemoval>{{0, a}};
    QTest::newRow("count out of reach") << std::vector<JournalRecord>{}
                                        << std::vector<JournalRemoval>{{2, a}};
    QTest::newRow("negative count") << std::vector<JournalRecord>{a}
                                    << std::vector<JournalRemoval>{{-1, a}};
    QTest::newRow("a record nothing holds") << std::vector<JournalRecord>{}
                                            << std::vector<JournalRemoval>{{1, x}, {2, y}};
    QTest::newRow("two records gone with one removal") << std::vector<JournalRecord>{a, b}
                                                       << std::vector<JournalRemoval>{{3, x}, {1, y}};
}

void TestJournalHistory::impossibleLogsRefused()
{
    QFETCH(std::vector<JournalRecord>, journal);
    QFETCH(std::vector<JournalRemoval>, removals);
    QVERIFY(!ReconstructHistory(journal, removals));
    // Without the log the journal alone is always a history: its records appended in order.
    const auto plain = ReconstructHistory(journal, {});
    QVERIFY(plain);
    QCOMPARE(plain->size(), journal.size());
}

QTEST_APPLESS_MAIN(TestJournalHistory)
#include "tst_journalhistory.moc"
