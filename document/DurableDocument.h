#pragma once
// The document as the window edits it: the segments, their undo history and the edit log on
// disk, kept in step. Every change goes through here and is in the edit log when the call
// returns; a change whose entry cannot be written is taken back again and the error raised, so
// what the user sees is always what a recovery would rebuild.
//
// The log holds every change, the clicks too, so that the log alone rebuilds the document and
// its history (Replay). Each entry carries the Moment of the point journal it was written at,
// which tells recovery which of the journal's records the log has not heard of yet.

#include "document/EditHistory.h"
#include "document/EditLog.h"
#include "document/EditRecord.h"
#include "document/SegmentDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The document the first `count` entries of an edit log rebuild from an empty one, as far as
// they can be replayed.
SegmentDocument DocumentOfLog(const std::vector<EditEntry> &entries, std::size_t count);

class DurableDocument {
public:
    DurableDocument() = default;
    DurableDocument(const DurableDocument &) = delete;
    DurableDocument &operator=(const DurableDocument &) = delete;

    // An empty document with an empty log in workDir (ending in '/'). Raises InOutError.
    void Start(const std::string &workDir);
    // `document` with no history, the log in workDir emptied: for a document rebuilt from the
    // journal alone. Raises InOutError.
    void Adopt(const std::string &workDir, SegmentDocument document);
    // The document and history the log in workDir holds, from an empty document. Entries that
    // cannot be replayed (torn, refused, or an edit that does not fit) are cut from the log.
    // Returns the Moment of the last entry kept, or nothing when no entry was.
    std::optional<Moment> Replay(const std::string &workDir);
    // The document and history of `entries` (a companion's), replayed from an empty document
    // and written as the new log in workDir, every entry at Moment `at`. Returns whether every
    // entry could be replayed; when one cannot, the document stays empty and the log too.
    bool ReplayEntries(const std::string &workDir, const std::vector<EditEntry> &entries, Moment at);
    // Drops the document and its history and closes the log (which keeps what it holds).
    void Close();

    const SegmentDocument &Document() const { return document_; }
    const EditHistory &History() const { return history_; }
    bool CanUndo() const { return history_.CanUndo(); }
    bool CanRedo() const { return history_.CanRedo(); }

    // The edits as one step (EditHistory::Do), logged at `at`. Returns the edits applied.
    std::vector<Edit> Do(const std::vector<Edit> &edits, Moment at);
    std::vector<Edit> Undo(Moment at);
    std::vector<Edit> Redo(Moment at);
    // The documented Undo of the journal's last record (DigitizingEdits.h), logged at `at`.
    std::vector<Edit> UndoLastRecord(Moment at);

    // Every Do until EndGroup is one step, logged in one piece at EndGroup. Groups may nest.
    void BeginGroup();
    void EndGroup(Moment at);

    // Where the changes since the last call lie (SegmentDocument::TakeDamage).
    DocumentDamage TakeDamage() { return document_.TakeDamage(); }
    // Changes whenever the document does: the views that show it compare it with theirs.
    std::uint64_t Revision() const { return revision_; }
    // The log's entries as they are on disk, each entry's bytes, for the companion file.
    std::vector<std::string> LogEntries() const;
    std::int64_t LogCount() const { return log_.IsOpen() ? log_.Count() : 0; }
    bool LogOpen() const { return log_.IsOpen(); }

private:
    enum class Taken { Done, Undone, Redone };
    // Writes what was just applied; on failure takes it back and raises.
    void Log(Taken taken, const std::vector<Edit> &edits, Moment at);
    void Reset();

    SegmentDocument document_;
    EditHistory history_{document_};
    EditLog log_;
    std::vector<EditEntry> group_; // the open group's Do entries, written at its end
    int groupDepth_ = 0;
    std::uint64_t revision_ = 0;
};
