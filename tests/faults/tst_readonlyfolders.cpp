// A boundary file or DIGITIZE.INI that may be written in a folder that may not, and a file
// with other hard links: both are rewritten in place, the same file under all its names.
// Each case runs in a child process as an ordinary user, for permission bits do not stop root.

#include "export/BoundarySave.h"
#include "faults/ChildProcess.h"
#include "settings/IniFile.h"
#include "support/SavingDocument.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace SavingDocument;

namespace {

// Settings count as rewritten only when the file equals NewSettings byte for byte, so WritePenSize
// must keep the comment line and the layout and change only the value.
const QByteArray OldSettings = "; mine\n[Settings]\nDigPenSize=3\n";
const QByteArray NewSettings = "; mine\n[Settings]\nDigPenSize=7\n";
const QByteArray OldBoundary = "{ an earlier boundary file }\r\n";
// A boundary file counts as new when it ends with these bytes, the one point digitized in Attempt
// followed by "-1". Only this tail is compared, not the header.
const QByteArray NewPoints = "\r\n1.0000,2.0000\r\n-1\r\n";

// One table row. The first three fields pick the file, the folder's mode (0755 or 0555) and the
// file's starting state. hardLinked adds "other name" only when the file exists.
struct Case {
    bool settings = false;
    bool folderWritable = false;
    QString file; // "writable", "write-protected" or "missing"
    bool hardLinked = false;
};

// Returns "missing", then "old" for the exact old bytes, then "new", and "damaged" for anything
// else, such as a half-written file.
QString ContentsName(const QString &path, const Case &row)
{
    if (!QFileInfo::exists(path))
        return "missing";
    const QByteArray bytes = Contents(path);
    if (bytes == (row.settings ? OldSettings : OldBoundary))
        return "old";
    if (row.settings ? bytes == NewSettings : bytes.endsWith(NewPoints))
        return "new";
    return "damaged";
}

// Arranges the case in maps/ below the working directory, writes, and describes the outcome:
// the message, the file's contents and whether it is the same file, its links, and maps/.
std::string Attempt(const Case &row)
{
    // The paths are relative to the working directory, which ChildProcess::Run has set to this
    // row's scratch folder.
    const QString folder = QDir::current().filePath("maps");
    const QString name = row.settings ? "DIGITIZE.INI" : "boundary.bdy";
    const QString path = folder + "/" + name;
    const QByteArray encodedPath = QFile::encodeName(path);
    // mkdir fails if maps/ already exists, so every Attempt needs a fresh directory, which
    // rewrite() gives it.
    if (!QDir().mkdir(folder))
        return "cannot make maps/";
    if (row.file != "missing") {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(row.settings ? OldSettings : OldBoundary) < 0)
            return "cannot write the old file";
        file.close();
        // The child owns the file it made, so 0444 stops its own writes. This holds because it is
        // not root.
        if (row.file == "write-protected")
            ::chmod(encodedPath.constData(), 0444);
        // The second name is made before the stat below, so before.st_ino is the inode both names
        // share.
        if (row.hardLinked)
            ::link(encodedPath.constData(), QFile::encodeName(folder + "/other name").constData());
    }
    // The inode is taken here and compared with the one after writing, telling a rewrite in place
    // ("same file") from a replacement ("new file").
    struct stat before {};
    ::stat(encodedPath.constData(), &before);
    if (!row.folderWritable)
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    // If write access remains despite 0555, the row would not test a read-only folder, so it
    // reports that instead.
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0 && !row.folderWritable)
        return "the folder is writable all the same";

    QString outcome = "written";
    if (row.settings) {
        try {
            IniFile settings(encodedPath.toStdString());
            WritePenSize(settings, 7);
        } catch (const DigitizerError &error) {
            outcome = error.what();
        }
    } else {
        Document doc;
        doc.Digitize({Point(1, 1, 2)});
        doc.Name(path);
        // ErrorOf gives Save1Click's message, or nothing on success, which reads as "written".
        // State.Saved must agree with that outcome.
        outcome = QString::fromStdString(ErrorOf(Save1Click, doc.Ctx).value_or("written"));
        if (doc.State.Saved != (outcome == "written"))
            outcome += ", Saved wrong";
    }

    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // After writing, the folder is writable again, so stat and Entries see it as it is.
    struct stat after {};
    const bool exists = ::stat(encodedPath.constData(), &after) == 0;
    QString description = outcome + "; " + ContentsName(path, row);
    // For a missing file before holds no inode, so no same/new is added. For example: "Unable to
    // write to DIGITIZE.INI; missing; " with an empty entry list.
    if (exists && row.file != "missing")
        description += after.st_ino == before.st_ino ? ", same file" : ", new file";
    if (row.hardLinked)
        description += "; other name " + ContentsName(folder + "/other name", row) + ", "
                     + QString::number(after.st_nlink) + " links";
    // Listing maps/ makes any leftover temporary or companion file part of the compared text.
    description += "; " + Entries(folder).join(",");
    return description.toStdString();
}

} // namespace

// Lets Case serve as a QTest data column.
Q_DECLARE_METATYPE(Case)

class TestReadOnlyFolders : public QObject {
    Q_OBJECT

private slots:
    void rewrite_data();
    void rewrite();
};

void TestReadOnlyFolders::rewrite_data()
{
    QTest::addColumn<Case>("row");
    QTest::addColumn<QString>("expected");

    // Every row runs once for the boundary file and once for DIGITIZE.INI. Expected text is
    // "outcome; contents[, same/new file][; other name …]; entries".
    for (const bool settings : {false, true}) {
        const QString name = settings ? "DIGITIZE.INI" : "boundary.bdy";
        const QString refused = settings ? "Unable to write to DIGITIZE.INI" : "File access denied";
        const char *file = settings ? "settings" : "boundary file";
        // A Save in a writable folder writes the boundary file's companion beside it too.
        const QString companion = settings ? QString() : ",boundary.bdy.gpkg";
        // Example: a writable folder lets Save replace the file, so its inode changes, giving
        // "written; new, new file; boundary.bdy,boundary.bdy.gpkg".
        QTest::addRow("%s: writable folder, file renamed over", file)
            << Case{settings, true, "writable", false} << "written; new, new file; " + name + companion;
        QTest::addRow("%s: read-only folder, writable file", file)
            << Case{settings, false, "writable", false} << "written; new, same file; " + name;
        QTest::addRow("%s: read-only folder, no file yet", file)
            << Case{settings, false, "missing", false} << refused + "; missing; ";
        QTest::addRow("%s: read-only folder, write-protected file", file)
            << Case{settings, false, "write-protected", false} << refused + "; old, same file; " + name;
        QTest::addRow("%s: writable folder, write-protected file", file)
            << Case{settings, true, "write-protected", false} << refused + "; old, same file; " + name;
        QTest::addRow("%s: hard-linked file", file)
            << Case{settings, true, "writable", true}
            << "written; new, same file; other name new, 2 links; " + name + companion + ",other name";
        QTest::addRow("%s: hard-linked file in a read-only folder", file)
            << Case{settings, false, "writable", true}
            << "written; new, same file; other name new, 2 links; " + name + ",other name";
    }
}

void TestReadOnlyFolders::rewrite()
{
    QFETCH(Case, row);
    QFETCH(QString, expected);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // With User::Ordinary a root run hands scratch to nobody and drops privileges before Attempt,
    // so the permission bits apply. An exception comes back as "exception: …".
    const std::string outcome = ChildProcess::Run(QFile::encodeName(scratch.path()).toStdString(),
                                                  ChildProcess::User::Ordinary, [&row] { return Attempt(row); });
    QCOMPARE(QString::fromStdString(outcome), expected);
}

QTEST_GUILESS_MAIN(TestReadOnlyFolders)
#include "tst_readonlyfolders.moc"
