// The edit log on disk: what it writes, that it keeps its entries across Open and empties on
// Create, that a torn or damaged tail is read as such and cut away before anything is appended
// after it, that a group comes back whole or not at all, that a failed write leaves the log as
// it was, and the errors of a log closed, deleted, shortened or replaced by something else.

#include "document/EditLog.h"
#include "document/EditRecord.h"
#include "errors/Errors.h"

#include "EditLogSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace EditLogSamples;

namespace {

const std::string NoError = "(no error raised)";

std::string ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DigitizerError &error) {
        return error.what();
    }
    return NoError;
}

std::string DirOf(const QTemporaryDir &dir)
{
    return dir.path().toStdString() + "/";
}

std::string FileBytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void AppendRawBytes(const std::string &path, const std::string &bytes)
{
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

qint64 LengthOnDisk(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

QByteArray Raw(const std::string &bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

EditEntry Move(std::uint32_t segment)
{
    return DoEntry(FullEdit(EditKind::MoveVertex, segment, segment + 1, Point(int(segment), 2, 0.5, -0.5)), {segment, 0});
}

// A group whose inner entries together are longer than the short entry appended after it.
Action LongGroup()
{
    return Grouped({Move(20), Move(21), Move(22), Move(23)});
}

class LimitGuard {
public:
    LimitGuard(int resource, rlim_t softLimit)
        : resource_(resource)
    {
        ::getrlimit(resource_, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = softLimit;
        ok_ = ::setrlimit(resource_, &lowered) == 0;
    }
    ~LimitGuard() { ::setrlimit(resource_, &saved_); }
    bool Ok() const { return ok_; }

private:
    int resource_;
    rlimit saved_{};
    bool ok_ = false;
};

} // namespace

class EditLogTest : public QObject {
    Q_OBJECT

private slots:
    void fileHoldsTheEntriesAsWritten();
    void openKeepsCreateEmpties();
    void groupEntriesOnlyThroughAppendGroup();

    void logStructure_data();
    void logStructure();

    void damagedTailCutBeforeNextAppend_data();
    void damagedTailCutBeforeNextAppend();
    void groupCutAnywhereComesBackWholeOrNotAtAll();
    void failedWriteLeavesTheLogAsItWas();
    void truncateEntries_data();
    void truncateEntries();

    void closedLogErrors();
    void deletedUnderRunningLog();
    void shortenedUnderRunningLog();
    void specialFileInLogsPlaceRefused_data();
    void specialFileInLogsPlaceRefused();
    void killedRightAfterAppendsKeepsThemAll();
};

// The file is exactly the entries' bytes, each group in its one piece, in the order written.
void EditLogTest::fileHoldsTheEntriesAsWritten()
{
    QTemporaryDir dir;
    EditLog log;
    log.Create(DirOf(dir));
    QCOMPARE(log.Path(), DirOf(dir) + "digtemp.edt");
    const std::vector<Action> history = History(7, 40, 300);
    std::string expected;
    std::int64_t entries = 0;
    for (const Action &action : history) {
        Write(log, action);
        expected += action.Bytes;
        entries += std::int64_t(action.Entries.size());
        QCOMPARE(log.Count(), entries);
    }
    QCOMPARE(Raw(FileBytes(log.Path())), Raw(expected));
    const EditLogContents contents = log.ReadAll();
    QCOMPARE(Describe(contents.Entries), Describe(EntriesOf(history)));
    QCOMPARE(contents.DamagedBytes, std::uint64_t(0));
}

void EditLogTest::openKeepsCreateEmpties()
{
    QTemporaryDir dir;
    const std::vector<Action> history = History(3, 10, 20);
    {
        EditLog log;
        log.Open(DirOf(dir)); // none there yet: made empty
        QCOMPARE(log.Count(), std::int64_t(0));
        for (const Action &action : history)
            Write(log, action);
    }
    EditLog log;
    log.Open(DirOf(dir));
    QCOMPARE(log.Count(), std::int64_t(EntriesOf(history).size()));
    QCOMPARE(Describe(log.ReadAll().Entries), Describe(EntriesOf(history)));
    log.Append(Move(1));
    QCOMPARE(log.ReadAll().Entries.size(), EntriesOf(history).size() + 1);

    log.Create(DirOf(dir));
    QCOMPARE(log.Count(), std::int64_t(0));
    QCOMPARE(LengthOnDisk(log.Path()), qint64(0));
    log.Append(Move(2));
    QCOMPARE(Raw(FileBytes(log.Path())), Raw(SerialiseEditEntry(Move(2))));
}

// A group marker on its own could leave a group open in the log for good; an empty group
// writes nothing; a group of anything but edits is refused with nothing written.
void EditLogTest::groupEntriesOnlyThroughAppendGroup()
{
    QTemporaryDir dir;
    EditLog log;
    log.Create(DirOf(dir));
    log.Append(Move(0));
    const std::string before = FileBytes(log.Path());
    QVERIFY(ErrorOf([&] { log.Append(Marker(EditEntryType::GroupBegin)); }) != NoError);
    QVERIFY(ErrorOf([&] { log.Append(Marker(EditEntryType::GroupEnd)); }) != NoError);
    QCOMPARE(ErrorOf([&] { log.AppendGroup({}); }), NoError);
    QVERIFY(ErrorOf([&] { log.AppendGroup({Move(1), Marker(EditEntryType::Undo)}); }) != NoError);
    QCOMPARE(Raw(FileBytes(log.Path())), Raw(before));
    QCOMPARE(log.Count(), std::int64_t(1));
    log.Append(Marker(EditEntryType::Undo));
    log.Append(Marker(EditEntryType::Redo));
    QCOMPARE(log.Count(), std::int64_t(3));
}

void EditLogTest::logStructure_data()
{
    QTest::addColumn<QString>("entries"); // d Do, u Undo, r Redo, [ GroupBegin, ] GroupEnd
    QTest::addColumn<int>("sound");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("edits, undo, redo") << "dduur" << 5;
    QTest::newRow("groups") << "[d]d[ddd]u" << 10;
    QTest::newRow("group end alone") << "]d" << 0;
    QTest::newRow("group end after an edit") << "d]d" << 1;
    QTest::newRow("empty group") << "d[]d" << 1;
    QTest::newRow("group inside a group") << "d[d[d]]" << 1;
    QTest::newRow("undo inside a group") << "[du]d" << 0;
    QTest::newRow("redo inside a group") << "d[dr]" << 1;
    QTest::newRow("group never finished") << "dd[dd" << 2;
    QTest::newRow("group begun last") << "d[" << 1;
}

// Entries the log cannot have been written with end it, and a group ends only with its end.
// (Whether an Undo has something to undo is replay's to judge.)
void EditLogTest::logStructure()
{
    QFETCH(QString, entries);
    QFETCH(int, sound);
    std::string bytes;
    std::vector<std::size_t> ends{0};
    std::uint32_t edit = 0;
    for (const QChar c : entries) {
        const EditEntry entry = c == 'd' ? Move(edit++)
            : c == 'u'                   ? Marker(EditEntryType::Undo)
            : c == 'r'                   ? Marker(EditEntryType::Redo)
            : c == '['                   ? Marker(EditEntryType::GroupBegin)
                                         : Marker(EditEntryType::GroupEnd);
        bytes += SerialiseEditEntry(entry);
        ends.push_back(bytes.size());
    }
    const EditLogContents contents = ParseEditLog(bytes);
    QCOMPARE(int(contents.Entries.size()), sound);
    QCOMPARE(contents.SoundBytes, std::uint64_t(ends[std::size_t(sound)]));
    QCOMPARE(contents.DamagedBytes, std::uint64_t(bytes.size() - ends[std::size_t(sound)]));
}

void EditLogTest::damagedTailCutBeforeNextAppend_data()
{
    QTest::addColumn<QByteArray>("tail"); // after two sound entries
    QTest::addColumn<int>("soundInTail"); // entries of the tail that stand
    const std::string entry = SerialiseEditEntry(Move(9));
    for (const std::size_t cut : {std::size_t(1), std::size_t(4), std::size_t(5), entry.size() / 2, entry.size() - 1})
        QTest::addRow("entry torn after %zu bytes", cut) << Raw(entry.substr(0, cut)) << 0;
    const std::string group = LongGroup().Bytes;
    const std::size_t innerEntries = SerialiseEditEntry(Marker(EditEntryType::GroupBegin)).size() + 3 * entry.size();
    QTest::newRow("group torn after three whole edits") << Raw(group.substr(0, innerEntries + 7)) << 0;
    QTest::newRow("group torn before its end") << Raw(group.substr(0, group.size() - 1)) << 0;
    std::string damaged = entry + entry;
    damaged[entry.size() + 10] ^= 0x40;
    QTest::newRow("second entry damaged, third sound") << Raw(damaged + entry) << 1;
    QTest::newRow("zeros, as a crash of the machine may leave") << QByteArray(4096, '\0') << 0;
    QTest::newRow("whole group, then a torn entry") << Raw(group + entry.substr(0, 9)) << 6;
}

// Open reads the sound entries and tells of the damaged bytes, which stay for ReadAll to see;
// the next append cuts them first, so what follows is read back, and a torn group's inner
// entries do not come back behind the shorter entry written over them.
void EditLogTest::damagedTailCutBeforeNextAppend()
{
    QFETCH(QByteArray, tail);
    QFETCH(int, soundInTail);
    QTemporaryDir dir;
    {
        EditLog log;
        log.Create(DirOf(dir));
        log.Append(Move(0));
        log.Append(Move(1));
    }
    const std::string path = DirOf(dir) + EditLog::FileName;
    AppendRawBytes(path, std::string(tail.constData(), std::size_t(tail.size())));
    const std::string before = FileBytes(path);

    EditLog log;
    log.Open(DirOf(dir));
    QCOMPARE(log.Count(), std::int64_t(2 + soundInTail));
    const EditLogContents found = log.ReadAll();
    QCOMPARE(found.Entries.size(), std::size_t(2 + soundInTail));
    QCOMPARE(found.SoundBytes + found.DamagedBytes, std::uint64_t(before.size()));
    QVERIFY(found.DamagedBytes > 0);
    QCOMPARE(Raw(FileBytes(path)), Raw(before)); // Open alone changes nothing

    const EditEntry next = Marker(EditEntryType::Undo, {77, 7});
    log.Append(next);
    QCOMPARE(Raw(FileBytes(path)), Raw(before.substr(0, found.SoundBytes) + SerialiseEditEntry(next)));
    const EditLogContents after = log.ReadAll();
    QCOMPARE(after.DamagedBytes, std::uint64_t(0));
    QCOMPARE(Describe(after.Entries.back()), Describe(next));
    QCOMPARE(log.Count(), std::int64_t(3 + soundInTail));
}

// A group cut at every byte, as a kill in its one write may leave it: on Open it is either all
// there or not at all, and appending then goes on from the entries before it.
void EditLogTest::groupCutAnywhereComesBackWholeOrNotAtAll()
{
    QTemporaryDir dir;
    const std::string path = DirOf(dir) + EditLog::FileName;
    const std::string first = SerialiseEditEntry(Move(0));
    const Action group = LongGroup();
    for (std::size_t cut = 0; cut <= group.Bytes.size(); ++cut) {
        EditLog log;
        log.Create(DirOf(dir));
        log.Append(Move(0));
        AppendRawBytes(path, group.Bytes.substr(0, cut));
        log.Open(DirOf(dir));
        const bool whole = cut == group.Bytes.size();
        QCOMPARE(log.Count(), std::int64_t(whole ? 1 + group.Entries.size() : 1));
        log.Append(Move(5));
        const std::string expected = first + (whole ? group.Bytes : std::string()) + SerialiseEditEntry(Move(5));
        if (FileBytes(path) != expected)
            QFAIL(qPrintable(QString("cut after %1 bytes of the group").arg(cut)));
    }
}

// The disk fills in the middle of a group's write: "Disk full", and the file is cut back to
// where it was, so no part of the group is left even for a crash before the next append.
void EditLogTest::failedWriteLeavesTheLogAsItWas()
{
    QTemporaryDir dir;
    EditLog log;
    log.Create(DirOf(dir));
    log.Append(Move(0));
    const std::string before = FileBytes(log.Path());
    const Action group = LongGroup();

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    {
        LimitGuard limit(RLIMIT_FSIZE, rlim_t(before.size() + group.Bytes.size() / 2));
        QVERIFY(limit.Ok());
        QCOMPARE(ErrorOf([&] { Write(log, group); }), InOutError::MessageFor(InOut::DiskFull));
        QCOMPARE(Raw(FileBytes(log.Path())), Raw(before));
        QCOMPARE(log.Count(), std::int64_t(1));
        LimitGuard full(RLIMIT_FSIZE, rlim_t(before.size()));
        QVERIFY(full.Ok());
        QCOMPARE(ErrorOf([&] { log.Append(Move(1)); }), InOutError::MessageFor(InOut::DiskFull));
        QCOMPARE(Raw(FileBytes(log.Path())), Raw(before));
    }
    std::signal(SIGXFSZ, previousHandler);

    Write(log, group);
    QCOMPARE(Raw(FileBytes(log.Path())), Raw(before + group.Bytes));
    QCOMPARE(log.Count(), std::int64_t(1 + group.Entries.size()));
}

void EditLogTest::truncateEntries_data()
{
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("left"); // entries left: a group cut through goes whole
    // The log: Do, GroupBegin, 4 Do, GroupEnd, Undo.
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("the first edit") << 1 << 1;
    QTest::newRow("into the group") << 4 << 1;
    QTest::newRow("the group's last edit") << 6 << 1;
    QTest::newRow("through the group") << 7 << 7;
    QTest::newRow("all") << 8 << 8;
    QTest::newRow("more than all") << 20 << 8;
}

void EditLogTest::truncateEntries()
{
    QFETCH(int, kept);
    QFETCH(int, left);
    QTemporaryDir dir;
    EditLog log;
    log.Create(DirOf(dir));
    log.Append(Move(0));
    Write(log, LongGroup());
    log.Append(Marker(EditEntryType::Undo));
    const std::vector<EditEntry> all = log.ReadAll().Entries;
    QCOMPARE(all.size(), std::size_t(8));

    log.TruncateEntries(kept);
    QCOMPARE(log.Count(), std::int64_t(left));
    log.Append(Move(9));
    std::vector<EditEntry> expected(all.begin(), all.begin() + left);
    expected.push_back(Move(9));
    const EditLogContents contents = log.ReadAll();
    QCOMPARE(Describe(contents.Entries), Describe(expected));
    QCOMPARE(contents.DamagedBytes, std::uint64_t(0));
}

void EditLogTest::closedLogErrors()
{
    QTemporaryDir dir;
    EditLog log;
    const std::string notOpen = InOutError::MessageFor(InOut::FileNotOpen);
    QCOMPARE(ErrorOf([&] { log.Append(Move(0)); }), notOpen);
    QCOMPARE(ErrorOf([&] { log.AppendGroup({Move(0)}); }), notOpen);
    QCOMPARE(ErrorOf([&] { log.Count(); }), notOpen);
    QCOMPARE(ErrorOf([&] { log.ReadAll(); }), notOpen);
    QCOMPARE(ErrorOf([&] { log.TruncateEntries(0); }), notOpen);
    log.Create(DirOf(dir));
    log.Append(Move(0));
    log.Close();
    QVERIFY(!log.IsOpen());
    QCOMPARE(ErrorOf([&] { log.Append(Move(1)); }), notOpen);
    QCOMPARE(FileBytes(DirOf(dir) + EditLog::FileName).size(), SerialiseEditEntry(Move(0)).size());
}

// Edits written to a deleted log would be lost without a word: the first one says so.
void EditLogTest::deletedUnderRunningLog()
{
    QTemporaryDir dir;
    EditLog log;
    log.Create(DirOf(dir));
    log.Append(Move(0));
    QVERIFY(QFile::remove(QString::fromStdString(log.Path())));
    QCOMPARE(ErrorOf([&] { log.Append(Move(1)); }), InOutError::MessageFor(InOut::FileNotFound));
    QCOMPARE(ErrorOf([&] { log.AppendGroup({Move(1)}); }), InOutError::MessageFor(InOut::FileNotFound));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(log.Path())));
    log.Create(DirOf(dir));
    log.Append(Move(2));
    QCOMPARE(log.ReadAll().Entries.size(), std::size_t(1));
}

// A log cut short by someone else has lost edits: appending after the hole would write a log
// that rebuilds another document, so every append is refused.
void EditLogTest::shortenedUnderRunningLog()
{
    QTemporaryDir dir;
    EditLog log;
    log.Create(DirOf(dir));
    log.Append(Move(0));
    log.Append(Move(1));
    QVERIFY(::truncate(log.Path().c_str(), LengthOnDisk(log.Path()) - 3) == 0);
    const std::string before = FileBytes(log.Path());
    const std::string error = ErrorOf([&] { log.Append(Move(2)); });
    QVERIFY2(error.find("cut short") != std::string::npos, error.c_str());
    QCOMPARE(Raw(FileBytes(log.Path())), Raw(before));
    QCOMPARE(ErrorOf([&] { log.Append(Move(2)); }), error);
}

void EditLogTest::specialFileInLogsPlaceRefused_data()
{
    QTest::addColumn<QString>("thing");
    QTest::addColumn<bool>("create");
    for (const char *thing : {"link to a file", "link to nothing", "FIFO", "folder"}) {
        QTest::addRow("%s, Open", thing) << thing << false;
        QTest::addRow("%s, Create", thing) << thing << true;
    }
}

// Only a regular file of its own: anything else is refused at once as "File access denied"
// (a FIFO never waits for a writer), and what a link points to is neither emptied nor made.
void EditLogTest::specialFileInLogsPlaceRefused()
{
    QFETCH(QString, thing);
    QFETCH(bool, create);
    QTemporaryDir dir;
    const QString path = QString::fromStdString(DirOf(dir) + EditLog::FileName);
    const QString target = dir.filePath("elsewhere");
    if (thing == "link to a file") {
        AppendRawBytes(target.toStdString(), SerialiseEditEntry(Move(0)));
        QVERIFY(QFile::link(target, path));
    } else if (thing == "link to nothing") {
        QVERIFY(QFile::link(target, path));
    } else if (thing == "FIFO") {
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0644), 0);
    } else {
        QVERIFY(QDir(dir.path()).mkdir(EditLog::FileName));
    }
    EditLog log;
    const std::string error = ErrorOf([&] { create ? log.Create(DirOf(dir)) : log.Open(DirOf(dir)); });
    QCOMPARE(error, InOutError::MessageFor(InOut::AccessDenied));
    QVERIFY(!log.IsOpen());
    if (thing == "link to a file")
        QCOMPARE(Raw(FileBytes(target.toStdString())), Raw(SerialiseEditEntry(Move(0))));
    if (thing == "link to nothing")
        QVERIFY(!QFileInfo::exists(target));
}

// Every append is in the kernel's hands when it returns: a process killed outright right after
// its last one leaves every entry.
void EditLogTest::killedRightAfterAppendsKeepsThemAll()
{
    QTemporaryDir dir;
    const std::string workDir = DirOf(dir);
    const std::vector<Action> history = History(11, 200, 2000);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        try {
            EditLog log;
            log.Create(workDir);
            for (const Action &action : history)
                Write(log, action);
        } catch (...) {
            ::_exit(2);
        }
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, qPrintable(QString("status %1").arg(status)));
    EditLog log;
    log.Open(workDir);
    QCOMPARE(Describe(log.ReadAll().Entries), Describe(EntriesOf(history)));
}

QTEST_APPLESS_MAIN(EditLogTest)
#include "tst_editlog.moc"
