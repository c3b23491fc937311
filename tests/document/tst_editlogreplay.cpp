// From the edit log's entries to the steps that rebuild the undo history: every edit, group,
// Undo and Redo in order with its moment; a sequence the program cannot have written stops the
// replay where it goes wrong; a group torn at the end is dropped, not refused; and a history
// written through the log and read back replays to exactly the steps that made it.

#include "document/EditLog.h"
#include "document/EditLogReplay.h"

#include "EditLogSamples.h"

#include <QTemporaryDir>
#include <QtTest>

#include <string>
#include <vector>

using namespace EditLogSamples;

namespace {

// Entries from letters: d a Do (its segment numbering the edits from 0, its moment that number
// too), u Undo, r Redo, [ GroupBegin, ] GroupEnd; markers take the moment of their position.
std::vector<EditEntry> EntriesFrom(const QString &letters)
{
    std::vector<EditEntry> entries;
    std::uint32_t edit = 0;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const Moment at{std::uint64_t(100 + i), 0};
        switch (letters[i].toLatin1()) {
        case 'd':
            entries.push_back(DoEntry(FullEdit(EditKind::DeleteVertex, edit, 0), {std::uint64_t(100 + i), edit}));
            ++edit;
            break;
        case 'u': entries.push_back(Marker(EditEntryType::Undo, at)); break;
        case 'r': entries.push_back(Marker(EditEntryType::Redo, at)); break;
        case '[': entries.push_back(Marker(EditEntryType::GroupBegin, at)); break;
        default: entries.push_back(Marker(EditEntryType::GroupEnd, at)); break;
        }
    }
    return entries;
}

// "D0 D12 U R": each Do with the segments of its edits, then U and R, each with "@moment".
std::string Steps(const std::vector<HistoryOperation> &operations)
{
    std::string text;
    for (const HistoryOperation &operation : operations) {
        if (!text.empty())
            text += ' ';
        switch (operation.Kind) {
        case HistoryOperation::Type::Do:
            text += 'D';
            for (const Edit &edit : operation.Edits)
                text += std::to_string(edit.Segment);
            break;
        case HistoryOperation::Type::Undo:
            text += 'U';
            break;
        case HistoryOperation::Type::Redo:
            text += 'R';
            break;
        }
        text += '@' + std::to_string(operation.At.JournalRecords);
    }
    return text;
}

// The steps that made a history, worked out from its actions.
std::vector<HistoryOperation> StepsOf(const std::vector<Action> &history)
{
    std::vector<HistoryOperation> steps;
    for (const Action &action : history) {
        const EditEntry &first = action.Entries.front();
        HistoryOperation step;
        step.At = first.At;
        if (action.Group || first.Type == EditEntryType::Do) {
            for (const EditEntry &entry : action.Entries) {
                if (entry.Type == EditEntryType::Do)
                    step.Edits.push_back(entry.Change);
            }
        } else {
            step.Kind = first.Type == EditEntryType::Undo ? HistoryOperation::Type::Undo : HistoryOperation::Type::Redo;
        }
        steps.push_back(step);
    }
    return steps;
}

std::string Described(const std::vector<HistoryOperation> &operations)
{
    std::string text;
    for (const HistoryOperation &operation : operations) {
        text += std::to_string(int(operation.Kind)) + " @" + std::to_string(operation.At.JournalRecords) + "/"
            + std::to_string(operation.At.RemovalEntries) + "\n";
        for (const Edit &edit : operation.Edits)
            text += "  " + Describe(DoEntry(edit)) + "\n";
    }
    return text;
}

} // namespace

class EditLogReplayTest : public QObject {
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
    void historyThroughTheLogReplaysAsMade();
};

void EditLogReplayTest::replay_data()
{
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("used");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("undoDepth");
    QTest::addColumn<int>("redoDepth");

    QTest::newRow("nothing") << "" << "" << 0 << false << 0 << 0;
    QTest::newRow("edits") << "ddd" << "D0@100 D1@101 D2@102" << 3 << false << 3 << 0;
    QTest::newRow("undo and redo") << "dduur" << "D0@100 D1@101 U@102 U@103 R@104" << 5 << false << 1 << 1;
    QTest::newRow("a group is one step") << "d[ddd]u" << "D0@100 D123@101 U@106" << 7 << false << 1 << 1;
    QTest::newRow("redo after undoing a group") << "[dd]ur" << "D01@100 U@104 R@105" << 6 << false << 1 << 0;
    QTest::newRow("a new edit ends redo") << "dduudr" << "D0@100 D1@101 U@102 U@103 D2@104" << 5 << true << 1 << 0;
    QTest::newRow("undo of nothing") << "u" << "" << 0 << true << 0 << 0;
    QTest::newRow("undo past the first edit") << "dduuu" << "D0@100 D1@101 U@102 U@103" << 4 << true << 0 << 2;
    QTest::newRow("redo of nothing") << "dr" << "D0@100" << 1 << true << 1 << 0;
    QTest::newRow("redo after an edit that followed undo") << "dudr" << "D0@100 U@101 D1@102" << 3 << true << 1 << 0;
    QTest::newRow("redo past the last undo") << "dduurrr" << "D0@100 D1@101 U@102 U@103 R@104 R@105" << 6 << true << 2 << 0;
    QTest::newRow("group end alone") << "d]" << "D0@100" << 1 << true << 1 << 0;
    QTest::newRow("group inside a group") << "d[d[d]]" << "D0@100" << 1 << true << 1 << 0;
    QTest::newRow("empty group") << "d[]" << "D0@100" << 1 << true << 1 << 0;
    QTest::newRow("undo inside a group") << "d[du]" << "D0@100" << 1 << true << 1 << 0;
    QTest::newRow("redo inside a group") << "du[dr]" << "D0@100 U@101" << 2 << true << 0 << 1;
    QTest::newRow("group never finished: dropped") << "du[dd" << "D0@100 U@101" << 2 << false << 0 << 1;
    QTest::newRow("group begun last: dropped") << "d[" << "D0@100" << 1 << false << 1 << 0;
}

void EditLogReplayTest::replay()
{
    QFETCH(QString, entries);
    QFETCH(QString, steps);
    QFETCH(int, used);
    QFETCH(bool, refused);
    QFETCH(int, undoDepth);
    QFETCH(int, redoDepth);
    const EditLogReplay replay = ReplayEditLog(EntriesFrom(entries));
    QCOMPARE(QString::fromStdString(Steps(replay.Operations)), steps);
    QCOMPARE(int(replay.EntriesUsed), used);
    QCOMPARE(replay.Refused, refused);
    QCOMPARE(int(replay.UndoDepth), undoDepth);
    QCOMPARE(int(replay.RedoDepth), redoDepth);
}

// Written through the log, read back and replayed: the very steps the history was made of,
// edits to the last bit, and nothing refused.
void EditLogReplayTest::historyThroughTheLogReplaysAsMade()
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        QTemporaryDir dir;
        const std::vector<Action> history = History(seed, 300, 50);
        EditLog log;
        log.Create(dir.path().toStdString() + "/");
        for (const Action &action : history)
            Write(log, action);
        const std::vector<EditEntry> entries = log.ReadAll().Entries;
        const EditLogReplay replay = ReplayEditLog(entries);
        QVERIFY(!replay.Refused);
        QCOMPARE(replay.EntriesUsed, entries.size());
        QCOMPARE(Described(replay.Operations), Described(StepsOf(history)));
    }
}

QTEST_APPLESS_MAIN(EditLogReplayTest)
#include "tst_editlogreplay.moc"
