// A pipe, a device, a socket or a folder where the boundary file, DIGITIZE.INI or a scan to open
// should be, directly or at the end of links: refused with a message, never waited on, never
// replaced.

#include "decoders/BitmapFile.h"
#include "export/BoundarySave.h"
#include "settings/IniFile.h"
#include "support/SavingDocument.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace SavingDocument;

namespace {

const char *const DeviceOutOfReach =
    "root cannot make a device node here, and the system's own must not be put at risk";

// What must not change about the thing in the file's place.
struct Identity {
    mode_t type = 0;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t represents = 0; // a device's own number
    bool operator==(const Identity &) const = default;
};

Identity IdentityOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_mode & S_IFMT, info.st_dev, info.st_ino, info.st_rdev};
}

// The device `systemDevice` as the program under test may meet it. An ordinary user cannot
// replace anything in /dev, so the system's own is used; for root a faulty program could
// replace it, so root gets a node of its own with the same device number in `folder`.
QString DeviceLike(const QString &folder, const QString &systemDevice)
{
    if (::geteuid() != 0)
        return systemDevice;
    struct stat info {};
    const QString node = folder + "/" + QFileInfo(systemDevice).fileName();
    if (::stat(QFile::encodeName(systemDevice).constData(), &info) != 0 || !S_ISCHR(info.st_mode)
        || ::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, info.st_rdev) != 0)
        return {};
    return node;
}

bool MakeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::copy(name.begin(), name.end(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd); // the socket's name stays in the folder
    return bound;
}

// The row's special file in place under the name the program is given, and what must not
// change about it.
struct Scene {
    bool deviceOutOfReach = false; // root could make no device node of its own
    QString named;
    QString thing; // what the name ends at
    Identity before;
    QStringList entries;
};

} // namespace

class TestSpecialFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void boundaryFile_data();
    void boundaryFile();
    void settingsFile_data();
    void settingsFile();
    void pictureFile_data();
    void pictureFile();

private:
    // Puts the row's special file in `folder`, under `name` itself or at the end of a link or
    // a chain of two links named `name`.
    static Scene Arrange(const QString &folder, const QString &name);
    // Puts `special` in `folder` and returns the name the program is given for it. Empty when
    // it cannot be made.
    static QString Place(const QString &folder, const QString &special, const QString &reach, const QString &name);
    static void Table();
};

void TestSpecialFiles::init()
{
    // A pipe opened for writing with no reader would wait for ever: end the test instead.
    ::alarm(60);
}

void TestSpecialFiles::cleanup()
{
    ::alarm(0);
}

Scene TestSpecialFiles::Arrange(const QString &folder, const QString &name)
{
    QFETCH(QString, special);
    QFETCH(QString, reach);
    Scene scene;
    scene.named = Place(folder, special, reach, name);
    scene.deviceOutOfReach = scene.named.isEmpty() && special.startsWith("/dev/") && ::geteuid() == 0;
    scene.thing = QFileInfo(scene.named).canonicalFilePath();
    scene.before = IdentityOf(scene.thing);
    scene.entries = Entries(folder);
    return scene;
}

QString TestSpecialFiles::Place(const QString &folder, const QString &special, const QString &reach,
                                const QString &name)
{
    QString thing;
    if (special.startsWith("/dev/")) {
        thing = DeviceLike(folder, special);
        if (thing.isEmpty())
            return {};
    } else {
        thing = folder + "/" + (reach == "directly" ? name : "thing");
        const QByteArray encoded = QFile::encodeName(thing);
        const bool made = special == "pipe"     ? ::mkfifo(encoded.constData(), 0644) == 0
                          : special == "socket" ? MakeSocket(thing)
                                                : QDir(folder).mkdir(QFileInfo(thing).fileName());
        if (!made)
            return {};
    }
    if (reach == "directly")
        return thing;
    const QString link = folder + "/" + name;
    if (reach == "chain of links") {
        if (!QFile::link(thing, folder + "/middle"))
            return {};
        thing = "middle"; // relative to the link's folder
    }
    return ::symlink(QFile::encodeName(thing).constData(), QFile::encodeName(link).constData()) == 0 ? link
                                                                                                      : QString();
}

void TestSpecialFiles::Table()
{
    QTest::addColumn<QString>("special");
    QTest::addColumn<QString>("reach");
    QTest::addColumn<bool>("refusedAsFolder");

    QTest::newRow("pipe") << "pipe" << "directly" << false;
    QTest::newRow("pipe through a link") << "pipe" << "link" << false;
    QTest::newRow("pipe through a chain of links") << "pipe" << "chain of links" << false;
    QTest::newRow("socket") << "socket" << "directly" << false;
    QTest::newRow("/dev/null through a link") << "/dev/null" << "link" << false;
    QTest::newRow("/dev/full through a link") << "/dev/full" << "link" << false;
    QTest::newRow("/dev/full itself") << "/dev/full" << "directly" << false;
    QTest::newRow("folder through a link") << "folder" << "link" << true;
}

void TestSpecialFiles::boundaryFile_data()
{
    Table();
}

void TestSpecialFiles::boundaryFile()
{
    QFETCH(bool, refusedAsFolder);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Scene scene = Arrange(folder.path(), "boundary.bdy");
    if (scene.deviceOutOfReach)
        QSKIP(DeviceOutOfReach);
    QVERIFY(!scene.named.isEmpty());

    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    doc.Name(scene.named);

    const std::optional<std::string> error = ErrorOf(Save1Click, doc.Ctx);

    const QString expected =
        refusedAsFolder ? "File access denied" : QFileInfo(scene.named).fileName() + " is not a regular file";
    QCOMPARE(QString::fromStdString(error.value_or("no error")), expected);
    QCOMPARE(IdentityOf(scene.thing), scene.before);
    QCOMPARE(Entries(folder.path()), scene.entries);
    QVERIFY(!doc.State.Saved);
    QVERIFY(!doc.State.BoundaryText.IsOpen());

    // The document is as it was: saved to an ordinary file, every point is there.
    doc.Digitize({Point(0, 3, 4)});
    doc.Name(folder.filePath("elsewhere.bdy"));
    Save1Click(doc.Ctx);
    QVERIFY(doc.State.Saved);
    QVERIFY(Contents(folder.filePath("elsewhere.bdy")).endsWith("\r\n1.0000,2.0000\r\n3.0000,4.0000\r\n-1\r\n"));
}

void TestSpecialFiles::settingsFile_data()
{
    Table();
}

void TestSpecialFiles::settingsFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const Scene scene = Arrange(folder.path(), "DIGITIZE.INI");
    if (scene.deviceOutOfReach)
        QSKIP(DeviceOutOfReach);
    QVERIFY(!scene.named.isEmpty());

    IniFile settings(QFile::encodeName(scene.named).toStdString());
    // Start-up reads the default and goes on; closing is refused and says why.
    QCOMPARE(int(ReadPenSize(settings)), 2);
    QString message = "no error";
    try {
        WritePenSize(settings, 7);
    } catch (const DigitizerError &error) {
        message = error.what();
    }

    QCOMPARE(message, "Unable to write to " + QFileInfo(scene.named).fileName());
    QCOMPARE(IdentityOf(scene.thing), scene.before);
    QCOMPARE(Entries(folder.path()), scene.entries);
}

void TestSpecialFiles::pictureFile_data()
{
    Table();
}

void TestSpecialFiles::pictureFile()
{
    QFETCH(bool, refusedAsFolder);

    // Every decoder opens its file the same way.
    for (const QString name : {"map.bmp", "map.tif", "map.png", "map.jpg"}) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const Scene scene = Arrange(folder.path(), name);
        if (scene.deviceOutOfReach)
            QSKIP(DeviceOutOfReach);
        QVERIFY(!scene.named.isEmpty());
        if (!scene.named.endsWith(name))
            QSKIP("a device node made here keeps its own name, which names no kind of picture");

        QString message = "no error";
        try {
            LoadBitmapFile(QFile::encodeName(scene.named).toStdString());
        } catch (const DigitizerError &error) {
            message = error.what();
        }

        QCOMPARE(message, refusedAsFolder ? QStringLiteral("File access denied") : name + " is not a regular file");
        QCOMPARE(IdentityOf(scene.thing), scene.before);
        QCOMPARE(Entries(folder.path()), scene.entries);
    }
}

QTEST_GUILESS_MAIN(TestSpecialFiles)
#include "tst_specialfiles.moc"
