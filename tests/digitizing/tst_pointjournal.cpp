// The point journal on disk: its byte layout, what each operation does to the file and the
// position, the errors it raises (also while closed), and that it survives the things that
// happen to real files: partial tails, a folder it cannot be created in, deletion under a
// running program, a second running copy, and a process killed right after an append.

#include "digitizing/JournalRecord.h"
#include "digitizing/PointJournal.h"
#include "errors/Errors.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestPrinters.h"

Q_DECLARE_METATYPE(JournalRecord)

namespace {

const std::string NoError = "(no error raised)";

// The message of the error an action raises, or NoError.
std::string ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const DigitizerError &error) {
        return error.what();
    }
    return NoError;
}

std::string IoText(int number)
{
    return InOutError::MessageFor(number);
}

// A record that differs from its neighbours in every field.
JournalRecord Numbered(int i)
{
    JournalRecord record;
    record.StartFlag = i % 3 == 0 ? 1 : 0;
    record.PixelX = 10 * i - 7;
    record.PixelY = 1000 - 3 * i;
    record.MapX = 200.125 + i / 7.0;
    record.MapY = -300.5 - i / 11.0;
    return record;
}

QByteArray FileBytes(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("(unreadable)");
    return file.readAll();
}

std::vector<JournalRecord> RecordsOnDisk(const std::string &path)
{
    const QByteArray bytes = FileBytes(path);
    std::vector<JournalRecord> records;
    for (qsizetype at = 0; at + 25 <= bytes.size(); at += 25)
        records.push_back(JournalRecord::Deserialise(
            reinterpret_cast<const std::uint8_t *>(bytes.constData() + at)));
    return records;
}

qint64 LengthOnDisk(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Appends raw bytes to the file behind the journal's back, as a torn write would leave them.
void AppendRawBytes(const std::string &path, const QByteArray &bytes)
{
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Lowers a resource limit for the lifetime of the object.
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

std::string DirOf(const QTemporaryDir &dir)
{
    return dir.path().toStdString() + "/";
}

} // namespace

class PointJournalTest : public QObject {
    Q_OBJECT

private slots:
    void recordLayout_data();
    void recordLayout();
    void nonZeroStartFlagStartsSegment_data();
    void nonZeroStartFlagStartsSegment();

    void createCutsExistingFile_data();
    void createCutsExistingFile();
    void lengthsAfterAppends_data();
    void lengthsAfterAppends();
    void removingLastRecord_data();
    void removingLastRecord();
    void appendLandsAfterLastRecordWhereverPositionIs_data();
    void appendLandsAfterLastRecordWhereverPositionIs();
    void readPastEndFails();
    void truncateNeverLengthens();
    void negativeSeekFails();
    void bulkReadStopsAtWholeRecords();
    void rewindKeepsContentsAndAppendsStillGoToEnd();

    void partialTailCountedOutAndOverwritten_data();
    void partialTailCountedOutAndOverwritten();
    void failedWriteLeavesNoWholeRecord();

    void closedJournalErrors_data();
    void closedJournalErrors();
    void creationFailures_data();
    void creationFailures();
    void deletedUnderRunningJournal();
    void rewindWithoutADescriptorToSpareKeepsTheJournal();

    void secondJournalInSameFolderRefused();
    void anotherProcessHoldingJournalRefused();
    void lockSurvivesRewindAndEmpty();
    void killedAfterAppendsLeavesWholeRecords_data();
    void killedAfterAppendsLeavesWholeRecords();

    void specialFileInJournalsPlaceRefused_data();
    void specialFileInJournalsPlaceRefused();
    void openKeepsRecords();
};

void PointJournalTest::recordLayout_data()
{
    QTest::addColumn<JournalRecord>("record");
    QTest::addColumn<QByteArray>("bytes");

    // A segment's first point at (10, 20) with map (1.5, 2.5).
    QTest::newRow("segment start") << JournalRecord{1, 10, 20, 1.5, 2.5}
        << QByteArray::fromHex("010a00000014000000000000000000f83f0000000000000440");
    // Signed pixels in two's complement, a negative zero and a value with every byte distinct.
    QTest::newRow("continuation, negative pixels") << JournalRecord{0, -1, -2, -0.0, 1.0}
        << QByteArray::fromHex("00ffffffff" "feffffff" "0000000000000080" "000000000000f03f");
    QTest::newRow("extreme pixels") << JournalRecord{1, INT32_MIN, INT32_MAX, -2.0, 0.1}
        << QByteArray::fromHex("0100000080" "ffffff7f" "00000000000000c0" "9a9999999999b93f");
    QTest::newRow("multi-byte pixels") << JournalRecord{0, 0x01020304, 0x0a0b0c0d, 0.0, 0.0}
        << QByteArray::fromHex("0004030201" "0d0c0b0a" "0000000000000000" "0000000000000000");
}

void PointJournalTest::recordLayout()
{
    QFETCH(JournalRecord, record);
    QFETCH(QByteArray, bytes);
    QCOMPARE(bytes.size(), qsizetype(JournalRecord::Size));

    const JournalRecord::Bytes written = record.Serialise();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(written.data()), written.size()).toHex(),
             bytes.toHex());
    const JournalRecord read
        = JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(bytes.constData()));
    QCOMPARE(read, record);
    QCOMPARE(std::signbit(read.MapX), std::signbit(record.MapX));

    // And through the file: the journal stores exactly these bytes, with nothing around them.
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    journal.AppendPoint(record);
    QCOMPARE(FileBytes(journal.Path()).toHex(), bytes.toHex());
}

void PointJournalTest::nonZeroStartFlagStartsSegment_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("starts");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << true;
    QTest::newRow("255") << 255 << true;
}

void PointJournalTest::nonZeroStartFlagStartsSegment()
{
    QFETCH(int, flag);
    QFETCH(bool, starts);
    std::uint8_t bytes[25] = {};
    bytes[0] = static_cast<std::uint8_t>(flag);
    QCOMPARE(JournalRecord::Deserialise(bytes).StartsSegment(), starts);
}

void PointJournalTest::createCutsExistingFile_data()
{
    QTest::addColumn<int>("oldLength");
    QTest::newRow("no file") << -1;
    QTest::newRow("empty file") << 0;
    QTest::newRow("old records") << 75;
    QTest::newRow("old records and a tail") << 87;
}

void PointJournalTest::createCutsExistingFile()
{
    QFETCH(int, oldLength);
    QTemporaryDir dir;
    const std::string path = DirOf(dir) + "digtemp.$$$";
    if (oldLength >= 0)
        AppendRawBytes(path, QByteArray(oldLength, '\x5a'));

    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    QCOMPARE(journal.Path(), path);
    QVERIFY(journal.IsOpen());
    QCOMPARE(LengthOnDisk(path), qint64(0));
    QCOMPARE(journal.CountPoints(), 0);
}

void PointJournalTest::lengthsAfterAppends_data()
{
    QTest::addColumn<int>("count");
    for (int count : {1, 2, 7, 300})
        QTest::newRow(QByteArray::number(count).constData()) << count;
}

void PointJournalTest::lengthsAfterAppends()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    for (int i = 0; i < count; ++i) {
        journal.AppendPoint(Numbered(i));
        // On disk at once, before anything else happens.
        QCOMPARE(LengthOnDisk(journal.Path()), qint64(25) * (i + 1));
    }
    QCOMPARE(journal.CountPoints(), count);

    const std::vector<JournalRecord> onDisk = RecordsOnDisk(journal.Path());
    QCOMPARE(int(onDisk.size()), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(onDisk[i], Numbered(i));

    // Reading one at a time after a seek gives the same records in the same order.
    journal.SeekPoint(0);
    for (int i = 0; i < count; ++i) {
        JournalRecord read;
        journal.ReadPoint(read);
        QCOMPARE(read, Numbered(i));
    }
}

void PointJournalTest::removingLastRecord_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one record") << 1;
    QTest::newRow("two records") << 2;
    QTest::newRow("five records") << 5;
}

// The removal sequence Undo uses: count, seek and read the last, seek again, truncate, and
// (for a continuation) read the new last record, which leaves the position at the end.
void PointJournalTest::removingLastRecord()
{
    QFETCH(int, count);
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    for (int i = 0; i < count; ++i)
        journal.AppendPoint(Numbered(i));
    const QByteArray before = FileBytes(journal.Path());

    const std::int32_t n = journal.CountPoints();
    JournalRecord removed;
    journal.SeekPoint(n - 1);
    journal.ReadPoint(removed);
    QCOMPARE(removed, Numbered(count - 1));
    journal.SeekPoint(n - 1);
    journal.TruncateJournal();
    QCOMPARE(journal.CountPoints(), n - 1);
    QCOMPARE(FileBytes(journal.Path()), before.left(25 * (n - 1)));
    if (n - 1 > 0) {
        JournalRecord last;
        journal.SeekPoint(n - 2);
        journal.ReadPoint(last);
        QCOMPARE(last, Numbered(count - 2));
    }

    // The next append follows the remaining records.
    journal.AppendPoint(Numbered(99));
    const std::vector<JournalRecord> onDisk = RecordsOnDisk(journal.Path());
    QCOMPARE(int(onDisk.size()), count);
    QCOMPARE(onDisk.back(), Numbered(99));
}

void PointJournalTest::appendLandsAfterLastRecordWhereverPositionIs_data()
{
    QTest::addColumn<int>("position");
    QTest::newRow("at the first record") << 0;
    QTest::newRow("inside") << 2;
    QTest::newRow("at the last record") << 3;
    QTest::newRow("past the end") << 40;
}

void PointJournalTest::appendLandsAfterLastRecordWhereverPositionIs()
{
    QFETCH(int, position);
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    for (int i = 0; i < 4; ++i)
        journal.AppendPoint(Numbered(i));

    journal.SeekPoint(position); // as a sequence that stopped on an error part-way would leave it
    journal.AppendPoint(Numbered(50));

    const std::vector<JournalRecord> onDisk = RecordsOnDisk(journal.Path());
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(125));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(onDisk[i], Numbered(i));
    QCOMPARE(onDisk[4], Numbered(50));
}

void PointJournalTest::readPastEndFails()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    QCOMPARE(ErrorOf([&] {
                 JournalRecord record;
                 journal.ReadPoint(record);
             }),
             IoText(InOut::ReadBeyondEnd));

    journal.AppendPoint(Numbered(1));
    AppendRawBytes(journal.Path(), QByteArray(24, '\x11'));
    journal.SeekPoint(1); // a record's worth of bytes less one
    QCOMPARE(ErrorOf([&] {
                 JournalRecord record;
                 journal.ReadPoint(record);
             }),
             IoText(InOut::ReadBeyondEnd));
    // The failed read left the position inside the journal; the next append still lands
    // after the last whole record, over the tail.
    journal.AppendPoint(Numbered(2));
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(50));
    QCOMPARE(RecordsOnDisk(journal.Path()).back(), Numbered(2));
}

void PointJournalTest::truncateNeverLengthens()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    journal.AppendPoint(Numbered(0));
    journal.AppendPoint(Numbered(1));

    journal.SeekPoint(2);
    journal.TruncateJournal();
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(50));
    journal.SeekPoint(9);
    journal.TruncateJournal();
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(50));
    journal.SeekPoint(0);
    journal.TruncateJournal();
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(0));
    QCOMPARE(journal.CountPoints(), 0);
}

void PointJournalTest::negativeSeekFails()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    journal.AppendPoint(Numbered(0));
    QCOMPARE(ErrorOf([&] { journal.SeekPoint(-1); }), IoText(EINVAL));
}

void PointJournalTest::bulkReadStopsAtWholeRecords()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    for (int i = 0; i < 10; ++i)
        journal.AppendPoint(Numbered(i));
    AppendRawBytes(journal.Path(), QByteArray(13, '\x22'));

    JournalRecord records[8];
    journal.SeekPoint(0);
    QCOMPARE(journal.ReadPoints(records, 4), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(records[i], Numbered(i));
    // The position moved past them: a single read goes on from there.
    JournalRecord next;
    journal.ReadPoint(next);
    QCOMPARE(next, Numbered(4));

    QCOMPARE(journal.ReadPoints(records, 8), 5); // the partial tail is no record
    for (int i = 0; i < 5; ++i)
        QCOMPARE(records[i], Numbered(5 + i));
    QCOMPARE(journal.ReadPoints(records, 8), 0);
    QCOMPARE(journal.ReadPoints(records, 0), 0);
}

void PointJournalTest::rewindKeepsContentsAndAppendsStillGoToEnd()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    for (int i = 0; i < 3; ++i)
        journal.AppendPoint(Numbered(i));

    journal.RewindJournal();
    QVERIFY(journal.IsOpen());
    QCOMPARE(journal.CountPoints(), 3);
    JournalRecord first;
    journal.ReadPoint(first);
    QCOMPARE(first, Numbered(0));

    // Saving reads every record; a point clicked afterwards follows the last one.
    journal.RewindJournal();
    JournalRecord all[3];
    QCOMPARE(journal.ReadPoints(all, 3), 3);
    journal.AppendPoint(Numbered(3));
    const std::vector<JournalRecord> onDisk = RecordsOnDisk(journal.Path());
    QCOMPARE(int(onDisk.size()), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(onDisk[i], Numbered(i));
}

void PointJournalTest::partialTailCountedOutAndOverwritten_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("tail");
    QTest::newRow("tail only, 1 byte") << 0 << 1;
    QTest::newRow("2 records, 1 byte") << 2 << 1;
    QTest::newRow("2 records, 12 bytes") << 2 << 12;
    QTest::newRow("3 records, 24 bytes") << 3 << 24;
}

void PointJournalTest::partialTailCountedOutAndOverwritten()
{
    QFETCH(int, records);
    QFETCH(int, tail);
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    for (int i = 0; i < records; ++i)
        journal.AppendPoint(Numbered(i));
    AppendRawBytes(journal.Path(), QByteArray(tail, '\x7e'));

    QCOMPARE(journal.CountPoints(), records);
    journal.AppendPoint(Numbered(42));
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(25) * (records + 1));
    const std::vector<JournalRecord> onDisk = RecordsOnDisk(journal.Path());
    for (int i = 0; i < records; ++i)
        QCOMPARE(onDisk[i], Numbered(i));
    QCOMPARE(onDisk.back(), Numbered(42));
}

// A write the file system cuts short (here the file size limit) adds no whole record, reports
// "Disk full", and the torn bytes are overwritten by the next append that succeeds.
void PointJournalTest::failedWriteLeavesNoWholeRecord()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    journal.AppendPoint(Numbered(0));
    journal.AppendPoint(Numbered(1));

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    {
        LimitGuard limit(RLIMIT_FSIZE, 60); // room for two records and 10 bytes of a third
        QVERIFY(limit.Ok());
        QCOMPARE(ErrorOf([&] { journal.AppendPoint(Numbered(2)); }), IoText(InOut::DiskFull));
        QCOMPARE(LengthOnDisk(journal.Path()), qint64(60));
        QCOMPARE(journal.CountPoints(), 2);
        // Nothing at all fits now.
        LimitGuard tighter(RLIMIT_FSIZE, 50);
        QVERIFY(tighter.Ok());
        QCOMPARE(ErrorOf([&] { journal.AppendPoint(Numbered(2)); }), IoText(InOut::DiskFull));
        QCOMPARE(journal.CountPoints(), 2);
    }
    std::signal(SIGXFSZ, previousHandler);

    journal.AppendPoint(Numbered(3));
    const std::vector<JournalRecord> onDisk = RecordsOnDisk(journal.Path());
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(75));
    QCOMPARE(onDisk[0], Numbered(0));
    QCOMPARE(onDisk[1], Numbered(1));
    QCOMPARE(onDisk[2], Numbered(3));
}

void PointJournalTest::closedJournalErrors_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    const QString notOpen = QString::fromStdString(IoText(InOut::FileNotOpen));
    QTest::newRow("append") << "append" << "File access denied";
    QTest::newRow("count") << "count" << notOpen;
    QTest::newRow("seek") << "seek" << notOpen;
    QTest::newRow("read") << "read" << notOpen;
    QTest::newRow("bulk read") << "bulk read" << notOpen;
    QTest::newRow("truncate") << "truncate" << notOpen;
}

// A journal whose creation failed: every operation reports the closed journal, and the file
// that exists by then in the folder is not touched.
void PointJournalTest::closedJournalErrors()
{
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const std::string missing = DirOf(dir) + "gone/";
    PointJournal journal;
    QCOMPARE(ErrorOf([&] { journal.CreateJournal(missing); }), std::string("Invalid filename"));
    QVERIFY(!journal.IsOpen());

    // Also never created at all.
    PointJournal unbound;
    for (PointJournal *closed : {&journal, &unbound}) {
        const std::map<QString, std::function<void()>> actions{
            {"append", [&] { closed->AppendPoint(Numbered(0)); }},
            {"count", [&] { closed->CountPoints(); }},
            {"seek", [&] { closed->SeekPoint(0); }},
            {"read", [&] { JournalRecord record; closed->ReadPoint(record); }},
            {"bulk read", [&] { JournalRecord records[2]; closed->ReadPoints(records, 2); }},
            {"truncate", [&] { closed->TruncateJournal(); }},
        };
        QCOMPARE(QString::fromStdString(ErrorOf(actions.at(operation))), expected);
        QVERIFY(!closed->IsOpen());
    }
    QVERIFY(!QFileInfo::exists(QString::fromStdString(missing)));
}

void PointJournalTest::creationFailures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("rewindExpected");
    QTest::newRow("missing folder") << "missing folder" << "Invalid filename" << "Invalid filename";
    QTest::newRow("path through a file")
        << "path through a file" << "Invalid filename" << "Invalid filename";
    QTest::newRow("read-only folder") << "read-only folder" << "File access denied" << "File not found";
    QTest::newRow("journal is a folder")
        << "journal is a folder" << "File access denied" << "File access denied";
    QTest::newRow("no descriptors left")
        << "no descriptors left" << "Too many open files" << "File not found";
}

// Start-up in a folder where the journal cannot be created: the error, a closed journal whose
// operations then fail as documented, and a later EmptyJournal that works once it can.
void PointJournalTest::creationFailures()
{
    QFETCH(QString, situation);
    QFETCH(QString, expected);
    QFETCH(QString, rewindExpected);
    QTemporaryDir dir;
    std::string workDir = DirOf(dir);
    std::function<void()> repair = [] {};

    if (situation == "missing folder") {
        workDir += "later/";
        repair = [&] { QVERIFY(QDir(dir.path()).mkdir("later")); };
    } else if (situation == "path through a file") {
        AppendRawBytes(workDir + "plain", "x");
        workDir += "plain/";
        repair = [&] {
            QVERIFY(QFile::remove(dir.path() + "/plain"));
            QVERIFY(QDir(dir.path()).mkdir("plain"));
        };
    } else if (situation == "journal is a folder") {
        QVERIFY(QDir(dir.path()).mkdir("digtemp.$$$"));
        repair = [&] { QVERIFY(QDir(dir.path()).rmdir("digtemp.$$$")); };
    } else if (situation == "read-only folder") {
        if (::geteuid() == 0)
            QSKIP("permission bits do not stop root");
        QVERIFY(::chmod(dir.path().toLocal8Bit().constData(), 0555) == 0);
        repair = [&] { QVERIFY(::chmod(dir.path().toLocal8Bit().constData(), 0755) == 0); };
    }

    PointJournal journal;
    std::string error;
    if (situation == "no descriptors left") {
        const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(probe >= 0);
        ::close(probe);
        LimitGuard limit(RLIMIT_NOFILE, static_cast<rlim_t>(probe)); // every lower one is taken
        QVERIFY(limit.Ok());
        error = ErrorOf([&] { journal.CreateJournal(workDir); });
    } else {
        error = ErrorOf([&] { journal.CreateJournal(workDir); });
    }
    QCOMPARE(QString::fromStdString(error), expected);
    QVERIFY(!journal.IsOpen());
    QCOMPARE(ErrorOf([&] { journal.AppendPoint(Numbered(0)); }), std::string("File access denied"));
    QCOMPARE(ErrorOf([&] { journal.CountPoints(); }), IoText(InOut::FileNotOpen));
    // Save's rewind gives the system's reason for not opening the file.
    QCOMPARE(QString::fromStdString(ErrorOf([&] { journal.RewindJournal(); })), rewindExpected);
    QVERIFY(!journal.IsOpen());

    repair();
    journal.EmptyJournal();
    QVERIFY(journal.IsOpen());
    journal.AppendPoint(Numbered(0));
    QCOMPARE(RecordsOnDisk(workDir + "digtemp.$$$").size(), std::size_t(1));
}

// Deleting the journal under a running program: points can no longer reach the file, so
// the first append says so at once; Save's rewind fails with the system's reason and
// leaves the journal closed; the next Open's EmptyJournal makes a new one.
void PointJournalTest::deletedUnderRunningJournal()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    journal.AppendPoint(Numbered(0));
    journal.AppendPoint(Numbered(1));
    QVERIFY(QFile::remove(QString::fromStdString(journal.Path())));

    QCOMPARE(ErrorOf([&] { journal.AppendPoint(Numbered(2)); }), std::string("File not found"));
    QCOMPARE(journal.CountPoints(), 2);
    QCOMPARE(ErrorOf([&] { journal.RewindJournal(); }), std::string("File not found"));
    QVERIFY(!journal.IsOpen());
    QCOMPARE(ErrorOf([&] { journal.AppendPoint(Numbered(2)); }), std::string("File access denied"));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(journal.Path())));

    journal.EmptyJournal();
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(0));
    journal.AppendPoint(Numbered(3));
    QCOMPARE(RecordsOnDisk(journal.Path()).at(0), Numbered(3));
}

// flock locks belong to the open file description, so a second journal in this process is
// refused just as a second copy of the program would be.
void PointJournalTest::secondJournalInSameFolderRefused()
{
    QTemporaryDir dir;
    PointJournal first;
    first.CreateJournal(DirOf(dir));
    first.AppendPoint(Numbered(0));
    first.AppendPoint(Numbered(1));
    const QByteArray before = FileBytes(first.Path());

    PointJournal second;
    QCOMPARE(ErrorOf([&] { second.CreateJournal(DirOf(dir)); }),
             "The point journal " + first.Path() + " is in use by another copy of QORN Digitizer");
    QVERIFY(!second.IsOpen());
    QCOMPARE(FileBytes(first.Path()), before);
    QCOMPARE(ErrorOf([&] { second.AppendPoint(Numbered(9)); }), std::string("File access denied"));
    QCOMPARE(ErrorOf([&] { second.RewindJournal(); }),
             "The point journal " + first.Path() + " is in use by another copy of QORN Digitizer");
    QCOMPARE(FileBytes(first.Path()), before);

    // The first copy goes on undisturbed.
    first.AppendPoint(Numbered(2));
    QCOMPARE(first.CountPoints(), 3);
}

void PointJournalTest::anotherProcessHoldingJournalRefused()
{
    QTemporaryDir dir;
    const std::string workDir = DirOf(dir);
    int ready[2];
    QVERIFY(::pipe2(ready, O_CLOEXEC) == 0);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The other copy: takes the journal, journals two points, and keeps running.
        try {
            PointJournal journal;
            journal.CreateJournal(workDir);
            journal.AppendPoint(Numbered(0));
            journal.AppendPoint(Numbered(1));
            const char ok = 'y';
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(3);
            for (;;)
                ::pause();
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(ready[1]);
    char answer = 0;
    const bool childReady = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);

    std::string error;
    QByteArray afterRefusal;
    PointJournal mine;
    if (childReady) {
        error = ErrorOf([&] { mine.CreateJournal(workDir); });
        afterRefusal = FileBytes(workDir + "digtemp.$$$");
    }
    ::kill(child, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(childReady);

    QCOMPARE(error, "The point journal " + workDir
                        + "digtemp.$$$ is in use by another copy of QORN Digitizer");
    QVERIFY(!mine.IsOpen());
    QCOMPARE(afterRefusal.size(), qsizetype(50)); // the other copy's points were not cut

    // Once that copy has ended, the journal is ours.
    mine.EmptyJournal();
    QVERIFY(mine.IsOpen());
    QCOMPARE(LengthOnDisk(mine.Path()), qint64(0));
}

// Rewinding (Save) and emptying (Open) must not leave the journal unlocked.
void PointJournalTest::lockSurvivesRewindAndEmpty()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    journal.AppendPoint(Numbered(0));
    const std::string inUse
        = "The point journal " + journal.Path() + " is in use by another copy of QORN Digitizer";

    journal.RewindJournal();
    PointJournal other;
    QCOMPARE(ErrorOf([&] { other.CreateJournal(DirOf(dir)); }), inUse);
    QCOMPARE(journal.CountPoints(), 1);

    journal.EmptyJournal();
    journal.AppendPoint(Numbered(1));
    QCOMPARE(ErrorOf([&] { other.EmptyJournal(); }), inUse);
    QCOMPARE(RecordsOnDisk(journal.Path()).size(), std::size_t(1));
    QCOMPARE(RecordsOnDisk(journal.Path()).at(0), Numbered(1));
}

void PointJournalTest::killedAfterAppendsLeavesWholeRecords_data()
{
    QTest::addColumn<int>("appends");
    for (int appends : {1, 2, 25, 1000})
        QTest::newRow(QByteArray::number(appends).constData()) << appends;
}

// Every append is in the kernel's hands when it returns: a process killed outright right
// after its N-th append leaves exactly N whole records.
void PointJournalTest::killedAfterAppendsLeavesWholeRecords()
{
    QFETCH(int, appends);
    QTemporaryDir dir;
    const std::string workDir = DirOf(dir);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        try {
            PointJournal journal;
            journal.CreateJournal(workDir);
            for (int i = 0; i < appends; ++i)
                journal.AppendPoint(Numbered(i));
        } catch (...) {
            ::_exit(2);
        }
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
             qPrintable(QString("child ended with status %1").arg(status)));

    const std::string path = workDir + "digtemp.$$$";
    QCOMPARE(LengthOnDisk(path), qint64(25) * appends);
    const std::vector<JournalRecord> onDisk = RecordsOnDisk(path);
    for (int i = 0; i < appends; ++i)
        QCOMPARE(onDisk[i], Numbered(i));
}

void PointJournalTest::specialFileInJournalsPlaceRefused_data()
{
    QTest::addColumn<QString>("thing");
    QTest::addColumn<QString>("operation");
    for (const char *thing : {"link to a file", "link to nothing", "FIFO", "link to a FIFO", "link to a folder"}) {
        for (const char *operation : {"start-up", "start-up keeping records", "Open", "Save's rewind"})
            QTest::addRow("%s, %s", thing, operation) << thing << operation;
    }
}

// Something that is not a plain file of its own where the journal belongs: refused as "File
// access denied" at once (a FIFO never waits for a writer), and what a link points to is
// neither emptied nor created.
void PointJournalTest::specialFileInJournalsPlaceRefused()
{
    QFETCH(QString, thing);
    QFETCH(QString, operation);
    QTemporaryDir dir;
    const std::string workDir = DirOf(dir);
    const std::string path = workDir + "digtemp.$$$";
    const QString target = dir.filePath("elsewhere");
    PointJournal journal;

    // A running journal meets the thing at its next opening; start-up meets it at the first.
    const bool running = operation == "Open" || operation == "Save's rewind";
    if (running) {
        journal.CreateJournal(workDir);
        journal.AppendPoint(Numbered(0));
        QVERIFY(QFile::remove(QString::fromStdString(path)));
    }
    if (thing == "link to a file")
        AppendRawBytes(target.toStdString(), "precious bytes");
    if (thing.contains("FIFO"))
        QCOMPARE(::mkfifo(target.toLocal8Bit().constData(), 0644), 0);
    if (thing == "link to a folder")
        QVERIFY(QDir(dir.path()).mkdir("elsewhere"));
    if (thing == "FIFO")
        QVERIFY(QFile::rename(target, QString::fromStdString(path)));
    else
        QVERIFY(QFile::link(target, QString::fromStdString(path)));

    std::string error;
    if (operation == "start-up")
        error = ErrorOf([&] { journal.CreateJournal(workDir); });
    else if (operation == "start-up keeping records")
        error = ErrorOf([&] { journal.OpenJournal(workDir); });
    else if (operation == "Open")
        error = ErrorOf([&] { journal.EmptyJournal(); });
    else
        error = ErrorOf([&] { journal.RewindJournal(); });
    QCOMPARE(error, IoText(InOut::AccessDenied));
    QVERIFY(!journal.IsOpen());
    QCOMPARE(ErrorOf([&] { journal.AppendPoint(Numbered(1)); }), IoText(InOut::AccessDenied));

    if (thing == "link to a file")
        QCOMPARE(FileBytes(target.toStdString()), QByteArray("precious bytes"));
    if (thing == "link to nothing")
        QVERIFY(!QFileInfo::exists(target)); // not created through the link
    if (thing == "link to a folder")
        QVERIFY(QDir(target).isEmpty());
    struct stat info {};
    QCOMPARE(::lstat(path.c_str(), &info), 0);
    QVERIFY(thing == "FIFO" ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode)); // left in place

    // Once the thing is gone, the journal can be made again.
    QVERIFY(QFile::remove(QString::fromStdString(path)));
    journal.EmptyJournal();
    journal.AppendPoint(Numbered(2));
    QCOMPARE(RecordsOnDisk(path), std::vector<JournalRecord>{Numbered(2)});
}

// Start-up's opening keeps what an earlier session left, partial tail included, and the
// next append still lands after the last whole record.
void PointJournalTest::openKeepsRecords()
{
    QTemporaryDir dir;
    {
        PointJournal earlier;
        earlier.CreateJournal(DirOf(dir));
        for (int i = 0; i < 3; ++i)
            earlier.AppendPoint(Numbered(i));
    }
    AppendRawBytes(DirOf(dir) + "digtemp.$$$", QByteArray(7, '\x33'));
    PointJournal journal;
    journal.OpenJournal(DirOf(dir));
    QCOMPARE(journal.CountPoints(), 3);
    JournalRecord first;
    journal.ReadPoint(first);
    QCOMPARE(first, Numbered(0));
    journal.AppendPoint(Numbered(3));
    QCOMPARE(RecordsOnDisk(journal.Path()), (std::vector<JournalRecord>{Numbered(0), Numbered(1), Numbered(2), Numbered(3)}));
    QCOMPARE(LengthOnDisk(journal.Path()), qint64(100));

    // It is locked as CreateJournal's is.
    PointJournal other;
    QCOMPARE(ErrorOf([&] { other.OpenJournal(DirOf(dir)); }),
             "The point journal " + journal.Path() + " is in use by another copy of QORN Digitizer");
    QCOMPARE(journal.CountPoints(), 4);
}

// Save rewinds the journal by opening it again; with every descriptor in use that fails, and the
// journal must still take the next point once descriptors are free again.
void PointJournalTest::rewindWithoutADescriptorToSpareKeepsTheJournal()
{
    QTemporaryDir dir;
    PointJournal journal;
    journal.CreateJournal(DirOf(dir));
    journal.AppendPoint(Numbered(0));
    journal.AppendPoint(Numbered(1));
    // The sanitizer checks an error's type the first time it meets it, and needs a descriptor
    // for that: meet it now, while there are some.
    QCOMPARE(ErrorOf([&] { journal.SeekPoint(-1); }), IoText(EINVAL));
    {
        // The lowest free descriptor is the limit: nothing more can be opened.
        const int probe = ::dup(0);
        QVERIFY(probe >= 0);
        ::close(probe);
        LimitGuard limit(RLIMIT_NOFILE, rlim_t(probe));
        QVERIFY(limit.Ok());
        QCOMPARE(ErrorOf([&] { journal.RewindJournal(); }), IoText(InOut::TooManyOpenFiles));
    }
    QVERIFY(journal.IsOpen());
    journal.AppendPoint(Numbered(2));
    QCOMPARE(journal.CountPoints(), 3);
    QCOMPARE(RecordsOnDisk(journal.Path()), (std::vector<JournalRecord>{Numbered(0), Numbered(1), Numbered(2)}));
}

QTEST_GUILESS_MAIN(PointJournalTest)
#include "tst_pointjournal.moc"
