// File > Recover Kept Session: the sessions kept aside are listed newest first with when each
// ended, its map and its points; the one chosen comes back exactly as start-up recovery brings
// back the last session, after the offer to save that Open makes; a kept session that cannot
// come back leaves the kept copy as it was and says why.

#include "app/ShellCommands.h"
#include "errors/Errors.h"
#include "support/ShownPixels.h"
#include "support/TestPrinters.h"

#include "SessionScript.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace SessionScript;

namespace {

// Two segments, the second begun, an Undo between: something of everything recovery redraws.
std::vector<Step> Session(int shift)
{
    return {{Kind::Open},
            {Kind::Calibrate},
            {Kind::NewSegment},
            {Kind::Press, 100 + shift, 100},
            {Kind::Press, 200, 120 + shift},
            {Kind::Press, 150, 200},
            {Kind::Close},
            {Kind::Press, 300, 250},
            {Kind::Undo},
            {Kind::Press, 320, 40 + shift}};
}

QStringList Lines(const std::vector<std::string> &log)
{
    QStringList lines;
    for (const std::string &line : log)
        lines << QString::fromStdString(line);
    return lines;
}

QStringList Row(const KeptSessionRow &row)
{
    return {QString::fromStdString(row.Name), QString::fromStdString(row.Ended), QString::fromStdString(row.Map),
            QString::fromStdString(row.Points)};
}

} // namespace

class TestKeptSessionRecovery : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nothingKept();
    void listedNewestFirst();
    void comesBackAsStartupBringsItBack();
    void cannotComeBack_data();
    void cannotComeBack();

private:
    // Runs `steps` in the work folder and ends them as a crash does; `answer` is what the next
    // start answers, No keeping them aside as the next generation.
    void Crash(const std::vector<Step> &steps);
    std::unique_ptr<Document> Start(std::deque<ModalResult> answers);

    std::unique_ptr<WorkFolder> folder_;
    std::string bitmap_;
    std::string boundary_;
};

void TestKeptSessionRecovery::init()
{
    BoundaryDate = FixedDay;
    folder_ = std::make_unique<WorkFolder>();
    QVERIFY(folder_->Ready());
    bitmap_ = folder_->filePath("map.bmp").toStdString();
    boundary_ = folder_->filePath("map.bdy").toStdString();
}

void TestKeptSessionRecovery::cleanup()
{
    folder_.reset();
}

void TestKeptSessionRecovery::Crash(const std::vector<Step> &steps)
{
    Document doc;
    StartDocument(doc.Ctx);
    for (const Step &step : steps)
        Run(doc, step, bitmap_, boundary_);
}

std::unique_ptr<Document> TestKeptSessionRecovery::Start(std::deque<ModalResult> answers)
{
    auto doc = std::make_unique<Document>();
    doc->Prompts.MessageAnswers = std::move(answers);
    RunGuarded(doc->Prompts, [&] { StartDocument(doc->Ctx); });
    return doc;
}

void TestKeptSessionRecovery::nothingKept()
{
    auto doc = Start({});
    QVERIFY(RunGuarded(doc->Prompts, [&] { RecoverKeptSession1Click(doc->Ctx); }));
    QCOMPARE(Lines(doc->Prompts.Log), QStringList{"Information: No session is kept in " + folder_->path() + "."});
}

// Three sessions set aside, one of them without its recovery record, and a current one with
// points not saved: Save is offered first, then the kept sessions are listed, newest first.
void TestKeptSessionRecovery::listedNewestFirst()
{
    Crash(Session(0));
    Start({ModalResult::No}).reset();
    Crash(Session(5));
    QVERIFY(QFile::remove("digtemp.rec"));
    Start({}).reset();
    std::vector<Step> saved = Session(9);
    saved.insert(saved.end() - 1, Step{Kind::Save});
    Crash(saved);
    {
        QFile journal("digtemp.$$$");
        QVERIFY(journal.open(QIODevice::Append));
        QCOMPARE(journal.write(QByteArray(25, '\0')), qint64(25)); // a crash's record of zeros
    }
    Start({ModalResult::No}).reset();
    const QDateTime ended(QDate(2026, 12, 14), QTime(9, 30));
    {
        QFile kept("digtemp.$$$.1");
        QVERIFY(kept.open(QIODevice::ReadWrite));
        QVERIFY(kept.setFileTime(ended, QFileDevice::FileModificationTime));
    }

    auto doc = Start({});
    Run(*doc, {Kind::Open}, bitmap_, boundary_);
    Run(*doc, {Kind::Calibrate}, bitmap_, boundary_);
    Run(*doc, {Kind::NewSegment}, bitmap_, boundary_);
    Run(*doc, {Kind::Press, 10, 10}, bitmap_, boundary_);
    const QByteArray current = FileBytes("digtemp.$$$");
    doc->Prompts.Log.clear();
    doc->Prompts.MessageAnswers = {ModalResult::No};
    doc->Prompts.KeptSessionAnswers = {std::nullopt};
    QVERIFY(RunGuarded(doc->Prompts, [&] { RecoverKeptSession1Click(doc->Ctx); }));

    QCOMPARE(Lines(doc->Prompts.Log), (QStringList{"Confirm: Save digitized data?", "Kept sessions"}));
    QCOMPARE(doc->Prompts.KeptSessionsShown.size(), std::size_t(1));
    const std::vector<KeptSessionRow> &rows = doc->Prompts.KeptSessionsShown.front();
    QCOMPARE(rows.size(), std::size_t(3));
    const auto endedText = [](const QString &file) {
        return QFileInfo(file).lastModified().toString("yyyy-MM-dd HH:mm");
    };
    const QString map = QString::fromStdString(bitmap_);
    QCOMPARE(Row(rows[0]), (QStringList{"digtemp.$$$.3", endedText("digtemp.$$$.3"), map,
                                        "5 points, 1 of them not saved, and 1 damaged record that cannot be recovered"}));
    QCOMPARE(Row(rows[1]), (QStringList{"digtemp.$$$.2", endedText("digtemp.$$$.2"),
                                        "unknown: its recovery record is missing or damaged",
                                        "5 points that were not saved"}));
    QCOMPARE(Row(rows[2]), (QStringList{"digtemp.$$$.1", "2026-12-14 09:30", map, "5 points that were not saved"}));
    // Cancelled: the document goes on as it was.
    QCOMPARE(FileBytes("digtemp.$$$"), current);
    QVERIFY(doc->State.Digitizing);
}

// A session kept aside, then recovered from the menu in the middle of another: everything as
// start-up recovery brings the same session back in a folder of its own, the kept copy itself
// untouched. A later crash finds the session recovered as the last one.
void TestKeptSessionRecovery::comesBackAsStartupBringsItBack()
{
    const std::vector<Step> steps = Session(3);
    QVERIFY(QDir().mkdir("at start-up"));
    QVERIFY(QDir::setCurrent("at start-up"));
    Crash(steps);
    auto atStartup = Start({ModalResult::Yes});
    QVERIFY(atStartup->State.Digitizing);
    const QByteArray removals = FileBytes("digtemp.und");
    QVERIFY(!removals.isEmpty());
    QVERIFY(QDir::setCurrent(folder_->path()));

    Crash(steps);
    Start({ModalResult::No}).reset();
    const QByteArray keptJournal = FileBytes("digtemp.$$$.1");
    const QByteArray keptRecord = FileBytes("digtemp.rec.1");
    auto doc = Start({});
    Run(*doc, {Kind::Open}, bitmap_, boundary_);
    doc->Prompts.Log.clear();
    doc->Prompts.KeptSessionAnswers = {std::size_t(0)};
    QVERIFY(RunGuarded(doc->Prompts, [&] { RecoverKeptSession1Click(doc->Ctx); }));
    QCOMPARE(Lines(doc->Prompts.Log), QStringList{"Kept sessions"});

    QCOMPARE(FileBytes("digtemp.$$$"), keptJournal);
    QCOMPARE(FileBytes("digtemp.und"), removals);
    QCOMPARE(FileBytes("digtemp.$$$.1"), keptJournal);
    QCOMPARE(FileBytes("digtemp.rec.1"), keptRecord);
    const DigitizerState &state = doc->State, &expected = atStartup->State;
    QCOMPARE(state.Calibrated, expected.Calibrated);
    QCOMPARE(state.Digitizing, expected.Digitizing);
    QCOMPARE(state.SegmentStart, expected.SegmentStart);
    QCOMPARE(state.Saved, expected.Saved);
    QCOMPARE(state.SegmentFirstPixel, expected.SegmentFirstPixel);
    QCOMPARE(state.XScale, expected.XScale);
    QCOMPARE(state.dYdX, expected.dYdX);
    QCOMPARE(state.BitmapHeaderLine, expected.BitmapHeaderLine);
    QCOMPARE(state.MapHeaderLine, expected.MapHeaderLine);
    QCOMPARE(doc->View.Enabled, atStartup->View.Enabled);
    QCOMPARE(doc->View.Panels, atStartup->View.Panels);
    QCOMPARE(ShownPixels(doc->Picture), ShownPixels(atStartup->Picture));
    QCOMPARE(doc->Ctx.OpenDialogFileName, bitmap_);

    doc.reset(); // killed again
    auto again = Start({ModalResult::Yes});
    QCOMPARE(Lines(again->Prompts.Log),
             QStringList{"Confirm: The last session ended with 5 points that were not saved (" + QString::fromStdString(bitmap_)
                         + "). Recover them?"});
    QCOMPARE(ShownPixels(again->Picture), ShownPixels(atStartup->Picture));
}

void TestKeptSessionRecovery::cannotComeBack_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QStringList>("log"); // <map> stands for the map's path
    QTest::addColumn<bool>("replaced");   // the document given up as Open gives it up

    QTest::newRow("record missing") << "record missing"
        << QStringList{"Error: The session kept in digtemp.$$$.1 cannot be recovered: its recovery record digtemp.rec.1 "
                       "is missing or damaged."} << false;
    QTest::newRow("map gone") << "map gone"
        << QStringList{"Error: <map> can no longer be opened (File not found). The session stays kept in digtemp.$$$.1."}
        << true;
    QTest::newRow("another picture") << "another picture"
        << QStringList{"Confirm: <map> is not the picture the session's points were digitized on: it is 200 x 100 "
                       "pixels, and theirs was 400 x 300. Choose their picture?",
                       "Information: The session stays kept in digtemp.$$$.1."} << true;
}

// The kept copy stays as it was. A kept session without its record is refused before anything
// changes; once the kept session is chosen, the document is given up as Open gives it up, and
// another picture under the map's name is never shown.
void TestKeptSessionRecovery::cannotComeBack()
{
    QFETCH(QString, why);
    QFETCH(QStringList, log);
    QFETCH(bool, replaced);

    Crash(Session(0));
    if (why == "record missing")
        QVERIFY(QFile::remove("digtemp.rec"));
    Start({ModalResult::No}).reset();
    const QStringList kept = QDir::current().entryList({"digtemp.*.1"}, QDir::Files);
    std::map<QString, QByteArray> keptBytes;
    for (const QString &name : kept)
        keptBytes[name] = FileBytes(name);
    if (why == "map gone")
        QVERIFY(QFile::remove("map.bmp"));
    if (why == "another picture") {
        QImage other(200, 100, QImage::Format_RGB32);
        other.fill(Qt::white);
        QVERIFY(other.save("map.bmp", "BMP"));
    }

    // The current document, on a picture of its own, saved.
    QImage current(50, 40, QImage::Format_RGB32);
    current.fill(Qt::gray);
    QVERIFY(current.save("current.bmp", "BMP"));
    const std::string currentPath = folder_->filePath("current.bmp").toStdString();
    auto doc = Start({});
    for (const Step &step : {Step{Kind::Open}, Step{Kind::Calibrate}, Step{Kind::NewSegment}, Step{Kind::Press, 20, 30},
                             Step{Kind::Save}})
        Run(*doc, step, currentPath, folder_->filePath("current.bdy").toStdString());
    const QByteArray journal = FileBytes("digtemp.$$$");
    QCOMPARE(journal.size(), 25);
    doc->Prompts.Log.clear();

    doc->Prompts.KeptSessionAnswers = {std::size_t(0)};
    doc->Prompts.MessageAnswers = {ModalResult::No};
    QVERIFY(RunGuarded(doc->Prompts, [&] { RecoverKeptSession1Click(doc->Ctx); }));
    QStringList expected{"Kept sessions"};
    for (const QString &line : log)
        expected << QString(line).replace("<map>", QString::fromStdString(bitmap_));
    QCOMPARE(Lines(doc->Prompts.Log), expected);
    QCOMPARE(doc->Picture.Width(), 50);
    QCOMPARE(doc->State.Digitizing, !replaced);
    QCOMPARE(doc->State.Calibrated, !replaced);
    QCOMPARE(FileBytes("digtemp.$$$"), replaced ? QByteArray() : journal);
    QCOMPARE(QDir::current().entryList({"digtemp.*.1"}, QDir::Files), kept);
    for (const QString &name : kept)
        QCOMPARE(FileBytes(name), keptBytes[name]);
}

QTEST_MAIN(TestKeptSessionRecovery)
#include "tst_keptsessionrecovery.moc"
