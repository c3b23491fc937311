// Save and the settings write failing at the k-th write, for every k: the disk's refusal is
// injected where ReplacingFile hands its bytes to the kernel, which also cuts every write into
// small pieces, so that a file of a few kilobytes takes dozens of writes.

#include "export/BoundarySave.h"
#include "files/ReplacingFile.h"
#include "settings/IniFile.h"
#include "support/SavingDocument.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace SavingDocument;

namespace {

// The disk as the test arranges it: every write takes at most Piece bytes, as write() may,
// and the write numbered FailAt fails with Error (or, with Error 0, takes nothing).
namespace Disk {
constexpr std::size_t Piece = 512;
int Calls = 0;
int FailAt = 0;
int Error = ENOSPC;

ssize_t Write(int fd, const void *bytes, std::size_t count)
{
    if (++Calls == FailAt) {
        if (Error == 0)
            return 0;
        errno = Error;
        return -1;
    }
    return ::write(fd, bytes, std::min(count, Piece));
}

void FailAtWrite(int number, int error)
{
    Calls = 0;
    FailAt = number;
    Error = error;
}
} // namespace Disk

// What a rewrite in place must keep: the same file, with all its names.
struct FileIdentity {
    ino_t inode = 0;
    nlink_t links = 0;
    bool operator==(const FileIdentity &) const = default;
};

FileIdentity IdentityOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, info.st_nlink};
}

// Guards against a loop that never meets a successful write.
constexpr int MostWrites = 100000;

} // namespace

class TestWriteFailures : public QObject {
    Q_OBJECT

private slots:
    void init() { ReplacingFileWrite = Disk::Write; }
    void cleanup() { ReplacingFileWrite = ::write; }
    void saveFailsAtEveryWrite_data();
    void saveFailsAtEveryWrite();
    void settingsWriteFailsAtEveryWrite_data();
    void settingsWriteFailsAtEveryWrite();
};

void TestWriteFailures::saveFailsAtEveryWrite_data()
{
    QTest::addColumn<bool>("hardLinked"); // written in place rather than renamed over
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    for (const bool hardLinked : {false, true}) {
        const char *mode = hardLinked ? "in place, " : "renamed, ";
        QTest::addRow("%sno room", mode) << hardLinked << ENOSPC << "Disk full";
        QTest::addRow("%sfile too large", mode) << hardLinked << EFBIG << "Disk full";
        QTest::addRow("%squota", mode) << hardLinked << EDQUOT << "Disk full";
        QTest::addRow("%snothing written", mode) << hardLinked << 0 << "Disk full";
        QTest::addRow("%sdevice error", mode) << hardLinked << EIO << "I/O error 5";
    }
}

void TestWriteFailures::saveFailsAtEveryWrite()
{
    QFETCH(bool, hardLinked);
    QFETCH(int, error);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString old = folder.filePath("old.bdy");
    const QString otherName = folder.filePath("other name.bdy");
    Document doc;
    doc.Digitize(ManyPoints(600));
    doc.Name(old);
    Disk::FailAtWrite(0, 0);
    Save1Click(doc.Ctx);
    if (hardLinked)
        QVERIFY(MakeHardLink(old, otherName));
    const QByteArray oldBytes = Contents(old);
    const FileIdentity oldFile = IdentityOf(old);
    const QStringList entries = Entries(folder.path());
    QCOMPARE(oldFile.links, nlink_t(hardLinked ? 2 : 1));

    doc.Digitize({Point(1, 7, 8)});
    int failures = 0;
    for (int k = 1; k <= MostWrites; ++k) {
        Disk::FailAtWrite(k, error);
        const std::optional<std::string> failed = ErrorOf(Save1Click, doc.Ctx);
        if (!failed) {
            QVERIFY(Disk::Calls < k);
            break;
        }
        ++failures;
        QCOMPARE(QString::fromStdString(*failed), message);
        QCOMPARE(Contents(old), oldBytes);
        if (hardLinked)
            QCOMPARE(Contents(otherName), oldBytes);
        QCOMPARE(IdentityOf(old), oldFile);
        QCOMPARE(Entries(folder.path()), entries); // no temporary file left
        QVERIFY(!doc.State.Saved);
        QVERIFY(!doc.State.BoundaryText.IsOpen());
    }
    qInfo("%d failed writes injected", failures);
    QVERIFY(failures > 20);

    // The first Save that meets no failure writes every point, into the same file.
    QVERIFY(doc.State.Saved);
    QCOMPARE(Contents(old), oldBytes.chopped(4) + "-1\r\n7.0000,8.0000\r\n-1\r\n");
    if (hardLinked) {
        QCOMPARE(IdentityOf(old), oldFile);
        QCOMPARE(Contents(otherName), Contents(old));
    }
    QCOMPARE(Entries(folder.path()), entries);
}

void TestWriteFailures::settingsWriteFailsAtEveryWrite_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::newRow("renamed") << false;
    QTest::newRow("in place") << true;
}

void TestWriteFailures::settingsWriteFailsAtEveryWrite()
{
    QFETCH(bool, hardLinked);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("DIGITIZE.INI");
    const QByteArray original =
        QByteArray("; notes kept by hand, many of them\n").repeated(80) + "[Settings]\nDigPenSize=3\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(original), qint64(original.size()));
    }
    if (hardLinked)
        QVERIFY(MakeHardLink(path, folder.filePath("backup.ini")));
    const FileIdentity oldFile = IdentityOf(path);
    const QStringList entries = Entries(folder.path());

    IniFile settings(QFile::encodeName(path).toStdString());
    int failures = 0;
    for (int k = 1; k <= MostWrites; ++k) {
        Disk::FailAtWrite(k, ENOSPC);
        try {
            WritePenSize(settings, 9);
        } catch (const DigitizerError &error) {
            ++failures;
            QCOMPARE(QString(error.what()), "Unable to write to DIGITIZE.INI");
            QCOMPARE(Contents(path), original);
            QCOMPARE(IdentityOf(path), oldFile);
            QCOMPARE(Entries(folder.path()), entries);
            continue;
        }
        QVERIFY(Disk::Calls < k);
        break;
    }
    qInfo("%d failed writes injected", failures);
    QVERIFY(failures > 4);
    QCOMPARE(Contents(path), original.chopped(2) + "9\n");
    if (hardLinked) {
        QCOMPARE(IdentityOf(path), oldFile);
        QCOMPARE(Contents(folder.filePath("backup.ini")), Contents(path));
    }
}

QTEST_GUILESS_MAIN(TestWriteFailures)
#include "tst_writefailures.moc"
