// Undo and redo to any depth: random presses, edits, compound edits, groups, undos, redos and
// documented Undos against a plain reference that keeps a copy of the whole document before
// every step; compound edits all or nothing; groups as one step; the documented Undo of the last
// point while digitizing.

#include "DocumentTesting.h"
#include "document/DigitizingEdits.h"
#include "document/DocumentEditError.h"
#include "document/EditHistory.h"
#include "document/SegmentDocument.h"

#include <QtTest>

using namespace DocumentTesting;

namespace {

// The honest way: the whole document copied before each step, put back on Undo.
struct Reference {
    // Before works as the undo stack and After as the redo stack; their sizes are compared with
    // UndoCount and RedoCount after every step, so each must grow or shrink exactly as
    // EditHistory's do.
    SegmentDocument Current;
    std::vector<SegmentDocument> Before; // the document before each step done
    std::vector<SegmentDocument> After;  // the document after each step undone

    // A new step clears After, so anything that could have been redone is gone, and the test
    // expects EditHistory to drop its redo steps the same way.
    void Do(const SegmentDocument &changed)
    {
        Before.push_back(Current);
        Current = changed;
        After.clear();
    }
    // Needs a non-empty Before; callers check that first, since back() on an empty vector is
    // undefined.
    void Undo()
    {
        After.push_back(Current);
        Current = Before.back();
        Before.pop_back();
    }
    // Needs a non-empty After; the Redo branch checks that before calling.
    void Redo()
    {
        Before.push_back(Current);
        Current = After.back();
        After.pop_back();
    }
};

// The document is taken by value, so the caller's copy stays untouched; the edits go in order,
// each onto the document the ones before it left.
SegmentDocument Applied(SegmentDocument document, const std::vector<Edit> &edits)
{
    for (const Edit &edit : edits)
        document.Apply(edit);
    return document;
}

// Edits that fit one after the other, each chosen for the document the ones before it leave.
std::vector<Edit> FittingRun(Randomness &random, const SegmentDocument &document, int count)
{
    // Each edit is applied to a scratch copy so the next one is chosen for the state it will meet;
    // with a count of 0 the run is empty.
    SegmentDocument scratch = document;
    std::vector<Edit> edits;
    for (int i = 0; i < count; ++i) {
        edits.push_back(random.AnyFittingEdit(scratch, 150));
        scratch.Apply(edits.back());
    }
    return edits;
}

// Names segment SegmentCount()+3, three past the last index (with 2 segments, segment 5), so
// applying it is expected to throw DocumentEditError.
Edit NotFitting(const SegmentDocument &document)
{
    return Delete(std::uint32_t(document.SegmentCount()) + 3, 0);
}

} // namespace

class EditHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void RandomStepsAgainstCopies();
    void CompoundEditIsAllOrNothing();
    void GroupIsOneStep();
    void UndoAndRedoInsideAGroupAreRefused();
    void DocumentedUndoOfTheLastPress();
    void DocumentedUndoAfterAnotherEdit();
    void DocumentedUndoOfClosePolygonAndOfATracedRun();
};

void EditHistoryTest::RandomStepsAgainstCopies()
{
    // Each seed makes its own document and a sequence of 400 random steps, so a failure can be
    // reproduced from the seed and step in its message.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        Randomness random(seed);
        SegmentDocument document = random.AnyDocument(4, 8);
        EditHistory history(document);
        Reference reference{document, {}, {}};
        QString trail;

        for (int step = 0; step < 400; ++step) {
            // A copy taken before the step: both the reference's new state and the final replay
            // check are built from it.
            const SegmentDocument previous = history.Document();
            std::vector<Edit> applied;
            const int roll = random.Below(100);
            // Of 100, the rolls split 25 single Do, 10 press or close, 8 compound, 7 group, 5
            // failing compound, 20 Undo, 15 Redo and 10 documented Undo.
            if (roll < 25) {
                const Edit edit = random.AnyFittingEdit(previous, 150);
                trail = "Do " + EditText(edit);
                applied = {history.Do(edit)};
                reference.Do(Applied(previous, applied));
                // Kept as compact bytes, the step comes back as the very edit done.
                QVERIFY2(history.NextUndoStep() == applied, qPrintable(trail));
            } else if (roll < 35) {
                const bool segmentStart = random.Chance(0.3);
                const std::vector<Edit> edits = random.Chance(0.8)
                    ? PressEdits(previous, segmentStart, random.AnyVertex(&previous))
                    : ClosePolygonEdits(previous, segmentStart);
                trail = "press or close";
                applied = history.Do(edits);
                // A press or close may yield no edits; then the reference stays put, so an empty
                // Do must add no undo step.
                if (!edits.empty())
                    reference.Do(Applied(previous, edits));
            } else if (roll < 43) {
                const std::vector<Edit> edits = FittingRun(random, previous, 1 + random.Below(4));
                trail = "compound";
                applied = history.Do(edits);
                reference.Do(Applied(previous, edits));
            } else if (roll < 50) {
                // A group, now and then with one nested in it and with an edit refused on the way.
                trail = "group";
                history.BeginGroup();
                const int count = random.Below(4);
                for (int i = 0; i < count; ++i) {
                    if (random.Chance(0.2))
                        history.BeginGroup();
                    if (random.Chance(0.15))
                        QVERIFY_THROWS_EXCEPTION(DocumentEditError, history.Do(NotFitting(history.Document())));
                    applied.push_back(history.Do(random.AnyFittingEdit(history.Document(), 150)));
                }
                // Ends every open level, nested ones included, so the whole group is at most one
                // step for the reference.
                while (history.InGroup())
                    history.EndGroup();
                if (!applied.empty())
                    reference.Do(Applied(previous, applied));
                // A group in which nothing was applied adds no step, so the counts must still
                // match.
                QCOMPARE(history.UndoCount(), reference.Before.size());
            } else if (roll < 55) {
                trail = "compound that does not fit";
                std::vector<Edit> edits = FittingRun(random, previous, random.Below(3));
                // The bad edit goes anywhere from the front to the back of 0 to 2 fitting edits;
                // the whole compound must throw and leave document and counts as they were, which
                // the checks after the step confirm with the reference untouched.
                edits.insert(edits.begin() + random.Below(int(edits.size()) + 1), NotFitting(previous));
                QVERIFY_THROWS_EXCEPTION(DocumentEditError, history.Do(edits));
            } else if (roll < 75) {
                trail = "Undo";
                // With nothing to undo the reference stays, and the final replay check then needs
                // applied to take previous to itself.
                applied = history.Undo();
                if (!reference.Before.empty())
                    reference.Undo();
            } else if (roll < 90) {
                trail = "Redo";
                applied = history.Redo();
                if (!reference.After.empty())
                    reference.Redo();
            } else {
                trail = "documented Undo";
                const std::size_t redoBefore = history.RedoCount();
                applied = UndoLastRecord(history);
                if (!applied.empty()) {
                    QCOMPARE(history.Document(), Applied(previous, LastRecordRemovalEdits(previous)));
                    // A redo step gained means the documented Undo undid the last press as an
                    // ordinary Undo; otherwise it is a new step of its own, and any redo steps are
                    // dropped.
                    if (history.RedoCount() == redoBefore + 1)
                        reference.Undo(); // the press undone, for Redo to bring back
                    else
                        reference.Do(Applied(previous, applied));
                }
            }

            const QString where = QString("seed %1 step %2 (%3)").arg(seed).arg(step).arg(trail);
            QVERIFY2(history.Document() == reference.Current,
                     qPrintable(where + ": " + DocumentText(history.Document()) + " not " + DocumentText(reference.Current)));
            QCOMPARE(history.UndoCount(), reference.Before.size());
            QCOMPARE(history.RedoCount(), reference.After.size());
            QCOMPARE(history.CanUndo(), !reference.Before.empty());
            QCOMPARE(history.CanRedo(), !reference.After.empty());
            // What each call says it applied takes the document from where it was to where it is,
            // so an edit log written from it replays the same document.
            QVERIFY2(Applied(previous, applied) == history.Document(), qPrintable(where));
        }
    }
}

void EditHistoryTest::CompoundEditIsAllOrNothing()
{
    // Segments are separated by ';'; the history works on this document in place, which is why the
    // checks below read document itself.
    SegmentDocument document = ParseDocument("0,0 10,0; 20,20");
    EditHistory history(document);
    history.Do(Append(1, 30, 30));
    history.Do(Move(0, 0, 1, 1));
    history.Undo();
    const SegmentDocument before = document;

    // Append and DeleteSegment(0) fit, but after the delete only segment 0 is left, so Split(1, 1)
    // throws and the first two edits must be taken back.
    QVERIFY_THROWS_EXCEPTION(DocumentEditError, history.Do({Append(1, 40, 40), DeleteSegment(0), Split(1, 1)}));
    QCOMPARE(document, before);
    QCOMPARE(history.UndoCount(), std::size_t{1});
    // A failed compound does not clear the redo stack.
    QCOMPARE(history.RedoCount(), std::size_t{1}); // what could be redone still can
    QCOMPARE(history.Redo(), std::vector<Edit>{Move(0, 0, 1, 1)});
    QCOMPARE(DocumentText(document), QString("1,1 10,0; 20,20 30,30"));

    // Inside a group, only the compound's own edits go back.
    history.BeginGroup();
    history.Do(Append(1, 50, 50));
    // Six RemoveLast in a row cannot all fit, so the compound throws; the Append before it in the
    // same group stays.
    QVERIFY_THROWS_EXCEPTION(DocumentEditError, history.Do(std::vector<Edit>(6, RemoveLast())));
    history.EndGroup();
    QCOMPARE(DocumentText(document), QString("1,1 10,0; 20,20 30,30 50,50"));
    // The group's only inverse is that of the Append, so nothing of the failed compound was left
    // in the group.
    QCOMPARE(history.Undo(), std::vector<Edit>{RemoveLast()});
}

void EditHistoryTest::GroupIsOneStep()
{
    SegmentDocument document = ParseDocument("0,0 10,0 20,0; 5,5");
    EditHistory history(document);
    const SegmentDocument before = document;

    history.BeginGroup();
    history.Do(Insert(0, 1, 5, 0)); // a snapped press: a shared vertex inserted into a segment...
    history.BeginGroup();
    history.Do(Append(1, 5, 0)); // ...and the point appended
    history.EndGroup();
    history.Do(SetAttributes(1, "Road", ""));
    // While a group is open it is not yet a step to undo.
    QVERIFY(!history.CanUndo());
    history.EndGroup();
    const SegmentDocument after = document;
    QCOMPARE(DocumentText(after), QString("0,0 5,0 10,0 20,0; 5,5 5,0 name=Road"));
    QCOMPARE(history.UndoCount(), std::size_t{1});

    // Undo gives the inverses in reverse order, and Redo gives the edits in the order they were
    // done.
    QCOMPARE(history.Undo(), (std::vector<Edit>{SetAttributes(1, "", ""), RemoveLast(), Delete(0, 1)}));
    QCOMPARE(document, before);
    QCOMPARE(history.Redo(), (std::vector<Edit>{Insert(0, 1, 5, 0), Append(1, 5, 0), SetAttributes(1, "Road", "")}));
    QCOMPARE(document, after);

    history.BeginGroup();
    // An empty group adds no step and leaves the redo count alone; ending a group that is not open
    // throws.
    history.EndGroup();
    QCOMPARE(history.UndoCount(), std::size_t{1});
    QCOMPARE(history.RedoCount(), std::size_t{0});
    QVERIFY_THROWS_EXCEPTION(DocumentEditError, history.EndGroup());
}

void EditHistoryTest::UndoAndRedoInsideAGroupAreRefused()
{
    SegmentDocument document = ParseDocument("0,0 10,0");
    EditHistory history(document);
    history.Do(Append(0, 20, 0));
    history.Undo();
    history.BeginGroup();
    QVERIFY_THROWS_EXCEPTION(DocumentEditError, history.Undo());
    QVERIFY_THROWS_EXCEPTION(DocumentEditError, history.Redo());
    QCOMPARE(DocumentText(document), QString("0,0 10,0"));
    history.EndGroup();
    // The redo step survives the refused Undo and Redo.
    QCOMPARE(history.Redo(), std::vector<Edit>{Append(0, 20, 0)});
}

void EditHistoryTest::DocumentedUndoOfTheLastPress()
{
    SegmentDocument document;
    EditHistory history(document);
    // The first press starts a segment at 10,10, and the second appends 20,10 to it.
    history.Do(PressEdits(document, true, At(10, 10)));
    history.Do(PressEdits(document, false, At(20, 10)));

    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{RemoveLast()});
    QCOMPARE(DocumentText(document), QString("10,10"));
    QVERIFY(history.CanRedo());
    QCOMPARE(history.Redo(), std::vector<Edit>{Append(0, 20, 10)}); // the point comes back
    QCOMPARE(DocumentText(document), QString("10,10 20,10"));

    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{RemoveLast()});
    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{RemoveLast()});
    QCOMPARE(DocumentText(document), QString(""));
    // On an empty document there is no point to take, so nothing is returned and the redo count
    // stays at the two presses.
    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{});
    QCOMPARE(history.RedoCount(), std::size_t{2});
    history.Redo();
    history.Redo();
    QCOMPARE(DocumentText(document), QString("10,10 20,10"));
}

void EditHistoryTest::DocumentedUndoAfterAnotherEdit()
{
    SegmentDocument document;
    EditHistory history(document);
    history.Do(PressEdits(document, true, At(10, 10)));
    history.Do(PressEdits(document, false, At(20, 10)));
    history.Do(Move(0, 0, 5, 5));
    history.Undo();
    history.Redo();

    // Still the last point, though the move came after it; a change of its own.
    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{RemoveLast()});
    QCOMPARE(DocumentText(document), QString("5,5"));
    QVERIFY(!history.CanRedo());
    QCOMPARE(history.Undo(), std::vector<Edit>{Append(0, 20, 10)});
    // The removal's inverse is undone first, then the move's, which puts the first point back at
    // 10,10.
    QCOMPARE(history.Undo(), std::vector<Edit>{Move(0, 0, 10, 10)});
    QCOMPARE(DocumentText(document), QString("10,10 20,10"));
}

void EditHistoryTest::DocumentedUndoOfClosePolygonAndOfATracedRun()
{
    SegmentDocument document;
    EditHistory history(document);
    history.Do(PressEdits(document, true, At(10, 10)));
    history.Do(PressEdits(document, false, At(20, 10)));
    history.Do(ClosePolygonEdits(document, false));
    QCOMPARE(DocumentText(document), QString("10,10 20,10 closed"));

    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{SetClosed(0, false)});
    QCOMPARE(DocumentText(document), QString("10,10 20,10"));
    // Redo returns SetClosed(0, true), so the documented Undo counted as undoing the close step.
    QCOMPARE(history.Redo(), std::vector<Edit>{SetClosed(0, true)});
    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{SetClosed(0, false)});

    // A traced run is one step; the documented Undo takes its last point alone.
    history.BeginGroup();
    for (int x : {30, 40, 50})
        history.Do(PressEdits(document, false, At(x, 10)));
    history.EndGroup();
    QCOMPARE(UndoLastRecord(history), std::vector<Edit>{RemoveLast()});
    QCOMPARE(DocumentText(document), QString("10,10 20,10 30,10 40,10"));
    QVERIFY(!history.CanRedo());
    // Undo first brings back 50,10 from the removal step; the next Undo takes the whole traced
    // group, three appends, as one.
    QCOMPARE(history.Undo(), std::vector<Edit>{Append(0, 50, 10)});
    QCOMPARE(history.Undo().size(), std::size_t{3});
    QCOMPARE(DocumentText(document), QString("10,10 20,10"));
}

// Runs each private slot as a test under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(EditHistoryTest)
#include "tst_edithistory.moc"
