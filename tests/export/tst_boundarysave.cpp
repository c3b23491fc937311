// Save, Save As and the offer to save, run on a real journal and real files in a scratch folder.

#include "export/BoundarySave.h"
#include "support/SavingDocument.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace SavingDocument;
// Registers Records with QMetaType so it can be a QTest data column.
Q_DECLARE_METATYPE(Records)

namespace {

const char *const VersionHeader = "{ QORN Digitizer Version 3.0 (32-bit) }";
const char *const ImageHeader = "{ BitMap image name: C:\\Maps\\Scan 1.bmp }";
// The degree calibration lines are set on a document's state, and the tests expect them copied
// verbatim as the fourth and fifth header lines.
const char *const DegreeBitmapHeader = "{ BitMap calibration co-ordinates:    40 33 980 700 }";
const char *const DegreeMapHeader = "{ Map calibration co-ordinates: -4.5000 52.0000 -3.5000 52.5000 }";

// The test controls the date line through this mutable text. init installs FixedDay as
// BoundaryDate, so changing DayOfSaving mid-test changes the next Save's date line.
std::string DayOfSaving = "13/12/2025";
std::string FixedDay()
{
    return DayOfSaving;
}

// The five header lines of a kilometre document saved on DayOfSaving.
QStringList KilometreHeader()
{
    return {VersionHeader, QString::fromStdString("{ BDY file creation date: " + DayOfSaving + " }"),
            ImageHeader, KilometreBitmapHeader, KilometreMapHeader};
}

// Every line, the last one included, ends in CR LF, matching the layout the saved files are
// compared against.
QByteArray FileText(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += line.toLatin1() + "\r\n";
    return text;
}

// Masks st_mode with 07777 to keep the permission, setuid, setgid and sticky bits, so a regular
// file with st_mode 0100644 gives 0644. A failed stat gives all bits set, which never equals a
// real mode. stat follows links.
mode_t ModeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return static_cast<mode_t>(-1);
    return info.st_mode & 07777;
}

// Two of the five records start a segment (flag 1). The third repeats the first point and is still
// written, so the kilometre example has seven point lines: five points and two "-1".
const Records FirstExampleRecords = {
    Point(1, 251.23456, 301.5),     Point(0, 252.0, 302.03125),   Point(0, 251.23456, 301.5),
    Point(1, -0.00001, 1234567.891), Point(0, 260.99996, 310.4),
};

} // namespace

// QtTest makes one object and runs every slot on it, so scratch_ is shared by all tests. Tests
// that write into it use distinct file names, and tests that count entries make their own
// QTemporaryDir.
class TestBoundarySave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void examplesByteForByte_data();
    void examplesByteForByte();
    void pointSection_data();
    void pointSection();
    void partRecordAtJournalEndIsNotWritten();
    void manyRecordsAcrossReadChunks();
    void savingAgainRewritesTheWholeFile();
    void newPointAfterSaveLandsAtJournalEnd();
    void promptToSave_data();
    void promptToSave();
    void saveAsStartsFromLastChosenName();
    void failedSaveLeavesOldFile_data();
    void failedSaveLeavesOldFile();
    void failedSaveStopsPromptToSave();
    void fileMode_data();
    void fileMode();
    void savingThroughLinks_data();
    void savingThroughLinks();
    void linksThatLeadNowhere_data();
    void linksThatLeadNowhere();
    void staleTemporaries_data();
    void staleTemporaries();

private:
    QTemporaryDir scratch_;
};

// Runs before each test row. It undoes what rows may change: the day text
// (savingAgainRewritesTheWholeFile), the date source and the umask (fileMode). Umask 022 makes new
// files 0644 unless a row says otherwise.
void TestBoundarySave::init()
{
    DayOfSaving = "13/12/2025";
    BoundaryDate = FixedDay;
    ::umask(022);
}

// size is checked only when it is not negative. The degrees row gives -1, so only its bytes are
// compared.
void TestBoundarySave::examplesByteForByte_data()
{
    QTest::addColumn<bool>("degrees");
    QTest::addColumn<QString>("bitmapHeader");
    QTest::addColumn<QString>("mapHeader");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("pointLines");
    QTest::addColumn<int>("size");

    QTest::newRow("kilometres") << false << KilometreBitmapHeader << KilometreMapHeader << FirstExampleRecords
                                << QStringList{"251.2346,301.5000", "252.0000,302.0313", "251.2346,301.5000",
                                               "-1", "-0.0000,1234567.8910", "261.0000,310.4000", "-1"}
                                << 359;
    // The degree point lines put latitude first, and -3.99999 rounds to -4.0000.
    QTest::newRow("degrees") << true << DegreeBitmapHeader << DegreeMapHeader
                             << Records{Point(1, -4.0123, 52.25), Point(0, -3.99999, 52.2513)}
                             << QStringList{"52.2500+-4.0123", "52.2513+-4.0000", "-1"} << -1;
}

void TestBoundarySave::examplesByteForByte()
{
    QFETCH(bool, degrees);
    QFETCH(QString, bitmapHeader);
    QFETCH(QString, mapHeader);
    QFETCH(Records, records);
    QFETCH(QStringList, pointLines);
    QFETCH(int, size);

    // Units and calibration lines are set on the state before saving. The Save takes them from
    // there for the header and point format.
    Document doc;
    doc.State.DegreeUnits = degrees;
    doc.State.BitmapHeaderLine = bitmapHeader.toStdString();
    doc.State.MapHeaderLine = mapHeader.toStdString();
    doc.Digitize(records);
    // Blanks in the boundary file's own path are no problem either.
    const QString folder = scratch_.filePath(QTest::currentDataTag() + QString(" My Maps"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/Scan 1 boundary.bdy";
    doc.Name(target);

    // Runs the Save command on the document's context, writing to the name given by doc.Name.
    Save1Click(doc.Ctx);

    const QStringList header{VersionHeader, "{ BDY file creation date: 13/12/2025 }", ImageHeader,
                             bitmapHeader, mapHeader};
    const QByteArray written = Contents(target);
    QCOMPARE(written, FileText(header + pointLines));
    if (size >= 0)
        QCOMPARE(written.size(), size);
    QVERIFY(doc.State.Saved);
    // After a Save the boundary text stream must be closed.
    QVERIFY(!doc.State.BoundaryText.IsOpen());
    // The boundary file, and its companion beside it.
    QCOMPARE(Entries(folder), (QStringList{"Scan 1 boundary.bdy", "Scan 1 boundary.bdy.gpkg"}));
}

// Every record gives one line. A "-1" closes the open segment before each record with a non-zero
// flag, unless it is the first line. One final "-1" always ends the section, so an empty journal
// gives just "-1".
void TestBoundarySave::pointSection_data()
{
    QTest::addColumn<bool>("degrees");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("pointLines");

    QTest::newRow("empty journal") << false << Records{} << QStringList{"-1"};
    // A first record with flag 0 still opens the first segment, without a "-1" before it.
    QTest::newRow("first record not a start")
        << false << Records{Point(0, 1, 2), Point(0, 3, 4), Point(1, 5, 6), Point(0, 7, 8)}
        << QStringList{"1.0000,2.0000", "3.0000,4.0000", "-1", "5.0000,6.0000", "7.0000,8.0000", "-1"};
    QTest::newRow("a lone start record") << false << Records{Point(1, 1, 2)}
                                         << QStringList{"1.0000,2.0000", "-1"};
    // Two starts in a row give a one-point segment: 3,3 stands alone between two "-1" lines.
    QTest::newRow("two starts in a row")
        << false << Records{Point(1, 1, 1), Point(0, 2, 2), Point(1, 3, 3), Point(1, 4, 4), Point(0, 5, 5)}
        << QStringList{"1.0000,1.0000", "2.0000,2.0000", "-1", "3.0000,3.0000", "-1", "4.0000,4.0000",
                       "5.0000,5.0000", "-1"};
    // Flags 2 and 255 start segments just as 1 does. The 255 record gets a "-1" before it.
    QTest::newRow("any non-zero flag starts a segment")
        << false << Records{Point(2, 1, 1), Point(255, 2, 2), Point(0, 3, 3)}
        << QStringList{"1.0000,1.0000", "-1", "2.0000,2.0000", "3.0000,3.0000", "-1"};
    // The fourth and fifth arguments are pixel positions, and they never reach the file. The
    // repeated first point is written again.
    QTest::newRow("closed polygon")
        << false
        << Records{Point(1, 10.5, 20.25, 7, 9), Point(0, 11, 20.25, 30, 9), Point(0, 11, 21, 30, 40),
                   Point(0, 10.5, 20.25, 7, 9)}
        << QStringList{"10.5000,20.2500", "11.0000,20.2500", "11.0000,21.0000", "10.5000,20.2500", "-1"};
    // -0.00004 rounds to "-0.0000" and keeps its sign in degree lines too.
    QTest::newRow("degrees with negative longitude")
        << true << Records{Point(1, -4.0123, 52.25), Point(0, -0.0, -33.5), Point(1, 151.2, -0.00004)}
        << QStringList{"52.2500+-4.0123", "-33.5000+-0.0000", "-1", "-0.0000+151.2000", "-1"};
    QTest::newRow("negative zero and values rounding to zero")
        << false << Records{Point(1, -0.0, 0.0), Point(0, -0.00004, 0.00004)}
        << QStringList{"-0.0000,0.0000", "-0.0000,0.0000", "-1"};
    QTest::newRow("ties away from zero") << false << Records{Point(1, 302.03125, -0.03125)}
                                         << QStringList{"302.0313,-0.0313", "-1"};
    QTest::newRow("long values never cut") << false << Records{Point(1, 123456789012.3456, -98765432101.5)}
                                           << QStringList{"123456789012.3456,-98765432101.5000", "-1"};
    QTest::newRow("scientific form") << false << Records{Point(1, 1.5e40, -1.5e40)}
                                     << QStringList{"1.500000E+0040,-1.500000E+0040", "-1"};
    // Latitude comes first even in scientific form: 1.5e40 then '+' then -1.5e40.
    QTest::newRow("scientific form in degrees") << true << Records{Point(1, -1.5e40, 1.5e40)}
                                                << QStringList{"1.500000E+0040+-1.500000E+0040", "-1"};
}

// Only DegreeUnits changes here, and every row expects the kilometre header. The header lines do
// not follow the unit flag; only the point lines do.
void TestBoundarySave::pointSection()
{
    QFETCH(bool, degrees);
    QFETCH(Records, records);
    QFETCH(QStringList, pointLines);

    Document doc;
    doc.State.DegreeUnits = degrees;
    doc.Digitize(records);
    const QString target = scratch_.filePath("section.bdy");
    doc.Name(target);

    Save1Click(doc.Ctx);

    QCOMPARE(Contents(target), FileText(KilometreHeader() + pointLines));
    QVERIFY(doc.State.Saved);
}

// Thirteen 0x01 bytes appended to the journal form a record cut short. The Save must write only
// the two whole records before it.
void TestBoundarySave::partRecordAtJournalEndIsNotWritten()
{
    Document doc;
    doc.Digitize({Point(1, 1, 2), Point(0, 3, 4)});
    {
        QFile journal(doc.JournalPath());
        QVERIFY(journal.open(QIODevice::Append));
        // The write is checked in full. The inner block closes the file before Save reads the
        // journal.
        QCOMPARE(journal.write(QByteArray(13, '\x01')), qint64(13));
    }
    const QString target = scratch_.filePath("part.bdy");
    doc.Name(target);

    Save1Click(doc.Ctx);

    QCOMPARE(Contents(target), FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "3.0000,4.0000", "-1"}));
}

void TestBoundarySave::manyRecordsAcrossReadChunks()
{
    // Enough records to need several bulk reads, with segment starts on and around their edges,
    // so a chunk's first record is never taken for the journal's first.
    constexpr int count = 3 * 4096 + 17;
    const std::vector<int> starts{0, 1, 4095, 4096, 4097, 8191, 8192, 12288, count - 1};
    Document doc;
    Records records;
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const bool start = std::find(starts.begin(), starts.end(), i) != starts.end();
        // Record i has map point (i, i + 0.5) and pixels (i, -i), giving the line "i.0000,i.5000".
        // QString::number of an int adds no decimals of its own.
        records.push_back(Point(start ? 1 : 0, i, i + 0.5, i, -i));
        // No "-1" goes before record 0 even though it is a start. That case is the one a chunk
        // mistaken for the journal's start would get wrong.
        if (start && i > 0)
            expected << "-1";
        expected << QString::number(i) + ".0000," + QString::number(i) + ".5000";
    }
    expected << "-1";
    doc.Digitize(records);
    const QString target = scratch_.filePath("many.bdy");
    doc.Name(target);

    Save1Click(doc.Ctx);

    QCOMPARE(Contents(target), FileText(KilometreHeader() + expected));
    // After the Save, the state's current record is the journal's last record.
    QVERIFY(doc.State.JournalRecord == records.back());
}

// Every Save writes the whole file again from the journal, with the header of that moment.
void TestBoundarySave::savingAgainRewritesTheWholeFile()
{
    Document doc;
    doc.Digitize({Point(1, 1, 2), Point(0, 3, 4)});
    const QString target = scratch_.filePath("again.bdy");
    doc.Name(target);
    const QStringList firstPoints{"1.0000,2.0000", "3.0000,4.0000", "-1"};

    Save1Click(doc.Ctx);
    const QByteArray first = Contents(target);
    QCOMPARE(first, FileText(KilometreHeader() + firstPoints));

    // The same journal saved on another day differs in the date line only.
    DayOfSaving = "1/2/2026";
    Save1Click(doc.Ctx);
    // KilometreHeader reads DayOfSaving, which has just changed, so the expected date line is now
    // "1/2/2026".
    QCOMPARE(Contents(target), FileText(KilometreHeader() + firstPoints));
    QVERIFY(Contents(target) != first);

    // More points, a new calibration in degrees and a new Version label: the next Save writes
    // every point, old and new, in the units and with the label of that moment.
    doc.Digitize({Point(0, 5, 6), Point(1, -7, 8)});
    QVERIFY(!doc.State.Saved);
    doc.State.DegreeUnits = true;
    doc.State.BitmapHeaderLine = DegreeBitmapHeader;
    doc.State.MapHeaderLine = DegreeMapHeader;
    // The version line is built from the prompt's Version text, so "Version 3.1" replaces the
    // label with the bit-width suffix.
    doc.Prompts.Version = "Version 3.1";
    Save1Click(doc.Ctx);
    QVERIFY(doc.State.Saved);
    const QStringList header{"{ QORN Digitizer Version 3.1 }", "{ BDY file creation date: 1/2/2026 }",
                             ImageHeader, DegreeBitmapHeader, DegreeMapHeader};
    QCOMPARE(Contents(target), FileText(header + QStringList{"2.0000+1.0000", "4.0000+3.0000", "6.0000+5.0000",
                                                             "-1", "8.0000+-7.0000", "-1"}));
    // After three Saves only the file and its companion remain under that name.
    QCOMPARE(Entries(scratch_.path()).filter("again"), (QStringList{"again.bdy", "again.bdy.gpkg"}));
}

// Save reads the whole journal. A Digitize after it must still append after the last record rather
// than write at the read position.
void TestBoundarySave::newPointAfterSaveLandsAtJournalEnd()
{
    Document doc;
    doc.Digitize(FirstExampleRecords);
    doc.Name(scratch_.filePath("end.bdy"));
    Save1Click(doc.Ctx);

    const JournalRecord next = Point(0, 99.5, -99.5, 12, 34);
    doc.Digitize({next});

    const QByteArray journal = Contents(doc.JournalPath());
    const auto size = static_cast<qsizetype>(JournalRecord::Size);
    // Five records from before the Save plus one new record, each JournalRecord::Size bytes.
    QCOMPARE(journal.size(), (qsizetype(FirstExampleRecords.size()) + 1) * size);
    const JournalRecord::Bytes expected = next.Serialise();
    QCOMPARE(journal.right(size), QByteArray(reinterpret_cast<const char *>(expected.data()), size));
    const JournalRecord::Bytes firstBytes = FirstExampleRecords.front().Serialise();
    // The first record's bytes are unchanged, so the Save left the journal's start alone.
    QCOMPARE(journal.left(size), QByteArray(reinterpret_cast<const char *>(firstBytes.data()), size));
}

// MessageAnswers answers the confirmation box and SaveAnswers answers each Save dialog, with
// std::nullopt for a cancel.
void TestBoundarySave::promptToSave_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("save1Enabled");
    QTest::addColumn<QString>("dialogChoice"); // empty: the dialog is cancelled
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("writtenFile"); // empty: nothing written
    QTest::addColumn<bool>("savedAfter");
    QTest::addColumn<bool>("save1After");

    const QString ask = "Confirm: Save digitized data?";
    const int yes = int(ModalResult::Yes);
    const int no = int(ModalResult::No);
    // A saved document is never asked about, whether or not it has a file name.
    QTest::newRow("saved: nothing asked") << true << yes << true << "" << QStringList{} << "" << true << true;
    QTest::newRow("saved, no file yet: nothing asked")
        << true << yes << false << "" << QStringList{} << "" << true << false;
    QTest::newRow("No") << false << no << true << "" << QStringList{ask} << "" << false << true;
    // Closing the box without an answer behaves like No: nothing is written and no dialog opens.
    QTest::newRow("box closed without an answer")
        << false << int(ModalResult::None) << false << "" << QStringList{ask} << "" << false << false;
    QTest::newRow("Yes with Save enabled saves to the named file")
        << false << yes << true << "" << QStringList{ask} << "named.bdy" << true << true;
    // Without a file name, Yes goes on to the Save dialog, and the chosen name then enables Save.
    QTest::newRow("Yes with Save disabled asks for a name")
        << false << yes << false << "chosen.bdy" << QStringList{ask, "Save dialog"} << "chosen.bdy" << true
        << true;
    QTest::newRow("Yes, Save As cancelled") << false << yes << false << "" << QStringList{ask, "Save dialog"}
                                            << "" << false << false;
}

void TestBoundarySave::promptToSave()
{
    QFETCH(bool, saved);
    QFETCH(int, answer);
    QFETCH(bool, save1Enabled);
    QFETCH(QString, dialogChoice);
    QFETCH(QStringList, questions);
    QFETCH(QString, writtenFile);
    QFETCH(bool, savedAfter);
    QFETCH(bool, save1After);

    // Each row gets its own folder, so the Entries check sees only what this row wrote.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    // Digitize clears Saved, so the row's starting value is set after it.
    doc.State.Saved = saved;
    // Naming the document is what enables the Save item in these rows.
    if (save1Enabled)
        doc.Name(folder.filePath("named.bdy"));
    doc.Prompts.MessageAnswers.push_back(ModalResult(answer));
    doc.Prompts.SaveAnswers.push_back(dialogChoice.isEmpty()
                                          ? std::nullopt
                                          : std::optional(QFile::encodeName(folder.filePath(dialogChoice)).toStdString()));

    PromptToSave(doc.Ctx);

    QStringList asked;
    // The log holds the text of each question asked and "Save dialog" for each dialog shown, in
    // order.
    for (const std::string &line : doc.Prompts.Log)
        asked << QString::fromStdString(line);
    QCOMPARE(asked, questions);
    // A Save writes the boundary file's companion beside it.
    const QStringList written = writtenFile.isEmpty() ? QStringList() : QStringList({writtenFile, writtenFile + ".gpkg"});
    QCOMPARE(Entries(folder.path()), written);
    if (!writtenFile.isEmpty())
        QCOMPARE(Contents(folder.filePath(writtenFile)),
                 FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "-1"}));
    QCOMPARE(doc.State.Saved, savedAfter);
    QCOMPARE(doc.View.MenuEnabled(MenuItem::Save1), save1After);
}

// The queued answers are a first name, a cancel and a second name, used one per dialog in that
// order.
void TestBoundarySave::saveAsStartsFromLastChosenName()
{
    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    QVERIFY(!doc.View.MenuEnabled(MenuItem::Save1));
    const std::string first = QFile::encodeName(scratch_.filePath("first choice.bdy")).toStdString();
    const std::string second = QFile::encodeName(scratch_.filePath("second.bdy")).toStdString();

    doc.Prompts.SaveAnswers = {first, std::nullopt, second};
    SaveAs1Click(doc.Ctx);
    // Without a file name, Save is disabled until Save As has saved once. After that Save is
    // enabled.
    QVERIFY(doc.State.Saved);
    QVERIFY(doc.View.MenuEnabled(MenuItem::Save1));
    QCOMPARE(doc.State.BoundaryFileName, first);
    const QByteArray firstFile = Contents(QString::fromStdString(first));
    QCOMPARE(firstFile, FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "-1"}));

    // Ctrl+S after Save As: new points go to the file chosen there, without a dialog.
    doc.Digitize({Point(0, 3, 4)});
    Save1Click(doc.Ctx);
    QVERIFY(doc.State.Saved);
    QCOMPARE(Contents(QString::fromStdString(first)),
             FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "3.0000,4.0000", "-1"}));

    // A cancelled dialog changes nothing.
    doc.Digitize({Point(0, 5, 6)});
    SaveAs1Click(doc.Ctx);
    // A cancelled dialog leaves the new point unsaved and keeps the earlier name.
    QVERIFY(!doc.State.Saved);
    QCOMPARE(doc.State.BoundaryFileName, first);

    SaveAs1Click(doc.Ctx);
    QCOMPARE(doc.State.BoundaryFileName, second);
    QVERIFY(doc.State.Saved);
    QCOMPARE(Contents(QString::fromStdString(second)),
             FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "3.0000,4.0000", "5.0000,6.0000", "-1"}));

    // The first dialog starts empty. Both later ones start from the first choice, since the cancel
    // did not change the remembered name.
    QCOMPARE(doc.Prompts.SaveDialogStarts, (std::vector<std::string>{"", first, first}));
    // The context remembers the last name chosen in the dialog.
    QCOMPARE(doc.Ctx.SaveDialogFileName, second);
    QCOMPARE(doc.Prompts.Log, (std::vector<std::string>{"Save dialog", "Save dialog", "Save dialog"}));
}

// means selects how the Save is made to fail. message is the error text the Save must report.
void TestBoundarySave::failedSaveLeavesOldFile_data()
{
    QTest::addColumn<QString>("means");
    QTest::addColumn<QString>("message");

    QTest::newRow("journal deleted") << "journal deleted" << "File not found";
    QTest::newRow("folder missing") << "folder missing" << "Invalid filename";
    QTest::newRow("path through a regular file") << "path through a file" << "Invalid filename";
    QTest::newRow("target is a folder") << "target is a folder" << "File access denied";
    QTest::newRow("file size limit reached") << "file size limit" << "Disk full";
    QTest::newRow("write-protected target") << "write-protected" << "File access denied";
}

void TestBoundarySave::failedSaveLeavesOldFile()
{
    QFETCH(QString, means);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Document doc;
    // Enough points that the new file is far longer than the size limit below.
    doc.Digitize(ManyPoints(400));
    const QString old = folder.filePath("old.bdy");
    doc.Name(old);
    Save1Click(doc.Ctx);
    const QByteArray oldBytes = Contents(old);
    const mode_t oldMode = ModeOf(old);
    // 8000 bytes is well over the 4096-byte file size limit set below, so that row's write must
    // pass the limit.
    QVERIFY(oldBytes.size() > 8000);

    // The new start record makes the document unsaved, so there is something to save.
    doc.Digitize({Point(1, 1, 1)});
    QVERIFY(!doc.State.Saved);

    rlimit savedLimit {};
    bool limitSet = false;
    if (means == "journal deleted") {
        QVERIFY(QFile::remove(doc.JournalPath()));
    } else if (means == "folder missing") {
        doc.Name(folder.filePath("no such folder/new.bdy"));
    } else if (means == "path through a file") {
        doc.Name(old + "/new.bdy");
    } else if (means == "target is a folder") {
        QVERIFY(QDir(folder.path()).mkdir("a folder.bdy"));
        doc.Name(folder.filePath("a folder.bdy"));
    } else if (means == "file size limit") {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the
        // process.
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        rlimit small = savedLimit;
        // Only the soft limit drops to 4096 bytes. savedLimit holds both values so they can be
        // restored.
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        limitSet = true;
    } else if (means == "write-protected") {
        // Root's writes ignore permission bits, so this row could not fail for it.
        if (::geteuid() == 0)
            QSKIP("write protection does not stop root");
        // The old file becomes 0440, readable but not writable by anyone.
        QVERIFY(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    const QStringList before = Entries(folder.path());
    const bool save1Before = doc.View.MenuEnabled(MenuItem::Save1);
    // The entries, the Save item and the file name are recorded so the failed Save can be shown to
    // change none of them.
    const std::string nameBefore = doc.State.BoundaryFileName;

    // ErrorOf runs the Save and returns the error text it raised, or nothing if it went through.
    const std::optional<std::string> error = ErrorOf(Save1Click, doc.Ctx);

    // The limit and the signal are restored at once, before the checks below write or read
    // anything.
    if (limitSet) {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    QVERIFY2(error.has_value(), "Save went through");
    QCOMPARE(QString::fromStdString(*error), message);
    // The old file keeps its bytes, and its mode as well, except in the write-protected row, which
    // set the mode itself.
    QCOMPARE(Contents(old), oldBytes);
    if (means != "write-protected")
        QCOMPARE(ModeOf(old), oldMode);
    // No new file, temporary or companion, is left in the folder.
    QCOMPARE(Entries(folder.path()), before);
    QVERIFY(!doc.State.Saved);
    QVERIFY(!doc.State.BoundaryText.IsOpen());
    QCOMPARE(doc.State.BoundaryFileName, nameBefore);
    QCOMPARE(doc.View.MenuEnabled(MenuItem::Save1), save1Before);

    if (means == "journal deleted")
        return; // the points went with the journal
    // Once the cause is gone, points digitized after the failure follow the others and the
    // next Save writes them all.
    doc.Digitize({Point(0, 2, 2)});
    // The rows that renamed the target point back at the old file here.
    doc.Name(old);
    if (means == "write-protected")
        QVERIFY(QFile::setPermissions(old, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Save1Click(doc.Ctx);
    QVERIFY(doc.State.Saved);
    QVERIFY(oldBytes.endsWith("\r\n-1\r\n"));
    // oldBytes ends in "\r\n-1\r\n". Chopping four bytes drops "-1\r\n". The 1,1 record starts a
    // segment, so a "-1" closes the old one before it, and 2,2 follows it, then the final "-1".
    QCOMPARE(Contents(old), oldBytes.chopped(4) + "-1\r\n1.0000,1.0000\r\n2.0000,2.0000\r\n-1\r\n");
}

void TestBoundarySave::failedSaveStopsPromptToSave()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    // Save enabled, the journal gone: the question's Save fails and so does the question.
    {
        Document doc;
        doc.Digitize({Point(1, 1, 2)});
        doc.Name(folder.filePath("named.bdy"));
        QVERIFY(QFile::remove(doc.JournalPath()));
        doc.Prompts.MessageAnswers.push_back(ModalResult::Yes);
        // value_or turns a Save that went through into a text that fails the comparison.
        QCOMPARE(QString::fromStdString(ErrorOf(PromptToSave, doc.Ctx).value_or("no error")), "File not found");
        QVERIFY(!doc.State.Saved);
        QVERIFY(!QFileInfo::exists(folder.filePath("named.bdy")));
    }
    // No file yet, a name chosen in a missing folder: the name and Save stay for a retry.
    {
        Document doc;
        doc.Digitize({Point(1, 1, 2)});
        // The chosen name lies in a folder that does not exist.
        const std::string chosen = QFile::encodeName(folder.filePath("gone/new.bdy")).toStdString();
        doc.Prompts.MessageAnswers.push_back(ModalResult::Yes);
        doc.Prompts.SaveAnswers.push_back(chosen);
        QCOMPARE(QString::fromStdString(ErrorOf(PromptToSave, doc.Ctx).value_or("no error")), "Invalid filename");
        QVERIFY(!doc.State.Saved);
        // The failed Save still keeps the chosen name, the enabled Save item and the dialog's
        // start name, so Save can be retried without choosing again.
        QCOMPARE(doc.State.BoundaryFileName, chosen);
        QVERIFY(doc.View.MenuEnabled(MenuItem::Save1));
        QCOMPARE(doc.Ctx.SaveDialogFileName, chosen);
    }
    // Neither failure left any file in the folder.
    QCOMPARE(Entries(folder.path()), QStringList{});
}

void TestBoundarySave::fileMode_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("oldMode"); // -1: no file there yet
    QTest::addColumn<int>("expected");

    // A new file gets 0666 minus the umask: 022 gives 0644, 077 gives 0600, 002 gives 0664.
    QTest::newRow("new file, umask 022") << 022 << -1 << 0644;
    QTest::newRow("new file, umask 077") << 077 << -1 << 0600;
    QTest::newRow("new file, umask 002") << 002 << -1 << 0664;
    // A replaced file keeps its old mode whatever the umask is.
    QTest::newRow("replacing keeps 0600") << 022 << 0600 << 0600;
    QTest::newRow("replacing keeps 0664") << 077 << 0664 << 0664;
}

void TestBoundarySave::fileMode()
{
    QFETCH(int, umask);
    QFETCH(int, oldMode);
    QFETCH(int, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath("mode.bdy");
    if (oldMode >= 0) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
        old.close();
        // chmod sets the old mode exactly, since the umask does not apply to it.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(oldMode)), 0);
    }
    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    doc.Name(target);
    ::umask(mode_t(umask));

    // The umask is set after the old file is made, so only the Save's file creation sees it. init
    // restores 022 for the next row.
    Save1Click(doc.Ctx);

    QCOMPARE(int(ModeOf(target)), expected);
    QCOMPARE(Contents(target), FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "-1"}));
}

namespace {

// Builds the links "name>target" in `folder`, in order; "@" in a target stands for the folder.
bool MakeLinks(const QString &folder, const QStringList &links)
{
    for (const QString &link : links) {
        const QStringList parts = link.split('>');
        // Every entry must contain '>', since parts[1] is read unchecked.
        const QByteArray target = QFile::encodeName(QString(parts[1]).replace("@", folder));
        const QByteArray name = QFile::encodeName(folder + "/" + parts[0]);
        if (::symlink(target.constData(), name.constData()) != 0)
            return false;
    }
    return true;
}

} // namespace

// entries lists the folder's contents with paths relative to it, including those inside "real".
void TestBoundarySave::savingThroughLinks_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("entries");

    // The companion goes beside the file written, not beside the link that names it.
    const QStringList real{"real", "real/boundary.bdy", "real/boundary.bdy.gpkg"};
    QTest::newRow("link to a file") << QStringList{"link.bdy>real/boundary.bdy"} << true << "real/boundary.bdy"
                                    << QStringList{"link.bdy"} + real;
    QTest::newRow("absolute link") << QStringList{"link.bdy>@/real/boundary.bdy"} << true << "real/boundary.bdy"
                                   << QStringList{"link.bdy"} + real;
    QTest::newRow("chain of links")
        << QStringList{"link.bdy>middle.bdy", "middle.bdy>real/boundary.bdy"} << true << "real/boundary.bdy"
        << QStringList{"link.bdy", "middle.bdy"} + real;
    // A link's target is relative to the link's own folder, not to the first link's.
    QTest::newRow("relative to each link's folder")
        << QStringList{"link.bdy>real/inner.bdy", "real/inner.bdy>boundary.bdy"} << true << "real/boundary.bdy"
        << QStringList{"link.bdy"} + real + QStringList{"real/inner.bdy"};
    // As writing through the link with a shell or an editor would: the file it names appears.
    QTest::newRow("link to a file not there yet")
        << QStringList{"link.bdy>real/boundary.bdy"} << false << "real/boundary.bdy"
        << QStringList{"link.bdy"} + real;
    QTest::newRow("chain to a file not there yet")
        << QStringList{"link.bdy>middle.bdy", "middle.bdy>real/boundary.bdy"} << false << "real/boundary.bdy"
        << QStringList{"link.bdy", "middle.bdy"} + real;
}

void TestBoundarySave::savingThroughLinks()
{
    QFETCH(QStringList, links);
    QFETCH(bool, targetExists);
    QFETCH(QString, written);
    QFETCH(QStringList, entries);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkdir("real"));
    // When it exists, the target holds "old\r\n" before the Save.
    if (targetExists) {
        QFile old(folder.filePath("real/boundary.bdy"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    QVERIFY(MakeLinks(folder.path(), links));
    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    doc.Name(folder.filePath("link.bdy"));

    Save1Click(doc.Ctx);

    QVERIFY(doc.State.Saved);
    for (const QString &link : links)
        QVERIFY2(QFileInfo(folder.filePath(link.section('>', 0, 0))).isSymLink(), qPrintable(link));
    // The points reach the file at the end of the chain.
    QCOMPARE(Contents(folder.filePath(written)), FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "-1"}));
    QCOMPARE(Entries(folder.path()), entries);
}

void TestBoundarySave::linksThatLeadNowhere_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("message");

    QTest::newRow("link into a missing folder") << QStringList{"link.bdy>gone/boundary.bdy"} << "Invalid filename";
    // Links that loop report errno 40 in the error text.
    QTest::newRow("links in a loop") << QStringList{"link.bdy>other.bdy", "other.bdy>link.bdy"}
                                     << "I/O error 40"; // ELOOP
    QTest::newRow("link to itself") << QStringList{"link.bdy>link.bdy"} << "I/O error 40";
}

void TestBoundarySave::linksThatLeadNowhere()
{
    QFETCH(QStringList, links);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(MakeLinks(folder.path(), links));
    const QStringList before = Entries(folder.path());
    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    doc.Name(folder.filePath("link.bdy"));

    QCOMPARE(QString::fromStdString(ErrorOf(Save1Click, doc.Ctx).value_or("no error")), message);
    QVERIFY(!doc.State.Saved);
    // A failed Save through these links creates nothing.
    QCOMPARE(Entries(folder.path()), before);
    for (const QString &link : links)
        QVERIFY(QFileInfo(folder.filePath(link.section('>', 0, 0))).isSymLink());
}

// A Save that was killed leaves its temporary file ".<name>-XXXXXX" beside the boundary file.
// The next Save there removes such files of its own target when they are older than the
// running program, and nothing else: a newer one may be another copy's Save under way.
void TestBoundarySave::staleTemporaries_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("ageSeconds"); // before now; 0: written during this run
    QTest::addColumn<bool>("removed");

    // The name is 234 characters. A temporary name keeps its first 200, so a matching temporary is
    // "." + 200 characters + "-" + six characters.
    const QString longName = QString(230, 'm') + ".bdy";
    QTest::newRow("own, left by an earlier run") << "map.bdy" << ".map.bdy-a1B2c3" << "file" << 3600 << true;
    QTest::newRow("long name, cut as the temporary names are")
        << longName << "." + longName.left(200) + "-q7W3e9" << "file" << 3600 << true;
    QTest::newRow("own, written during this run") << "map.bdy" << ".map.bdy-a1B2c3" << "file" << 0 << false;
    QTest::newRow("another file's") << "map.bdy" << ".other.bdy-a1B2c3" << "file" << 3600 << false;
    QTest::newRow("long name uncut") << longName << "." + longName + "-q7W3e9" << "file" << 3600 << false;
    // Only names with the leading dot, a dash and exactly six ASCII letters or digits after the
    // target's name count as temporaries.
    QTest::newRow("without the dot") << "map.bdy" << "map.bdy-a1B2c3" << "file" << 3600 << false;
    QTest::newRow("five characters") << "map.bdy" << ".map.bdy-a1B2c" << "file" << 3600 << false;
    QTest::newRow("seven characters") << "map.bdy" << ".map.bdy-a1B2c3d" << "file" << 3600 << false;
    QTest::newRow("not a letter or digit") << "map.bdy" << ".map.bdy-a1B2c_" << "file" << 3600 << false;
    QTest::newRow("a dot for the dash") << "map.bdy" << ".map.bdy.a1B2c3" << "file" << 3600 << false;
    // Only regular files owned by the running user are removed. Folders and links of the same name
    // stay.
    QTest::newRow("a folder") << "map.bdy" << ".map.bdy-a1B2c3" << "folder" << 3600 << false;
    QTest::newRow("a link") << "map.bdy" << ".map.bdy-a1B2c3" << "link" << 3600 << false;
    QTest::newRow("another user's") << "map.bdy" << ".map.bdy-a1B2c3" << "other user" << 3600 << false;
}

void TestBoundarySave::staleTemporaries()
{
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    if (kind == "other user" && ::geteuid() != 0)
        QSKIP("only root can make a file of another user");

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    const QByteArray encoded = QFile::encodeName(path);
    if (kind == "folder") {
        QVERIFY(QDir(folder.path()).mkdir(name));
    } else if (kind == "link") {
        // The link points at a name that does not exist, so it dangles.
        QVERIFY(QFile::link(folder.filePath("elsewhere"), path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("half a boundary file"), qint64(20));
    }
    if (kind == "other user")
        QCOMPARE(::chown(encoded.constData(), 65534, 65534), 0);
    if (ageSeconds > 0) {
        // times[0] and times[1] set the access and modification times, both to now minus
        // ageSeconds. AT_SYMLINK_NOFOLLOW backdates the link itself rather than its missing
        // target.
        timespec times[2] {};
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= ageSeconds;
        times[1] = times[0];
        QCOMPARE(::utimensat(AT_FDCWD, encoded.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    Document doc;
    doc.Digitize({Point(1, 1, 2)});
    doc.Name(folder.filePath(target));

    Save1Click(doc.Ctx);

    QVERIFY(doc.State.Saved);
    QStringList expected{target, target + ".gpkg"}; // the boundary file and its companion
    if (!removed)
        expected << name;
    expected.sort();
    // Hidden is needed so names starting with a dot are listed. The entries sorted by name must
    // match exactly.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                           QDir::Name),
             expected);
    // With or without the stale entry, the target is written in full.
    QCOMPARE(Contents(folder.filePath(target)), FileText(KilometreHeader() + QStringList{"1.0000,2.0000", "-1"}));
}

// Runs the tests under a QCoreApplication, without a GUI. The .moc include is needed for the
// Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(TestBoundarySave)
#include "tst_boundarysave.moc"
