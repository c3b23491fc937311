// Start-up with the journal an earlier session left: when the user is asked, what each answer
// does to the journal and its copies, and the cases that start as documented without a
// question (nothing unsaved, an empty journal, a journal another running copy holds).

#include "app/ShellCommands.h"
#include "errors/Errors.h"
#include "export/BoundarySave.h"
#include "picture/PictureIdentity.h"
#include "recovery/DocumentRecord.h"
#include "faults/ChildProcess.h"
#include "support/TestPrinters.h"

#include "SessionScript.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

#include <sys/stat.h>

using namespace SessionScript;

namespace {

// The earlier session: Open, calibrate, a closed triangle, a segment begun and undone.
std::vector<Step> EarlierSession()
{
    return {{Kind::Open},         {Kind::Calibrate},        {Kind::NewSegment},
            {Kind::Press, 100, 100}, {Kind::Press, 200, 120}, {Kind::Press, 150, 200},
            {Kind::Close},        {Kind::Press, 300, 250}, {Kind::Undo}};
}

// <map> stands for the map's full path in the test's folder.
const QString Question = "Confirm: The last session ended with 4 points that were not saved (<map>). Recover them?";

QStringList WorkFiles()
{
    QStringList names = QDir::current().entryList({"digtemp.*"}, QDir::Files | QDir::System | QDir::Hidden);
    names.sort();
    return names;
}

} // namespace

class TestStartupRecovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void decision_data();
    void decision();
    void heldByRunningCopyIsNeverTouched();
    void copiesThatCannotBeMadeEmptyNothing();
    void keptSessionsAreNeverReplaced_data();
    void keptSessionsAreNeverReplaced();
    void onePointSaysPoint();
    void countsWhatTheLastSaveDidNotWrite_data();
    void countsWhatTheLastSaveDidNotWrite();
    void journalNotAPlainFile_data();
    void journalNotAPlainFile();
    void damagedRecordsSetAside_data();
    void damagedRecordsSetAside();
    void unwritableJournalKeepsItsPoints_data();
    void unwritableJournalKeepsItsPoints();
    void anotherPictureUnderTheName_data();
    void anotherPictureUnderTheName();
    void recordOfAnEarlierVersion();

private:
    // Runs the earlier session in the work folder and leaves its document running.
    std::unique_ptr<Document> RunEarlier(const std::vector<Step> &steps);
    std::unique_ptr<Document> StartAgain(std::deque<ModalResult> answers,
                                         std::deque<std::optional<std::string>> chosen = {});

    std::unique_ptr<WorkFolder> folder_;
    std::string bitmap_;
    std::string boundary_;
};

void TestStartupRecovery::init()
{
    BoundaryDate = FixedDay;
    folder_ = std::make_unique<WorkFolder>();
    QVERIFY(folder_->Ready());
    bitmap_ = folder_->filePath("map.bmp").toStdString();
    boundary_ = folder_->filePath("map.bdy").toStdString();
}

void TestStartupRecovery::cleanup()
{
    folder_.reset();
}

std::unique_ptr<Document> TestStartupRecovery::RunEarlier(const std::vector<Step> &steps)
{
    auto doc = std::make_unique<Document>();
    StartDocument(doc->Ctx);
    for (const Step &step : steps)
        Run(*doc, step, bitmap_, boundary_);
    doc->Prompts.Log.clear();
    return doc;
}

std::unique_ptr<Document> TestStartupRecovery::StartAgain(std::deque<ModalResult> answers,
                                                          std::deque<std::optional<std::string>> chosen)
{
    auto doc = std::make_unique<Document>();
    doc->Prompts.MessageAnswers = std::move(answers);
    doc->Prompts.OpenAnswers = std::move(chosen);
    RunGuarded(doc->Prompts, [&] { StartDocument(doc->Ctx); });
    return doc;
}

void TestStartupRecovery::decision_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("recovered");
    QTest::addColumn<bool>("copied");

    const int yes = int(ModalResult::Yes), no = int(ModalResult::No);
    const QString kept = " The points of the last session are kept in digtemp.$$$.1.";
    QTest::newRow("unsaved, Yes") << "unsaved" << yes << QStringList{Question} << true << false;
    QTest::newRow("unsaved, No") << "unsaved" << no << QStringList{Question} << false << true;
    const QString map = "<map>";
    QTest::newRow("bitmap gone") << "bitmap gone" << yes
        << QStringList{Question, "Error: " + map + " can no longer be opened (File not found)." + kept} << false << true;
    QTest::newRow("bitmap damaged") << "bitmap damaged" << yes
        << QStringList{Question, "Error: " + map + " can no longer be opened (Bitmap image is not valid)." + kept}
        << false << true;
    QTest::newRow("removal log damaged, Yes") << "removal log damaged" << yes << QStringList{Question} << true << false;
    const QString damaged = "Error: The last session ended with 4 points that were not saved, but its recovery "
                            "record digtemp.rec is missing or damaged. The points are kept in digtemp.$$$.1.";
    QTest::newRow("record damaged") << "record damaged" << yes << QStringList{damaged} << false << true;
    QTest::newRow("record missing") << "record missing" << yes << QStringList{damaged} << false << true;
    QTest::newRow("record a link") << "record a link" << yes << QStringList{damaged} << false << true;
    QTest::newRow("everything saved") << "saved" << yes << QStringList{} << false << false;
    QTest::newRow("closed after the save") << "closed after save" << yes
        << QStringList{"Confirm: The last session ended with 7 points, 1 of them not saved (<map>). Recover them?"}
        << true << false;
    QTest::newRow("undone after the save") << "undone after save" << yes
        << QStringList{"Confirm: The last session ended with 3 points, all of them saved, and 1 saved point removed by "
                       "Undo (<map>). Recover them?"}
        << true << false;
    QTest::newRow("no points") << "no points" << yes << QStringList{} << false << false;
}

void TestStartupRecovery::decision()
{
    QFETCH(QString, situation);
    QFETCH(int, answer);
    QFETCH(QStringList, log);
    QFETCH(bool, recovered);
    QFETCH(bool, copied);

    std::vector<Step> steps = EarlierSession();
    if (situation == "saved" || situation == "closed after save" || situation == "undone after save")
        steps.push_back({Kind::Save});
    if (situation == "closed after save")
        steps.insert(steps.end(), {{Kind::Press, 310, 260}, {Kind::Press, 320, 200}, {Kind::Save}, {Kind::Close}});
    if (situation == "undone after save")
        steps.push_back({Kind::Undo});
    if (situation == "no points")
        steps.resize(3);
    RunEarlier(steps).reset(); // the crash: nothing is closed or saved on the way out

    const QByteArray journal = FileBytes("digtemp.$$$");
    const QByteArray record = FileBytes("digtemp.rec");
    const QByteArray removals = FileBytes("digtemp.und");
    if (situation == "bitmap gone")
        QVERIFY(QFile::remove("map.bmp"));
    if (situation == "bitmap damaged")
        QVERIFY(QFile::resize("map.bmp", 40));
    if (situation == "removal log damaged") {
        QFile file("digtemp.und");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(29 * 3, '\x7f'));
    }
    if (situation == "record damaged") {
        QByteArray changed = record;
        changed[40] = changed[40] ^ 1;
        QFile file("digtemp.rec");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(changed);
    }
    if (situation == "record missing")
        QVERIFY(QFile::remove("digtemp.rec"));
    if (situation == "record a link") {
        QVERIFY(QFile::rename("digtemp.rec", "elsewhere.rec"));
        QVERIFY(QFile::link("elsewhere.rec", "digtemp.rec"));
    }
    const QByteArray damagedRemovals = FileBytes("digtemp.und");

    auto doc = StartAgain({ModalResult(answer)});
    QStringList asked;
    for (const std::string &line : doc->Prompts.Log)
        asked << QString::fromStdString(line);
    log.replaceInStrings("<map>", folder_->filePath("map.bmp"));
    QCOMPARE(asked, log);
    QVERIFY(doc->Prompts.ErrorBoxes.empty());
    QVERIFY(doc->State.JournalFile.IsOpen());

    const DigitizerState &state = doc->State;
    if (recovered) {
        QCOMPARE(FileBytes("digtemp.$$$"), journal); // kept as it is
        QVERIFY(state.Calibrated && state.Digitizing && !state.Saved && !state.Calibrating);
        QCOMPARE(doc->Ctx.OpenDialogFileName, bitmap_);
        QCOMPARE(doc->Picture.Width(), MapWidth);
        QCOMPARE(doc->View.PanelText(StatusPanel::Units), std::string("Kilometres"));
        for (MenuItem item : {MenuItem::Calibrate1, MenuItem::Digitize1, MenuItem::SaveAs1, MenuItem::Edit2})
            QVERIFY(doc->View.MenuEnabled(item));
        QCOMPARE(doc->View.MenuEnabled(MenuItem::Save1), situation.contains("after save"));
    } else {
        QCOMPARE(FileBytes("digtemp.$$$"), QByteArray());
        QVERIFY(!state.Calibrated && !state.Digitizing && state.Saved);
        QVERIFY(!doc->View.MenuEnabled(MenuItem::Calibrate1) && !doc->View.MenuEnabled(MenuItem::Save1));
        QCOMPARE(doc->View.PanelText(StatusPanel::Units), std::string("Pixels"));
        QCOMPARE(FileBytes("digtemp.und"), QByteArray());
    }

    if (copied) {
        QCOMPARE(FileBytes("digtemp.$$$.1"), journal);
        QCOMPARE(FileBytes("digtemp.und.1"), damagedRemovals);
        if (situation == "record missing" || situation == "record a link") {
            QVERIFY(!QFile::exists("digtemp.rec.1"));
            if (situation == "record a link")
                QCOMPARE(FileBytes("elsewhere.rec"), record);
        } else {
            QCOMPARE(FileBytes("digtemp.rec.1").size(), record.size());
            if (situation != "record damaged")
                QCOMPARE(FileBytes("digtemp.rec.1"), record);
        }
    } else {
        QVERIFY(!QFile::exists("digtemp.$$$.1") && !QFile::exists("digtemp.rec.1") && !QFile::exists("digtemp.und.1"));
        if (recovered)
            QCOMPARE(FileBytes("digtemp.und"), damagedRemovals);
    }
    Q_UNUSED(removals);
    // No temporary file is left beside them.
    for (const QString &name : WorkFiles())
        QVERIFY2(!name.endsWith(".new"), qPrintable(name));
}

// A second copy started while the first still runs: it reports the journal in use and
// changes nothing of the first copy's files, asking nothing.
void TestStartupRecovery::heldByRunningCopyIsNeverTouched()
{
    auto first = RunEarlier(EarlierSession());
    const QStringList files = WorkFiles();
    const QByteArray journal = FileBytes("digtemp.$$$");
    const QByteArray record = FileBytes("digtemp.rec");
    const QByteArray removals = FileBytes("digtemp.und");

    auto second = StartAgain({ModalResult::Yes});
    QCOMPARE(second->Prompts.ErrorBoxes,
             std::vector<std::string>{"The point journal " + folder_->path().toStdString()
                                      + "/digtemp.$$$ is in use by another copy of QORN Digitizer."});
    QCOMPARE(second->Prompts.Log.size(), std::size_t(1)); // the error box alone
    QVERIFY(!second->State.JournalFile.IsOpen());
    QCOMPARE(WorkFiles(), files);
    QCOMPARE(FileBytes("digtemp.$$$"), journal);
    QCOMPARE(FileBytes("digtemp.rec"), record);
    QCOMPARE(FileBytes("digtemp.und"), removals);

    // The first copy goes on journalling.
    Run(*first, {Kind::Press, 50, 60}, bitmap_, boundary_);
    QCOMPARE(FileBytes("digtemp.$$$").size(), journal.size() + 25);
}

// When the copies cannot be written (a folder stands where the journal's copy is written
// first), the journal is left as it was and closed, so no new point joins the old ones.
void TestStartupRecovery::copiesThatCannotBeMadeEmptyNothing()
{
    RunEarlier(EarlierSession()).reset();
    const QByteArray journal = FileBytes("digtemp.$$$");
    QVERIFY(QDir().mkdir("digtemp.$$$.1.new"));

    auto doc = StartAgain({ModalResult::No});
    QCOMPARE(doc->Prompts.ErrorBoxes,
             std::vector<std::string>{"The points of the last session could not be kept in digtemp.$$$.1 (File "
                                      "access denied); digtemp.$$$ is left as it was."});
    QCOMPARE(FileBytes("digtemp.$$$"), journal);
    QVERIFY(!doc->State.JournalFile.IsOpen());
    QVERIFY(QFileInfo("digtemp.$$$.1.new").isDir());
    QCOMPARE(WorkFiles(), (QStringList{"digtemp.$$$", "digtemp.edt", "digtemp.rec", "digtemp.und"})); // no copy of this generation
}

void TestStartupRecovery::keptSessionsAreNeverReplaced_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    const QString map = "<map>";
    QTest::newRow("answered No") << "No" << QString();
    QTest::newRow("map gone") << "map gone"
        << "Error: " + map + " can no longer be opened (File not found). The points of the last session are kept in digtemp.$$$.3.";
    QTest::newRow("record missing") << "record missing"
        << "Error: The last session ended with 2 points that were not saved, but its recovery record digtemp.rec "
           "is missing or damaged. The points are kept in digtemp.$$$.3.";
}

// Each session set aside takes a generation of its own, one above every copy there, whatever
// sets it aside: the copies an earlier start kept stay byte for byte, each copy with the time its
// session last wrote.
void TestStartupRecovery::keptSessionsAreNeverReplaced()
{
    QFETCH(QString, how);
    QFETCH(QString, message);

    RunEarlier(EarlierSession()).reset();
    const QByteArray firstJournal = FileBytes("digtemp.$$$");
    const QByteArray firstRecord = FileBytes("digtemp.rec");
    const QByteArray firstRemovals = FileBytes("digtemp.und");
    StartAgain({ModalResult::No}).reset();
    QCOMPARE(FileBytes("digtemp.$$$.1"), firstJournal);

    // A stray copy of a record alone still takes its number.
    QVERIFY(QFile::copy("digtemp.rec.1", "digtemp.rec.2"));

    RunEarlier({{Kind::Open}, {Kind::Calibrate}, {Kind::NewSegment}, {Kind::Press, 40, 50}, {Kind::Press, 60, 70}}).reset();
    const QByteArray secondJournal = FileBytes("digtemp.$$$");
    const QDateTime ended(QDate(2026, 12, 14), QTime(9, 30, 15));
    {
        QFile journal("digtemp.$$$");
        QVERIFY(journal.open(QIODevice::ReadWrite));
        QVERIFY(journal.setFileTime(ended, QFileDevice::FileModificationTime));
    }
    if (how == "map gone")
        QVERIFY(QFile::remove("map.bmp"));
    if (how == "record missing")
        QVERIFY(QFile::remove("digtemp.rec"));
    auto doc = StartAgain({how == "No" ? ModalResult::No : ModalResult::Yes});
    if (!message.isEmpty())
        QCOMPARE(QString::fromStdString(doc->Prompts.Log.back()), message.replace("<map>", folder_->filePath("map.bmp")));
    QVERIFY(doc->Prompts.ErrorBoxes.empty());

    QCOMPARE(FileBytes("digtemp.$$$.1"), firstJournal);
    QCOMPARE(FileBytes("digtemp.rec.1"), firstRecord);
    QCOMPARE(FileBytes("digtemp.und.1"), firstRemovals);
    QCOMPARE(FileBytes("digtemp.rec.2"), firstRecord);
    QCOMPARE(FileBytes("digtemp.$$$.3"), secondJournal);
    QCOMPARE(QFileInfo("digtemp.$$$.3").lastModified(), ended);
    QCOMPARE(QFile::exists("digtemp.rec.3"), how != "record missing");
    QCOMPARE(FileBytes("digtemp.$$$"), QByteArray());
    QCOMPARE(WorkFiles().filter(".new"), QStringList());
}

void TestStartupRecovery::onePointSaysPoint()
{
    RunEarlier({{Kind::Open}, {Kind::Calibrate}, {Kind::NewSegment}, {Kind::Press, 10, 10}}).reset();
    auto doc = StartAgain({ModalResult::No});
    QCOMPARE(doc->Prompts.Log, std::vector<std::string>{"Confirm: The last session ended with 1 point that was not saved ("
                                                        + bitmap_ + "). Recover them?"});
}

void TestStartupRecovery::countsWhatTheLastSaveDidNotWrite_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("points");

    QTest::newRow("3 points after the save") << "3 more" << "26 points, 3 of them not saved";
    QTest::newRow("2 saved points undone, 1 more") << "undo 2, 1 more"
                                                   << "22 points, 1 of them not saved, and 2 saved points removed by Undo";
    QTest::newRow("the last saved point moved") << "undo 1, 1 elsewhere"
                                                << "23 points, 1 of them not saved, and 1 saved point removed by Undo";
    QTest::newRow("the first saved point undone with all after it")
        << "undo 23, 2 more" << "2 points that were not saved, and 23 saved points removed by Undo";
    QTest::newRow("the last saved point clicked again as it was") << "undo 1, 1 again" << "";
    QTest::newRow("a segment begun, nothing clicked") << "new segment" << "";
}

// Save As with 23 points, then more work, then the crash: the question counts what the saved
// boundary file lacks, and names the map with its folder. A journal that holds just what was
// saved is emptied without a question, however it got there.
void TestStartupRecovery::countsWhatTheLastSaveDidNotWrite()
{
    QFETCH(QString, after);
    QFETCH(QString, points);

    std::vector<Step> steps{{Kind::Open}, {Kind::Calibrate}, {Kind::NewSegment}};
    for (int i = 0; i < 23; ++i)
        steps.push_back({Kind::Press, 10 + 15 * i, 20 + (i * 37) % 250});
    steps.push_back({Kind::Save});
    const auto undo = [&steps](int times) { steps.insert(steps.end(), std::size_t(times), Step{Kind::Undo}); };
    const auto more = [&steps](int count) {
        for (int i = 0; i < count; ++i)
            steps.push_back({Kind::Press, 30 + 40 * i, 280 - 20 * i});
    };
    if (after == "3 more")
        more(3);
    else if (after == "undo 2, 1 more")
        undo(2), more(1);
    else if (after == "undo 1, 1 elsewhere")
        undo(1), more(1);
    else if (after == "undo 23, 2 more")
        undo(23), more(2);
    else if (after == "undo 1, 1 again")
        undo(1), steps.push_back(steps[steps.size() - 3]);
    else
        steps.push_back({Kind::NewSegment});
    RunEarlier(steps).reset();
    const QByteArray journal = FileBytes("digtemp.$$$");

    auto doc = StartAgain({ModalResult::Yes});
    if (points.isEmpty()) {
        QCOMPARE(doc->Prompts.Log, std::vector<std::string>());
        QCOMPARE(FileBytes("digtemp.$$$"), QByteArray());
        QVERIFY(!QFile::exists("digtemp.$$$.1"));
        return;
    }
    QCOMPARE(doc->Prompts.Log, std::vector<std::string>{"Confirm: The last session ended with " + points.toStdString()
                                                        + " (" + bitmap_ + "). Recover them?"});
    QCOMPARE(FileBytes("digtemp.$$$"), journal);
    QVERIFY(doc->State.Digitizing && !doc->State.Saved);
}

void TestStartupRecovery::journalNotAPlainFile_data()
{
    QTest::addColumn<QString>("thing");
    QTest::newRow("link to the last session's journal") << "link";
    QTest::newRow("link to nothing") << "dangling";
    QTest::newRow("FIFO") << "FIFO";
}

// Start-up says "File access denied" and goes on with the journal closed: nothing behind a
// link is emptied or created, a FIFO is not waited on, and nothing is asked or copied.
void TestStartupRecovery::journalNotAPlainFile()
{
    QFETCH(QString, thing);
    RunEarlier(EarlierSession()).reset();
    const QByteArray journal = FileBytes("digtemp.$$$");
    QVERIFY(QFile::rename("digtemp.$$$", "kept.$$$"));
    if (thing == "link")
        QVERIFY(QFile::link("kept.$$$", "digtemp.$$$"));
    else if (thing == "dangling")
        QVERIFY(QFile::link("nowhere.$$$", "digtemp.$$$"));
    else
        QCOMPARE(::mkfifo("digtemp.$$$", 0644), 0);

    auto doc = StartAgain({ModalResult::Yes});
    QCOMPARE(doc->Prompts.Log, std::vector<std::string>{"QORN Digitizer: File access denied."});
    QVERIFY(!doc->State.JournalFile.IsOpen());
    QCOMPARE(FileBytes("kept.$$$"), journal);
    QVERIFY(!QFile::exists("nowhere.$$$"));
    QVERIFY(!QFile::exists("digtemp.$$$.1"));
}

void TestStartupRecovery::damagedRecordsSetAside_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("sound");   // records recovered, from the first; -1 for all of them
    QTest::addColumn<int>("setAside");

    // The earlier session ends with 4 records; the one re-calibrated has 8, the first 5 of them
    // converted by its first calibration, then a closing copy of the fifth.
    QTest::newRow("a record of zeros appended") << "zeros" << -1 << 1;
    QTest::newRow("a record of 0xFF bytes appended") << "0xFF" << -1 << 1;
    QTest::newRow("two records of zeros appended") << "zeros twice" << -1 << 2;
    QTest::newRow("the last record's map X one bit off") << "map bit" << 3 << 1;
    QTest::newRow("the last record's pixel moved") << "pixel" << 3 << 1;
    QTest::newRow("a start flag of 2 in the middle") << "flag 2" << 2 << 2;
    QTest::newRow("an infinite map Y in the middle") << "infinite" << 1 << 3;
    QTest::newRow("the first record not beginning a segment") << "first flag" << 0 << 4;
    QTest::newRow("re-calibrated, nothing damaged") << "re-calibrated" << -1 << 0;
    QTest::newRow("re-calibrated, zeros appended") << "re-calibrated, zeros" << -1 << 1;
    QTest::newRow("re-calibrated, an old record's map Y changed") << "re-calibrated, old map" << -1 << 0;
}

// A crash can leave records of zeros or garbage at the journal's end, and a disk can damage one:
// only the sound records before the first damaged one are recovered, the whole journal is kept
// aside first, and the question says how many were set aside. Save then writes just the points
// the session clicked. Records clicked before the last calibration cannot have their conversion
// checked and are taken as they are.
void TestStartupRecovery::damagedRecordsSetAside()
{
    QFETCH(QString, damage);
    QFETCH(int, sound);
    QFETCH(int, setAside);

    const bool recalibrated = damage.startsWith("re-calibrated");
    std::vector<Step> steps = EarlierSession();
    if (recalibrated) {
        // A segment begun under the first calibration, its last point undone and the segment
        // closed under the second: the closing copy carries the first calibration's figures.
        steps.insert(steps.end(), {{Kind::NewSegment}, {Kind::Press, 40, 260}, {Kind::Press, 50, 250},
                                   {Kind::Calibrate, 0, 0, 1}, {Kind::NewSegment}, {Kind::Undo}, {Kind::Close},
                                   {Kind::Press, 60, 270}, {Kind::Press, 90, 240}});
    }
    const auto uninterrupted = [&](const QString &folder) {
        QDir().mkdir(folder);
        QDir::setCurrent(folder);
        auto doc = RunEarlier(steps);
        QDir::setCurrent(folder_->path());
        return doc;
    };
    // What Save writes from the same session with nothing damaged.
    auto reference = uninterrupted(folder_->filePath("reference"));
    QDir::setCurrent(folder_->filePath("reference"));
    reference->Prompts.SaveAnswers = {folder_->filePath("reference/map.bdy").toStdString()};
    SaveAs1Click(reference->Ctx);
    QDir::setCurrent(folder_->path());
    const QByteArray referenceSaved = FileBytes("reference/map.bdy");
    QVERIFY(referenceSaved.count("\r\n") > 6);

    uninterrupted(folder_->path()).reset();
    QByteArray journal = FileBytes("digtemp.$$$");
    const int records = int(journal.size() / 25);
    const auto change = [&journal](int record, int offset, char value) { journal[record * 25 + offset] = value; };
    if (damage.endsWith("zeros"))
        journal += QByteArray(25, '\0');
    else if (damage == "zeros twice")
        journal += QByteArray(50, '\0');
    else if (damage == "0xFF")
        journal += QByteArray(25, '\xff');
    else if (damage == "map bit")
        change(3, 9, char(journal[3 * 25 + 9] ^ 1));
    else if (damage == "pixel")
        change(3, 1, char(journal[3 * 25 + 1] + 1));
    else if (damage == "flag 2")
        change(2, 0, 2);
    else if (damage == "infinite")
        journal.replace(1 * 25 + 17, 8, QByteArray("\x00\x00\x00\x00\x00\x00\xf0\x7f", 8));
    else if (damage == "first flag")
        change(0, 0, 0);
    else if (damage == "re-calibrated, old map")
        change(1, 17, char(journal[1 * 25 + 17] ^ 1)); // clicked under the first calibration
    {
        QFile file("digtemp.$$$");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(journal), journal.size());
    }
    const int recovered = sound < 0 ? records : sound;
    QCOMPARE(int(journal.size() / 25), recovered + setAside);

    auto doc = StartAgain({ModalResult::Yes});
    QVERIFY(doc->Prompts.ErrorBoxes.empty());
    if (recovered == 0) {
        QCOMPARE(doc->Prompts.Log, std::vector<std::string>{
            "Error: The journal of the last session holds 4 damaged records and no point that can be recovered. It "
            "is kept in digtemp.$$$.1."});
        QCOMPARE(FileBytes("digtemp.$$$.1"), journal);
        QCOMPARE(FileBytes("digtemp.$$$"), QByteArray());
        return;
    }
    std::string question = "Confirm: The last session ended with " + std::to_string(recovered)
                         + (recovered == 1 ? " point that was" : " points that were") + " not saved (" + bitmap_ + ").";
    if (setAside > 0)
        question += " After them the journal holds " + std::to_string(setAside)
                  + (setAside == 1 ? " damaged record" : " damaged records")
                  + ", which cannot be recovered; the whole journal is kept in digtemp.$$$.1.";
    QCOMPARE(doc->Prompts.Log.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(doc->Prompts.Log.front()), QString::fromStdString(question + " Recover them?"));
    QVERIFY(doc->State.Digitizing);
    QCOMPARE(FileBytes("digtemp.$$$"), journal.left(recovered * 25));
    if (setAside > 0)
        QCOMPARE(FileBytes("digtemp.$$$.1"), journal);
    else
        QVERIFY(!QFile::exists("digtemp.$$$.1"));

    // Killed again at once: the journal, its removal log and the record still tell one story,
    // with nothing damaged in it.
    doc.reset();
    doc = StartAgain({ModalResult::Yes});
    QCOMPARE(doc->Prompts.Log.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(doc->Prompts.Log.front()),
             QString::fromStdString(question.substr(0, question.find(").") + 2) + " Recover them?"));
    QCOMPARE(FileBytes("digtemp.$$$"), journal.left(recovered * 25));
    QVERIFY(!QFile::exists("digtemp.$$$.2"));

    doc->Prompts.SaveAnswers = {folder_->filePath("map.bdy").toStdString()};
    SaveAs1Click(doc->Ctx);
    const QByteArray saved = FileBytes("map.bdy");
    QVERIFY(!saved.contains("Nan") && !saved.contains("\r\n0.0000,0.0000\r\n"));
    if (sound < 0 && damage != "re-calibrated, old map")
        QCOMPARE(saved, referenceSaved);
    else
        QCOMPARE(saved.count("\r\n"), referenceSaved.count("\r\n") - (records - recovered));
}

void TestStartupRecovery::unwritableJournalKeepsItsPoints_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("message"); // <folder> and <map> stand for paths

    const QString refused = "The point journal <folder>/digtemp.$$$ may not be written (File access denied). ";
    const QString kept = "; they are kept in it as they are. Make it writable, then start the program again to "
                         "recover them.";
    QTest::newRow("points not saved") << "unsaved"
        << refused + "It holds the last session's 4 points that were not saved (<map>)" + kept;
    QTest::newRow("some saved") << "saved, then more"
        << refused + "It holds the last session's 6 points, 2 of them not saved (<map>)" + kept;
    QTest::newRow("no recovery record") << "record missing"
        << refused + "It holds the last session's 4 points that were not saved" + kept;
    QTest::newRow("all saved") << "saved" << "File access denied.";
    QTest::newRow("no points") << "empty" << "File access denied.";
}

// A journal start-up may not write, yet holding points of the last session: the user learns
// that they are there and kept, and nothing of the session is emptied, copied or changed. The
// journal's permissions count only for an ordinary user, so the start runs as one.
void TestStartupRecovery::unwritableJournalKeepsItsPoints()
{
    QFETCH(QString, session);
    QFETCH(QString, message);

    std::vector<Step> steps = EarlierSession();
    if (session.startsWith("saved"))
        steps.push_back({Kind::Save});
    if (session == "saved, then more")
        steps.insert(steps.end(), {{Kind::Press, 310, 260}, {Kind::Press, 320, 200}});
    if (session == "empty")
        steps.resize(3);
    RunEarlier(steps).reset();
    if (session == "record missing")
        QVERIFY(QFile::remove("digtemp.rec"));
    QVERIFY(QFile::setPermissions("digtemp.$$$", QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QStringList files = WorkFiles();
    std::map<QString, QByteArray> before;
    for (const QString &name : files)
        before[name] = FileBytes(name);

    const std::string outcome = ChildProcess::Run(QFile::encodeName(folder_->path()).toStdString(),
                                                  ChildProcess::User::Ordinary, [] {
        Document doc;
        RunGuarded(doc.Prompts, [&] { StartDocument(doc.Ctx); });
        std::string seen;
        for (const std::string &line : doc.Prompts.Log)
            seen += line + "\n";
        return seen + (doc.State.JournalFile.IsOpen() ? "journal open" : "journal closed");
    });
    QCOMPARE(QString::fromStdString(outcome),
             "QORN Digitizer: " + QString(message).replace("<folder>", folder_->path())
                 .replace("<map>", folder_->filePath("map.bmp")) + "\njournal closed");
    QCOMPARE(WorkFiles(), files);
    for (const QString &name : files)
        QCOMPARE(FileBytes(name), before[name]);
}

void TestStartupRecovery::anotherPictureUnderTheName_data()
{
    QTest::addColumn<QString>("picture");     // what stands under the map's name at start-up
    QTest::addColumn<QStringList>("answers"); // to the questions after Recover them?, and the Open dialog
    QTest::addColumn<QStringList>("log");     // after Recover them?; <map>, <moved>, <other> stand for paths
    QTest::addColumn<QString>("recoveredFrom");

    const QString other = "Confirm: <map> is not the picture the session's points were digitized on: ";
    const QString kept = "Information: The points of the last session are kept in digtemp.$$$.1.";
    QTest::newRow("smaller, not chosen") << "smaller" << QStringList{"No"}
        << QStringList{other + "it is 300 x 200 pixels, and theirs was 400 x 300. Choose their picture?", kept} << "";
    QTest::newRow("larger, not chosen") << "larger" << QStringList{"No"}
        << QStringList{other + "it is 640 x 480 pixels, and theirs was 400 x 300. Choose their picture?", kept} << "";
    const QString sameSize = other + "it has their picture's size, 400 x 300 pixels, but other pixels. Choose their picture?";
    QTest::newRow("same size, not chosen") << "same size" << QStringList{"No"} << QStringList{sameSize, kept} << "";
    QTest::newRow("same size, dialog cancelled") << "same size" << QStringList{"Yes", "cancel"}
        << QStringList{sameSize, "Open dialog", kept} << "";
    QTest::newRow("same size, the moved map chosen") << "same size" << QStringList{"Yes", "<moved>"}
        << QStringList{sameSize, "Open dialog"} << "<moved>";
    QTest::newRow("another wrong one chosen, then the right one") << "same size"
        << QStringList{"Yes", "<other>", "Yes", "<moved>"}
        << QStringList{sameSize, "Open dialog",
                       "Confirm: <other> is not the picture the session's points were digitized on: it is 300 x 200 "
                       "pixels, and theirs was 400 x 300. Choose their picture?", "Open dialog"} << "<moved>";
    QTest::newRow("the same picture written again") << "copied back" << QStringList{} << QStringList{} << "<map>";
}

// The map was replaced after the crash by another picture, of another size or the same: it is
// never shown with the session's points. The user may choose the session's picture, which is
// checked in turn; otherwise the points are kept aside. The very picture written again is
// recovered onto without a word.
void TestStartupRecovery::anotherPictureUnderTheName()
{
    QFETCH(QString, picture);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, log);
    QFETCH(QString, recoveredFrom);

    RunEarlier(EarlierSession()).reset();
    const QByteArray journal = FileBytes("digtemp.$$$");
    QVERIFY(QDir().mkdir("moved"));
    QVERIFY(QFile::rename("map.bmp", "moved/map.bmp"));
    const auto write = [](const QString &path, int width, int height, QRgb colour) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image.save(path, "BMP");
    };
    if (picture == "smaller")
        QVERIFY(write("map.bmp", 300, 200, qRgb(200, 200, 200)));
    else if (picture == "larger")
        QVERIFY(write("map.bmp", 640, 480, qRgb(200, 200, 200)));
    else if (picture == "same size")
        QVERIFY(write("map.bmp", MapWidth, MapHeight, qRgb(200, 200, 200)));
    else
        QVERIFY(WriteMap("map.bmp"));
    QVERIFY(write("other.bmp", 300, 200, qRgb(10, 20, 30)));

    const auto path = [this](QString text) {
        return text.replace("<map>", folder_->filePath("map.bmp"))
            .replace("<moved>", folder_->filePath("moved/map.bmp"))
            .replace("<other>", folder_->filePath("other.bmp"));
    };
    std::deque<ModalResult> messageAnswers{ModalResult::Yes};
    std::deque<std::optional<std::string>> chosen;
    for (const QString &answer : answers) {
        if (answer == "Yes" || answer == "No")
            messageAnswers.push_back(answer == "Yes" ? ModalResult::Yes : ModalResult::No);
        else if (answer == "cancel")
            chosen.push_back(std::nullopt);
        else
            chosen.push_back(path(answer).toStdString());
    }
    auto doc = StartAgain(messageAnswers, chosen);
    QStringList asked;
    for (const std::string &line : doc->Prompts.Log)
        asked << QString::fromStdString(line);
    QStringList expected{path(Question)};
    for (const QString &line : log)
        expected << path(line);
    QCOMPARE(asked, expected);
    QVERIFY(doc->Prompts.ErrorBoxes.empty());

    if (recoveredFrom.isEmpty()) {
        QVERIFY(doc->Picture.IsEmpty()); // the other picture is never shown
        QVERIFY(!doc->State.Calibrated && !doc->State.Digitizing);
        QCOMPARE(FileBytes("digtemp.$$$"), QByteArray());
        QCOMPARE(FileBytes("digtemp.$$$.1"), journal);
        return;
    }
    QVERIFY(doc->State.Digitizing && !doc->State.Saved);
    QCOMPARE(FileBytes("digtemp.$$$"), journal);
    QCOMPARE(doc->Picture.Width(), MapWidth);
    QCOMPARE(QString::fromStdString(doc->Ctx.OpenDialogFileName), path(recoveredFrom));
    // The record now names the picture recovered onto, so a later crash finds it there.
    const std::optional<RecoveryRecord> record = ReadRecoveryRecord(doc->State.WorkDir);
    QVERIFY(record);
    QCOMPARE(QString::fromStdString(record->BitmapPath), path(recoveredFrom));
    QCOMPARE(record->Picture, std::optional<PictureIdentity>(IdentityOf(doc->Picture.Scan())));
}

// A record of the first version does not know its picture: the question says so, a Yes recovers
// onto the map under its name as before, and the record is written again knowing the picture.
void TestStartupRecovery::recordOfAnEarlierVersion()
{
    RunEarlier(EarlierSession()).reset();
    QByteArray record = FileBytes("digtemp.rec");
    record = record.left(record.indexOf("Checksum="));
    record.replace("recovery record 5\n", "recovery record 1\n");
    for (const char *laterLine : {"Picture=", "View=", "CoordinateSystem=", "Source=", "Figures=", "SavedEdits="})
        record.remove(record.indexOf(laterLine), record.indexOf("\n", record.indexOf(laterLine)) + 1 - record.indexOf(laterLine));
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : record) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    record += "Checksum=" + QByteArray::number(crc ^ 0xFFFFFFFFu, 16).rightJustified(8, '0') + "\n";
    {
        QFile file("digtemp.rec");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(record), record.size());
    }
    const std::optional<RecoveryRecord> earlier = ReadRecoveryRecord(folder_->path().toStdString() + "/");
    QVERIFY(earlier);
    QVERIFY(!earlier->Picture);

    auto doc = StartAgain({ModalResult::Yes});
    QCOMPARE(doc->Prompts.Log, std::vector<std::string>{
        "Confirm: The last session ended with 4 points that were not saved (" + bitmap_ + "). Its recovery record, "
        "from an earlier version of the program, cannot tell whether the map has changed since. Recover them?"});
    QVERIFY(doc->State.Digitizing);
    QVERIFY(FileBytes("digtemp.rec").startsWith("QORN Digitizer recovery record 5\n"));
    QCOMPARE(ReadRecoveryRecord(doc->State.WorkDir)->Picture, std::optional<PictureIdentity>(IdentityOf(doc->Picture.Scan())));
}

QTEST_MAIN(TestStartupRecovery)
#include "tst_startuprecovery.moc"
