/*
 * Keeps a SegmentDocument, its EditHistory and an on-disk edit log in step. Do, Undo and Redo are
 * applied to the history first and then written to the log. If the write fails, the history is
 * rolled back, so memory holds what a recovery from the log would rebuild. Between BeginGroup and
 * the outermost EndGroup, Do entries are buffered and written as one entry or one group. Replay
 * rebuilds from the log and truncates entries after the first operation that does not fit.
 * revision_ goes up on each change.
 */
#include "document/DurableDocument.h"

#include "document/DigitizingEdits.h"
#include "document/EditLogReplay.h"

#include <algorithm>
#include <utility>

namespace {

// How many log entries an operation of the replay was read from.
std::size_t EntriesOf(const HistoryOperation &operation)
{
    // Undo, Redo and a single-edit Do each take one entry; a Do of 3 edits takes 3 + 2 = 5.
    if (operation.Kind != HistoryOperation::Type::Do || operation.Edits.size() == 1)
        return 1;
    return operation.Edits.size() + 2; // a group, with its GroupBegin and GroupEnd
}

EditEntry DoEntry(const Edit &edit, Moment at)
{
    return {EditEntryType::Do, at, edit};
}

} // namespace

void DurableDocument::Reset()
{
    history_.Clear();
    document_ = SegmentDocument();
    group_.clear();
    groupDepth_ = 0;
    ++revision_;
}

void DurableDocument::Start(const std::string &workDir)
{
    Reset();
    log_.Create(workDir);
}

void DurableDocument::Adopt(const std::string &workDir, SegmentDocument document)
{
    Reset();
    log_.Create(workDir);
    // The adopted document comes with an empty history, so Undo cannot go back past it.
    document_ = std::move(document);
}

void DurableDocument::Close()
{
    Reset();
    log_.Close();
}

namespace {

// Applies the operations to `history` in order until one does not fit; returns how many did.
std::size_t ApplyOperations(EditHistory &history, const std::vector<HistoryOperation> &operations)
{
    // The loop stops at the first operation that throws, so applied counts only the leading
    // operations that fit.
    std::size_t applied = 0;
    try {
        for (const HistoryOperation &operation : operations) {
            switch (operation.Kind) {
            case HistoryOperation::Type::Do: history.Do(operation.Edits); break;
            case HistoryOperation::Type::Undo: history.Undo(); break;
            case HistoryOperation::Type::Redo: history.Redo(); break;
            }
            ++applied;
        }
    } catch (const std::exception &) {
        // An edit that does not fit the document here cannot have been written by this
        // program in this order: what comes from it on is dropped.
    }
    return applied;
}

std::size_t EntriesOfFirst(const std::vector<HistoryOperation> &operations, std::size_t count)
{
    std::size_t entries = 0;
    for (std::size_t i = 0; i < count; ++i)
        entries += EntriesOf(operations[i]);
    return entries;
}

} // namespace

SegmentDocument DocumentOfLog(const std::vector<EditEntry> &entries, std::size_t count)
{
    // The count is held to the entries there are: a count of 10 over 4 entries uses all 4.
    const std::vector<EditEntry> first(entries.begin(), entries.begin() + std::ptrdiff_t(std::min(count, entries.size())));
    SegmentDocument document;
    // A local history over a local document, so the durable state is not touched.
    EditHistory history(document);
    ApplyOperations(history, ReplayEditLog(first).Operations);
    return document;
}

std::optional<Moment> DurableDocument::Replay(const std::string &workDir)
{
    Reset();
    log_.Open(workDir);
    const EditLogContents contents = log_.ReadAll();
    const EditLogReplay replay = ReplayEditLog(contents.Entries);
    const std::size_t applied = ApplyOperations(history_, replay.Operations);
    // Maps applied operations back to log entries: with a single Do, a Do of 2 edits and an Undo,
    // applying 2 operations keeps 1 + 4 = 5 entries.
    const std::size_t kept = EntriesOfFirst(replay.Operations, applied);
    // The tail that did not apply is cut, so later appends follow the state that was rebuilt.
    if (kept < contents.Entries.size())
        log_.TruncateEntries(static_cast<std::int64_t>(kept));
    ++revision_;
    if (kept == 0)
        return std::nullopt;
    // The moment of the last kept entry; there is none when nothing was kept.
    return contents.Entries[kept - 1].At;
}

bool DurableDocument::ReplayEntries(const std::string &workDir, const std::vector<EditEntry> &entries, Moment at)
{
    Reset();
    log_.Create(workDir);
    const EditLogReplay replay = ReplayEditLog(entries);
    // The operations are applied only when the replay refused nothing and read every entry.
    const bool whole = !replay.Refused && replay.EntriesUsed == entries.size()
                       && ApplyOperations(history_, replay.Operations) == replay.Operations.size();
    if (!whole) {
        Reset();
        return false;
    }
    // Every entry is written with the same moment, `at`.
    std::vector<EditEntry> stamped = entries;
    for (EditEntry &entry : stamped)
        entry.At = at;
    try {
        log_.AppendEntries(stamped);
    } catch (...) {
        // A failed write leaves nothing in memory that the log lacks.
        Reset();
        throw;
    }
    ++revision_;
    return true;
}

void DurableDocument::Log(Taken taken, const std::vector<Edit> &edits, Moment at)
{
    // revision_ goes up even when no edits were applied.
    ++revision_;
    if (edits.empty())
        return;
    // Inside a group only Do entries wait; Undo and Redo are written at once.
    if (taken == Taken::Done && groupDepth_ > 0) {
        for (const Edit &edit : edits)
            group_.push_back(DoEntry(edit, at));
        return;
    }
    try {
        switch (taken) {
        case Taken::Done:
            if (edits.size() == 1) {
                log_.Append(DoEntry(edits.front(), at));
            } else {
                std::vector<EditEntry> dos;
                dos.reserve(edits.size());
                for (const Edit &edit : edits)
                    dos.push_back(DoEntry(edit, at));
                log_.AppendGroup(dos);
            }
            break;
        case Taken::Undone: log_.Append({EditEntryType::Undo, at, {}}); break;
        case Taken::Redone: log_.Append({EditEntryType::Redo, at, {}}); break;
        }
    } catch (...) {
        // Not on disk, so not done: the document goes back to what a recovery would rebuild.
        switch (taken) {
        case Taken::Done:
            // DiscardRedo stops the step that never reached the log from being redone.
            history_.Undo();
            history_.DiscardRedo();
            break;
        case Taken::Undone: history_.Redo(); break;
        case Taken::Redone: history_.Undo(); break;
        }
        throw;
    }
}

std::vector<Edit> DurableDocument::Do(const std::vector<Edit> &edits, Moment at)
{
    std::vector<Edit> applied = history_.Do(edits);
    Log(Taken::Done, applied, at);
    return applied;
}

std::vector<Edit> DurableDocument::Undo(Moment at)
{
    std::vector<Edit> applied = history_.Undo();
    Log(Taken::Undone, applied, at);
    return applied;
}

std::vector<Edit> DurableDocument::Redo(Moment at)
{
    std::vector<Edit> applied = history_.Redo();
    Log(Taken::Redone, applied, at);
    return applied;
}

std::vector<Edit> DurableDocument::UndoLastRecord(Moment at)
{
    // Chooses the same way as the free UndoLastRecord, but through Undo and Do, so the choice is
    // logged.
    const std::vector<Edit> removal = LastRecordRemovalEdits(document_);
    if (removal.empty())
        return {};
    if (history_.CanUndo() && history_.NextUndoEdits() == removal)
        return Undo(at);
    return Do(removal, at);
}

void DurableDocument::BeginGroup()
{
    history_.BeginGroup();
    ++groupDepth_;
}

void DurableDocument::EndGroup(Moment at)
{
    history_.EndGroup();
    // Only the outermost EndGroup writes the buffered entries.
    if (--groupDepth_ > 0)
        return;
    std::vector<EditEntry> dos = std::move(group_);
    // Cleared after the move, since a moved-from vector's contents are not specified.
    group_.clear();
    if (dos.empty())
        return;
    // All entries of the group carry the moment it ended.
    for (EditEntry &entry : dos)
        entry.At = at;
    try {
        if (dos.size() == 1)
            log_.Append(dos.front());
        else
            log_.AppendGroup(dos);
    } catch (...) {
        // As in Log: the grouped step is undone and its redo discarded, because it never reached
        // disk.
        history_.Undo();
        history_.DiscardRedo();
        ++revision_;
        throw;
    }
}

std::vector<std::string> DurableDocument::LogEntries() const
{
    std::vector<std::string> entries;
    // A closed log gives an empty list.
    if (!log_.IsOpen())
        return entries;
    const EditLogContents contents = log_.ReadAll();
    entries.reserve(contents.Entries.size());
    for (const EditEntry &entry : contents.Entries)
        entries.push_back(SerialiseEditEntry(entry));
    return entries;
}
