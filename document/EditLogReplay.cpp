/*
 * Walks the log's entries once and turns each Do, each run from GroupBegin to GroupEnd, and each
 * Undo and Redo into a HistoryOperation, counting the undo and redo depths as it goes. It stops,
 * marked Refused, at the first entry the program cannot have written. EntriesUsed moves only when
 * an operation is complete, so a group still open at the end leaves its entries out.
 */
#include "document/EditLogReplay.h"

#include <optional>

EditLogReplay ReplayEditLog(const std::vector<EditEntry> &entries)
{
    EditLogReplay replay;
    std::optional<HistoryOperation> group; // the group being read, once its GroupBegin came
    // EntriesUsed becomes the number of entries through this one: GroupBegin, Do, Do, GroupEnd at
    // 0 to 3 give one operation and EntriesUsed 4.
    const auto done = [&replay](HistoryOperation operation, std::size_t entriesUsed) {
        replay.Operations.push_back(std::move(operation));
        replay.EntriesUsed = entriesUsed;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EditEntry &entry = entries[i];
        if (group) {
            if (entry.Type == EditEntryType::Do) {
                group->Edits.push_back(entry.Change);
                continue;
            }
            // Inside a group, a nested GroupBegin, an Undo, a Redo or an empty group's GroupEnd
            // refuses.
            if (entry.Type != EditEntryType::GroupEnd || group->Edits.empty()) {
                replay.Refused = true;
                return replay;
            }
            done(std::move(*group), i + 1);
            group.reset();
            ++replay.UndoDepth;
            replay.RedoDepth = 0; // a new edit ends what could be redone
            continue;
        }
        switch (entry.Type) {
        case EditEntryType::Do:
            done({HistoryOperation::Type::Do, {entry.Change}, entry.At}, i + 1);
            ++replay.UndoDepth;
            replay.RedoDepth = 0;
            break;
        case EditEntryType::Undo:
            // For example, Do, Undo, Undo: the second Undo finds depth 0, so replay stops with one
            // Do and one Undo and EntriesUsed 2.
            if (replay.UndoDepth == 0) {
                replay.Refused = true;
                return replay;
            }
            done({HistoryOperation::Type::Undo, {}, entry.At}, i + 1);
            --replay.UndoDepth;
            ++replay.RedoDepth;
            break;
        case EditEntryType::Redo:
            if (replay.RedoDepth == 0) {
                replay.Refused = true;
                return replay;
            }
            done({HistoryOperation::Type::Redo, {}, entry.At}, i + 1);
            ++replay.UndoDepth;
            --replay.RedoDepth;
            break;
        case EditEntryType::GroupBegin:
            // The group takes its GroupBegin's Moment.
            group = HistoryOperation{HistoryOperation::Type::Do, {}, entry.At};
            break;
        case EditEntryType::GroupEnd:
            replay.Refused = true;
            return replay;
        }
    }
    // A group still open at the end was torn by a crash: not done, so not refused either.
    return replay;
}
