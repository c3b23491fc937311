// The system's limits on the process: a file-size limit, and no file descriptor left. Save
// and the settings report them with their documented messages, the old files stay as they
// were, and once the limit is lifted the program goes on where it was.

#include "export/BoundarySave.h"
#include "settings/IniFile.h"
#include "support/SavingDocument.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace SavingDocument;

namespace {

// Lowers one limit of this process for its lifetime, then lifts it again.
class ScopedLimit {
public:
    ScopedLimit(int resource, rlim_t value)
        : resource_(resource)
    {
        ::getrlimit(resource_, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = value;
        set_ = ::setrlimit(resource_, &lowered) == 0;
    }
    ~ScopedLimit() { Lift(); }
    ScopedLimit(const ScopedLimit &) = delete;
    ScopedLimit &operator=(const ScopedLimit &) = delete;

    bool IsSet() const { return set_; }
    void Lift()
    {
        if (set_)
            ::setrlimit(resource_, &saved_);
        set_ = false;
    }

private:
    int resource_;
    rlimit saved_ {};
    bool set_ = false;
};

// The lowest descriptor number free now: a descriptor limit of this many lets none be opened.
int LowestFreeDescriptor()
{
    const int probe = ::dup(0);
    ::close(probe);
    return probe;
}

ino_t InodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The signals a running process ignores, from its /proc status.
quint64 IgnoredSignals(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

} // namespace

class TestResourceLimits : public QObject {
    Q_OBJECT

private slots:
    void fileSizeLimit_data();
    void fileSizeLimit();
    void settingsUnderFileSizeLimit();
    void descriptorsExhausted();
    void programIgnoresFileSizeSignal();
};

void TestResourceLimits::fileSizeLimit_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<int>("limit");

    // The old file holds 400 points (about 8 KB), the new one 1000.
    QTest::newRow("renamed, old file within the limit") << false << 12000;
    QTest::newRow("renamed, old file beyond the limit") << false << 4096;
    QTest::newRow("in place, old file within the limit") << true << 12000;
    QTest::newRow("in place, old file beyond the limit") << true << 4096;
}

void TestResourceLimits::fileSizeLimit()
{
    QFETCH(bool, hardLinked);
    QFETCH(int, limit);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString old = folder.filePath("old.bdy");
    Document doc;
    doc.Digitize(ManyPoints(400));
    doc.Name(old);
    Save1Click(doc.Ctx);
    if (hardLinked)
        QVERIFY(MakeHardLink(old, folder.filePath("link.bdy")));
    const QByteArray oldBytes = Contents(old);
    QVERIFY(oldBytes.size() > 4096 && oldBytes.size() < 12000);
    const ino_t oldInode = InodeOf(old);
    const QStringList entries = Entries(folder.path());
    const Records more = ManyPoints(600);
    doc.Digitize(more);

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ScopedLimit fileSize(RLIMIT_FSIZE, rlim_t(limit));
    QVERIFY(fileSize.IsSet());
    const std::optional<std::string> error = ErrorOf(Save1Click, doc.Ctx);
    fileSize.Lift();
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(QString::fromStdString(error.value_or("no error")), "Disk full");
    QCOMPARE(Contents(old), oldBytes);
    QCOMPARE(InodeOf(old), oldInode);
    if (hardLinked)
        QCOMPARE(Contents(folder.filePath("link.bdy")), oldBytes);
    QCOMPARE(Entries(folder.path()), entries);
    QVERIFY(!doc.State.Saved);
    QVERIFY(!doc.State.BoundaryText.IsOpen());

    // With the limit lifted the points clicked before and after the failure are all saved.
    doc.Digitize({Point(1, 5, 6)});
    Save1Click(doc.Ctx);
    QVERIFY(doc.State.Saved);
    const QByteArray saved = Contents(old);
    QVERIFY(saved.startsWith(oldBytes.chopped(4)));
    QVERIFY(saved.endsWith("\r\n1599.0000,1401.0000\r\n-1\r\n5.0000,6.0000\r\n-1\r\n"));
    QCOMPARE(saved.count("\r\n"), oldBytes.count("\r\n") + int(more.size()) + more.size() / 50 + 2);
}

void TestResourceLimits::settingsUnderFileSizeLimit()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("DIGITIZE.INI");
    // The line the new value lengthens lies beyond the limit.
    const QByteArray original = QByteArray("; a note kept by hand\n").repeated(100) + "[Settings]\nDigPenSize=3\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(original), qint64(original.size()));
    }
    IniFile settings(QFile::encodeName(path).toStdString());

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QString message = "no error";
    {
        ScopedLimit fileSize(RLIMIT_FSIZE, 1024);
        QVERIFY(fileSize.IsSet());
        QCOMPARE(int(ReadPenSize(settings)), 3); // reading is not limited
        try {
            WritePenSize(settings, 200);
        } catch (const DigitizerError &error) {
            message = error.what();
        }
    }
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(message, "Unable to write to DIGITIZE.INI");
    QCOMPARE(Contents(path), original);
    QCOMPARE(Entries(folder.path()), QStringList{"DIGITIZE.INI"});
    WritePenSize(settings, 200);
    QCOMPARE(Contents(path), original.chopped(2) + "200\n");
}

void TestResourceLimits::descriptorsExhausted()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString old = folder.filePath("old.bdy");
    const QString settingsPath = folder.filePath("DIGITIZE.INI");
    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    doc.Name(old);
    Save1Click(doc.Ctx);
    IniFile settings(QFile::encodeName(settingsPath).toStdString());
    WritePenSize(settings, 5);
    const QByteArray oldBytes = Contents(old);
    const QByteArray oldSettings = Contents(settingsPath);
    const QStringList entries = Entries(folder.path());
    doc.Digitize({Point(0, 3, 4)});

    // The sanitizers check an object's type through a pipe the first time they meet it: let
    // them meet the errors raised below while descriptors can still be had.
    doc.Name(folder.filePath("no such folder/new.bdy"));
    QVERIFY(ErrorOf(Save1Click, doc.Ctx).has_value());
    doc.Name(old);
    IniFile unwritable(QFile::encodeName(old + "/DIGITIZE.INI").toStdString());
    QVERIFY_THROWS_EXCEPTION(DigitizerError, WritePenSize(unwritable, 6));

    std::optional<std::string> saveError;
    QString settingsError = "no error";
    int penSize = -1;
    {
        ScopedLimit descriptors(RLIMIT_NOFILE, rlim_t(LowestFreeDescriptor()));
        QVERIFY(descriptors.IsSet());
        saveError = ErrorOf(Save1Click, doc.Ctx);
        penSize = ReadPenSize(settings);
        try {
            WritePenSize(settings, 6);
        } catch (const DigitizerError &error) {
            settingsError = error.what();
        }
    }

    QCOMPARE(QString::fromStdString(saveError.value_or("no error")), "Too many open files");
    QCOMPARE(settingsError, "Unable to write to DIGITIZE.INI");
    QCOMPARE(penSize, 2); // start-up would go on with the default width
    QCOMPARE(Contents(old), oldBytes);
    QCOMPARE(Contents(settingsPath), oldSettings);
    QCOMPARE(Entries(folder.path()), entries);
    QVERIFY(!doc.State.Saved);

    // Descriptors to be had again: clicking, saving and the settings work as before.
    doc.Digitize({Point(0, 5, 6)});
    Save1Click(doc.Ctx);
    QVERIFY(doc.State.Saved);
    QCOMPARE(Contents(old), oldBytes.chopped(4) + "3.0000,4.0000\r\n5.0000,6.0000\r\n-1\r\n");
    WritePenSize(settings, 6);
    QCOMPARE(int(ReadPenSize(settings)), 6);
}

// Under a file-size limit the kernel ends a process at the write that crosses it with SIGXFSZ,
// unless the process ignores the signal: then the write fails with EFBIG, read as "Disk full".
void TestResourceLimits::programIgnoresFileSizeSignal()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QProcess program;
    program.setWorkingDirectory(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    program.setProcessEnvironment(environment);
    // Whatever this test process does with the signal, the program starts with the default.
    program.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    program.start(QStringLiteral(QORN_BUILD_DIR "/qorn-digitizer"), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    // Its journal is there once start-up is done.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(work.filePath("digtemp.$$$")) || program.state() == QProcess::NotRunning,
                             20000);
    QCOMPARE(program.state(), QProcess::Running);
    const quint64 ignored = IgnoredSignals(program.processId());
    program.kill();
    program.waitForFinished();

    QVERIFY2(ignored & (quint64(1) << (SIGXFSZ - 1)), "SIGXFSZ is not ignored");
}

QTEST_GUILESS_MAIN(TestResourceLimits)
#include "tst_resourcelimits.moc"
