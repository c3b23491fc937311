// A real disk that fills up during Save: a 64 KB tmpfs, mounted in a child process's own user
// and mount namespaces so that no root is needed and nothing outside the child sees it. Where
// the system allows no such namespaces the test is skipped.

#include "export/BoundarySave.h"
#include "faults/ChildProcess.h"
#include "support/SavingDocument.h"
#include "support/SmallDisk.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace SavingDocument;

namespace {

constexpr const char *SkipPrefix = "skip: ";

// Saves a small file on the small disk, then one too large for it, and describes what became
// of the old file, the disk and the document; then saves to the ordinary disk.
std::string Attempt(bool hardLinked)
{
    const std::string reason = SmallDisk::Mount("disk", "64k");
    if (!reason.empty())
        return SkipPrefix + reason;

    Document doc;
    doc.Digitize(ManyPoints(400));
    doc.Name("disk/old.bdy");
    if (const auto error = ErrorOf(Save1Click, doc.Ctx))
        return "the first Save failed: " + *error;
    if (hardLinked && ::link("disk/old.bdy", "disk/other name") != 0)
        return "cannot link";
    const QByteArray oldBytes = Contents("disk/old.bdy");
    doc.Digitize(ManyPoints(4000)); // some 80 KB more

    QString description = QString::fromStdString(ErrorOf(Save1Click, doc.Ctx).value_or("written"));
    description += Contents("disk/old.bdy") == oldBytes ? "; old file kept" : "; old file changed";
    if (hardLinked)
        description += Contents("disk/other name") == oldBytes ? "; other name kept" : "; other name changed";
    description += "; disk holds " + Entries(QDir::current().filePath("disk")).join(",");
    description += doc.State.Saved ? "; saved" : "; not saved";

    doc.Name("elsewhere.bdy");
    description += "; elsewhere " + QString::fromStdString(ErrorOf(Save1Click, doc.Ctx).value_or("written"));
    description += ", " + QString::number(Contents("elsewhere.bdy").count("\r\n")) + " lines";
    return description.toStdString();
}

} // namespace

class TestSmallDisk : public QObject {
    Q_OBJECT

private slots:
    void saveFillsTheDisk_data();
    void saveFillsTheDisk();
};

void TestSmallDisk::saveFillsTheDisk_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QString>("expected");

    // Elsewhere: 5 header lines, 4400 points, 88 segments each ended by "-1".
    QTest::newRow("renamed") << false
                             << "Disk full; old file kept; disk holds old.bdy; not saved; elsewhere written, 4493 lines";
    QTest::newRow("in place") << true
                              << "Disk full; old file kept; other name kept; disk holds old.bdy,other name; not saved; "
                                 "elsewhere written, 4493 lines";
}

void TestSmallDisk::saveFillsTheDisk()
{
    QFETCH(bool, hardLinked);
    QFETCH(QString, expected);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString outcome = QString::fromStdString(ChildProcess::Run(QFile::encodeName(scratch.path()).toStdString(),
                                                                     ChildProcess::User::Same,
                                                                     [hardLinked] { return Attempt(hardLinked); }));
    if (outcome.startsWith(SkipPrefix))
        QSKIP(qPrintable(outcome.mid(int(std::strlen(SkipPrefix)))));
    QCOMPARE(outcome, expected);
}

QTEST_GUILESS_MAIN(TestSmallDisk)
#include "tst_smalldisk.moc"
