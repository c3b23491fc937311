// Random sessions of clicks, Close Polygon, Undo, Redo, snapped presses and the edits of Edit
// Points run through the real commands (EditingScript.h), against a model of what Undo and Redo
// must do: after every step the edit log on disk rebuilds the very document (and a fresh Replay
// the same undo history), each Undo takes back the latest step or, for the points of a traced
// run and the documented Undo's own removals, the journal's last record, and each Redo brings
// back what the latest Undo took. Sessions of clicks alone keep the document the journal's
// records exactly, and Save writes the boundary file the journal alone writes.

#include "document/EditLog.h"
#include "document/EditLogReplay.h"
#include "export/BoundarySave.h"
#include "support/FileBytes.h"
#include "support/TestPrinters.h"

#include "EditingScript.h"
#include "document/DocumentTesting.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace EditingScript;

// QVERIFY2 with a message built only when the check fails: the messages here write whole
// documents, and the checks run after every step.
#define CHECK(condition, message)                                                                                      \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            QFAIL(message);                                                                                            \
    } while (false)

namespace {

std::string FixedDay()
{
    return "15/12/2026";
}

// A folder of the test's own, current while it lives, with the sheet in it.
struct Folder {
    QTemporaryDir Dir;
    QString Previous = QDir::currentPath();
    bool Ready = Dir.isValid() && QDir::setCurrent(Dir.path()) && WriteMap(Dir.filePath("map.bmp"));
    ~Folder() { QDir::setCurrent(Previous); }
    std::string Map() const { return Dir.filePath("map.bmp").toStdString(); }
};

bool SameRecords(const std::vector<JournalRecord> &a, const std::vector<JournalRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Serialise() != b[i].Serialise())
            return false;
    return true;
}

// The journal's last record is the one the document ends with (bit for bit; the flag of a
// journal's first record aside, which a damaged journal's recovery may leave unset).
bool JournalEndsWithDocument(const std::vector<JournalRecord> &journal, const SegmentDocument &document)
{
    const std::vector<JournalRecord> records = document.ToJournalRecords();
    if (journal.empty() || records.empty())
        return false;
    const auto a = journal.back().Serialise();
    const auto b = records.back().Serialise();
    return std::memcmp(a.data() + 1, b.data() + 1, a.size() - 1) == 0 && (journal.size() == 1 || a[0] == b[0]);
}

QString RecordsText(const std::vector<JournalRecord> &records)
{
    QStringList words;
    for (const JournalRecord &r : records)
        words << QString("%1:%2,%3").arg(r.StartFlag).arg(r.PixelX).arg(r.PixelY);
    return words.join(' ');
}

// What a step of the history is, as far as Undo is concerned.
enum class Tag {
    Click, // one press or Close Polygon: Undo takes it back, Redo brings it again
    Trace, // a press that added several points: Undo removes its last point, as a step of its own
    Removal, // such a removal: the next Undo removes the next point
    Edit, // anything else: Undo takes it back whole
};

// The undo and redo the user expects, as documents.
struct Model {
    struct Done {
        SegmentDocument Before;
        Tag What = Tag::Edit;
    };
    struct Undone {
        SegmentDocument After;
        Tag What = Tag::Edit;
    };
    std::vector<Done> Past;
    std::vector<Undone> Future;
};

// Whether `after` is `before` with points added to its last segment or in a new one after it,
// and nothing else changed but the last segment's closing: what a press can do.
bool OnlyAppended(const SegmentDocument &before, const SegmentDocument &after)
{
    const std::size_t count = before.SegmentCount();
    if (count == 0)
        return after.SegmentCount() == 1;
    if (after.SegmentCount() != count && after.SegmentCount() != count + 1)
        return false;
    const std::size_t untouched = after.SegmentCount() == count + 1 ? count : count - 1;
    for (std::size_t s = 0; s < untouched; ++s)
        if (!(before.Segment(s) == after.Segment(s)))
            return false;
    if (untouched == count)
        return true;
    const std::vector<Vertex> &was = before.Segment(count - 1).Vertices;
    const std::vector<Vertex> &now = after.Segment(count - 1).Vertices;
    return now.size() >= was.size() && std::equal(was.begin(), was.end(), now.begin());
}

Tag TagOf(Kind kind, const SegmentDocument &before, const SegmentDocument &after)
{
    switch (kind) {
    case Kind::Press:
    case Kind::Close: return Tag::Click;
    case Kind::SnappedPress:
        // A vertex put into a segment's line as well is an edit; a trace along adds several.
        if (!OnlyAppended(before, after))
            return Tag::Edit;
        return after.PointCount() >= before.PointCount() + 2 ? Tag::Trace : Tag::Click;
    default: return Tag::Edit;
    }
}

// The log's entries as they are on disk.
std::vector<EditEntry> LogOnDisk(const std::string &workDir, QString &trouble)
{
    QFile file(QString::fromStdString(workDir + EditLog::FileName));
    if (!file.open(QIODevice::ReadOnly)) {
        trouble = "no edit log";
        return {};
    }
    const QByteArray bytes = file.readAll();
    const EditLogContents contents = ParseEditLog(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (contents.DamagedBytes != 0)
        trouble = QString("%1 damaged bytes at the log's end").arg(contents.DamagedBytes);
    return contents.Entries;
}

// The checks of the edit log after a step: the log rebuilds the document, and a fresh Replay of
// a copy of it the same history.
void CheckLog(const Document &doc, const QString &replayDir, const QString &where)
{
    QString trouble;
    const std::vector<EditEntry> entries = LogOnDisk(doc.State.WorkDir, trouble);
    CHECK(trouble.isEmpty(), qPrintable(where + ": " + trouble));
    const SegmentDocument &live = doc.State.Document.Document();
    CHECK(DocumentOfLog(entries, entries.size()) == live,
          qPrintable(where + ": the log rebuilds "
                     + DocumentTesting::DocumentText(DocumentOfLog(entries, entries.size())) + ", the window holds "
                     + DocumentTesting::DocumentText(live)));

    const QByteArray log = FileBytes::Get(QString::fromStdString(doc.State.WorkDir + EditLog::FileName));
    QVERIFY(FileBytes::Put(replayDir + "/" + EditLog::FileName, log));
    DurableDocument replayed;
    replayed.Replay(replayDir.toStdString() + "/");
    CHECK(replayed.Document() == live, qPrintable(where + ": Replay differs"));
    CHECK(replayed.LogCount() == std::int64_t(entries.size()), qPrintable(where + ": Replay cut the log"));
    const EditHistory &history = doc.State.Document.History();
    CHECK(replayed.History().UndoCount() == history.UndoCount()
              && replayed.History().RedoCount() == history.RedoCount(),
          qPrintable(where
                     + QString(": Replay can undo %1 and redo %2, the window %3 and %4")
                           .arg(replayed.History().UndoCount())
                           .arg(replayed.History().RedoCount())
                           .arg(history.UndoCount())
                           .arg(history.RedoCount())));
    CHECK(replayed.History().NextUndoStep() == history.NextUndoStep(), qPrintable(where + ": another step to undo"));
}

// Runs `step` and checks the document against the model; `clickOnly` while only clicks, Close
// Polygon and their Undo have been run.
void RunAndCheck(Document &doc, Model &model, const Step &step, bool &clickOnly, const QString &replayDir,
                 const QString &where)
{
    const SegmentDocument before = doc.State.Document.Document();
    const std::vector<JournalRecord> journalBefore = JournalRecords(doc.State);
    const std::size_t undoDepth = doc.State.Document.History().UndoCount();
    const std::vector<Edit> topStep = doc.State.Document.History().NextUndoStep();
    std::optional<SegmentDocument> midway; // after the first of two actions
    std::size_t midwayDepth = 0;
    Run(doc, step, [&] {
        midway = doc.State.Document.Document();
        midwayDepth = doc.State.Document.History().UndoCount();
    });
    CHECK(doc.Prompts.ErrorBoxes.empty() && doc.Prompts.Log.empty(),
          qPrintable(where + ": asked "
                     + QString::fromStdString(doc.Prompts.Log.empty() ? "" : doc.Prompts.Log.front())));
    const SegmentDocument &after = doc.State.Document.Document();
    const std::vector<JournalRecord> journal = JournalRecords(doc.State);
    const auto expect = [&](const SegmentDocument &expected, const QString &what) {
        CHECK(after == expected,
              qPrintable(where + ": " + what + " should leave " + DocumentTesting::DocumentText(expected) + ", not "
                         + DocumentTesting::DocumentText(after) + " (from " + DocumentTesting::DocumentText(before)
                         + ")"));
    };

    switch (step.What) {
    case Kind::Undo: {
        if (model.Past.empty()) {
            expect(before, "Undo with nothing to take back");
            break;
        }
        const Model::Done top = model.Past.back();
        const bool journalToo = top.What != Tag::Edit && doc.State.Digitizing
                                && JournalEndsWithDocument(journalBefore, before);
        if (journalToo) {
            // The documented Undo: the journal's last record goes, and the document's last point.
            CHECK(SameRecords(journal, std::vector<JournalRecord>(journalBefore.begin(), journalBefore.end() - 1)),
                  qPrintable(where + ": the journal " + RecordsText(journalBefore) + " became " + RecordsText(journal)
                             + ", the document " + DocumentTesting::DocumentText(before) + " became "
                             + DocumentTesting::DocumentText(after)));
            const std::vector<JournalRecord> records = before.ToJournalRecords();
            CHECK(SameRecords(after.ToJournalRecords(), std::vector<JournalRecord>(records.begin(), records.end() - 1)),
                  qPrintable(where + ": the document " + RecordsText(records) + " became "
                             + RecordsText(after.ToJournalRecords())));
        } else {
            CHECK(SameRecords(journal, journalBefore),
                  qPrintable(QString("(the step to undo: %1 edits, the first %2) ")
                                 .arg(topStep.size())
                                 .arg(topStep.empty() ? QString() : DocumentTesting::EditText(topStep[0]))
                             + where + ": Undo of a step the journal does not end with changed it from "
                             + RecordsText(journalBefore) + " into " + RecordsText(journal) + ", the document "
                             + DocumentTesting::DocumentText(before) + " into "
                             + DocumentTesting::DocumentText(after)));
        }
        if (QTest::currentTestFailed())
            return;
        if (journalToo && top.What != Tag::Click) {
            // One point of a traced run, or one more after such a removal: a step of its own.
            model.Past.push_back({before, Tag::Removal});
            model.Future.clear();
        } else {
            expect(top.Before, "Undo of " + QString(top.What == Tag::Edit ? "an edit" : "a click"));
            model.Past.pop_back();
            model.Future.push_back({before, top.What});
        }
        break;
    }
    case Kind::Redo:
        if (model.Future.empty()) {
            expect(before, "Redo with nothing undone");
        } else {
            expect(model.Future.back().After, "Redo");
            model.Past.push_back({before, model.Future.back().What});
            model.Future.pop_back();
        }
        break;
    default: {
        // Each action of the user that changes the document is one step of the history.
        const auto follow
            = [&](const SegmentDocument &from, const SegmentDocument &to, std::size_t depthFrom, std::size_t depthTo) {
                  const bool changed = !(to == from);
                  CHECK(changed == (depthTo == depthFrom + 1) && (changed || depthTo == depthFrom),
                        qPrintable(where + (changed ? ": a change but no step" : ": a step but no change")));
                  if (changed) {
                      model.Past.push_back({from, TagOf(step.What, from, to)});
                      model.Future.clear();
                  }
              };
        const std::size_t depth = doc.State.Document.History().UndoCount();
        if (midway) {
            follow(before, *midway, undoDepth, midwayDepth);
            follow(*midway, after, midwayDepth, depth);
        } else {
            follow(before, after, undoDepth, depth);
        }
        break;
    }
    }
    if (QTest::currentTestFailed())
        return;

    CHECK(model.Past.size() == doc.State.Document.History().UndoCount(),
          qPrintable(where
                     + QString(": %1 steps to undo, not %2")
                           .arg(doc.State.Document.History().UndoCount())
                           .arg(model.Past.size())));

    clickOnly = clickOnly
                && (step.What == Kind::NewSegment || step.What == Kind::Press || step.What == Kind::Close
                    || step.What == Kind::Undo);
    if (clickOnly)
        CHECK(SameRecords(after.ToJournalRecords(), journal),
              qPrintable(where + ": the journal " + RecordsText(journal) + " but the document writes "
                         + RecordsText(after.ToJournalRecords())));
    CheckLog(doc, replayDir, where);
}

} // namespace

class TestEditingModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { BoundaryDate = FixedDay; }
    void randomSessions();
    void everyStepUndoneAndRedone();
    void snappedPressesKeepOffTheSegmentUnderWay_data();
    void snappedPressesKeepOffTheSegmentUnderWay();
    void clickSessionsSaveTheJournal();
};

void TestEditingModel::randomSessions()
{
    int steps = 0, edits = 0, undos = 0, redos = 0;
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
        Folder folder;
        QVERIFY(folder.Ready);
        QTemporaryDir replayDir;
        Document doc;
        Begin(doc, folder.Map());
        QVERIFY(doc.State.Calibrated);
        doc.Prompts.Log.clear();
        Model model;
        bool clickOnly = true;
        QStringList script;
        for (const Step &step : Steps(seed, 120)) {
            script << StepText(step);
            const std::size_t pastBefore = model.Past.size();
            const std::size_t futureBefore = model.Future.size();
            RunAndCheck(
                doc, model, step, clickOnly, replayDir.path(),
                QString("seed %1, %2").arg(seed).arg(script.mid(std::max<qsizetype>(0, script.size() - 12)).join(' ')));
            if (QTest::currentTestFailed())
                return;
            ++steps;
            edits += step.What >= Kind::Move && model.Past.size() > pastBefore;
            undos += step.What == Kind::Undo;
            redos += step.What == Kind::Redo && model.Future.size() < futureBefore;
        }
    }
    qInfo("%d steps, %d edits, %d undos, %d redos", steps, edits, undos, redos);
    QVERIFY(edits > 120);
}

// To any depth: after a session, Undo all the way back and Redo all the way forward, each step
// checked as it goes.
void TestEditingModel::everyStepUndoneAndRedone()
{
    for (std::uint32_t seed = 101; seed <= 106; ++seed) {
        Folder folder;
        QVERIFY(folder.Ready);
        QTemporaryDir replayDir;
        Document doc;
        Begin(doc, folder.Map());
        doc.Prompts.Log.clear();
        Model model;
        bool clickOnly = true;
        for (const Step &step : Steps(seed, 80)) {
            RunAndCheck(doc, model, step, clickOnly, replayDir.path(),
                        QString("seed %1, %2").arg(seed).arg(StepText(step)));
            if (QTest::currentTestFailed())
                return;
        }
        int back = 0;
        while (doc.State.Document.CanUndo() && back < 500) {
            RunAndCheck(doc, model, Step{Kind::Undo}, clickOnly, replayDir.path(),
                        QString("seed %1, Undo %2").arg(seed).arg(++back));
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(!doc.State.Document.CanUndo());
        int forward = 0;
        while (doc.State.Document.CanRedo()) {
            RunAndCheck(doc, model, Step{Kind::Redo}, clickOnly, replayDir.path(),
                        QString("seed %1, Redo %2").arg(seed).arg(++forward));
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(model.Future.empty());
        QVERIFY(forward > 0);
    }
}

void TestEditingModel::snappedPressesKeepOffTheSegmentUnderWay_data()
{
    QTest::addColumn<QString>("drawn"); // the segment under way, by pixels
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two points, by the middle of the line just drawn")
        << "100,100 200,100" << QPoint(150, 102) << "100,100 200,100 150,102";
    QTest::newRow("two points, by the last") << "100,100 200,100" << QPoint(201, 101) << "100,100 200,100 201,101";
    QTest::newRow("three points, by the one before the last")
        << "100,100 200,100 200,200" << QPoint(201, 99) << "100,100 200,100 200,200 201,99";
    QTest::newRow("three points, by the first, which closes the ring exactly")
        << "100,100 200,100 200,200" << QPoint(102, 101) << "100,100 200,100 200,200 100,100";
}

// A snapped press never takes the segment under way's own last line or last points, which
// would put a vertex into it twice and draw a spike back.
void TestEditingModel::snappedPressesKeepOffTheSegmentUnderWay()
{
    QFETCH(QString, drawn);
    QFETCH(QPoint, press);
    QFETCH(QString, expected);
    Folder folder;
    QVERIFY(folder.Ready);
    Document doc;
    Begin(doc, folder.Map());
    Points1Click(doc.Ctx);
    for (const QString &point : drawn.split(' ')) {
        const QStringList xy = point.split(',');
        DigitizingPress(doc.Ctx, xy[0].toInt(), xy[1].toInt());
    }
    const Vertex first = doc.State.Document.Document().Segment(0).Vertices.front();
    SnappedDigitizingPress(doc.Ctx, press.x(), press.y(), Tolerance);
    const SegmentDocument &document = doc.State.Document.Document();
    QCOMPARE(document.SegmentCount(), std::size_t(1));
    QStringList pixels;
    for (const Vertex &v : document.Segment(0).Vertices)
        pixels << QString("%1,%2").arg(v.PixelX).arg(v.PixelY);
    QCOMPARE(pixels.join(' '), expected);
    if (expected.endsWith(" 100,100"))
        QVERIFY(document.Segment(0).Vertices.back() == first);
}

// Clicks, Close Polygon and Undo alone, as the documented program has them: the document is
// the journal's records after every step, and Save writes what writing the journal writes.
void TestEditingModel::clickSessionsSaveTheJournal()
{
    for (std::uint32_t seed = 201; seed <= 210; ++seed) {
        Folder folder;
        QVERIFY(folder.Ready);
        QTemporaryDir replayDir;
        Document doc;
        Begin(doc, folder.Map());
        doc.Prompts.Log.clear();
        Model model;
        bool clickOnly = true;
        std::vector<Step> steps;
        for (const Step &step : Steps(seed, 200, false))
            if (step.What == Kind::NewSegment || step.What == Kind::Press || step.What == Kind::Close
                || step.What == Kind::Undo)
                steps.push_back(step);
        for (const Step &step : steps) {
            RunAndCheck(doc, model, step, clickOnly, replayDir.path(),
                        QString("seed %1, %2").arg(seed).arg(StepText(step)));
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(clickOnly);
        if (JournalRecords(doc.State).empty())
            continue;

        doc.Prompts.SaveAnswers = {folder.Dir.filePath("document.bdy").toStdString()};
        SaveAs1Click(doc.Ctx);
        // Save as it was before there was a document: the journal's records as they are.
        doc.State.Document.Close();
        doc.Prompts.SaveAnswers = {folder.Dir.filePath("journal.bdy").toStdString()};
        SaveAs1Click(doc.Ctx);
        QVERIFY(doc.Prompts.ErrorBoxes.empty());
        const QByteArray fromDocument = FileBytes::Get(folder.Dir.filePath("document.bdy"));
        QVERIFY(fromDocument.count("\r\n") > 6);
        QCOMPARE(fromDocument, FileBytes::Get(folder.Dir.filePath("journal.bdy")));
    }
}

QTEST_GUILESS_MAIN(TestEditingModel)
#include "tst_editingmodel.moc"
