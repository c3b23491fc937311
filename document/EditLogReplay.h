#pragma once
// From the entries of the edit log to the steps that rebuild the undo history: each edit or
// group done, each Undo and each Redo, in order. Only the depths of undo and redo are followed
// here, not the document, so a sequence the program cannot have written is caught whatever the
// edits say; whether each edit fits the document is the model's to decide as it applies them.

#include "document/EditRecord.h"

#include <cstddef>
#include <vector>

struct HistoryOperation {
    enum class Type : std::uint8_t { Do, Undo, Redo };
    Type Kind = Type::Do;
    // Do: the edit, or a group's edits in order. Undo and Redo: none (they take the last
    // operation done or undone).
    std::vector<Edit> Edits;
    // The Do entry's, the group's GroupBegin's, or the Undo or Redo entry's.
    ::Moment At;
};

struct EditLogReplay {
    std::vector<HistoryOperation> Operations;
    // The entries the operations come from: all of them, unless the log ended in a group
    // never finished (dropped) or replay stopped at an entry that cannot have been written.
    std::size_t EntriesUsed = 0;
    // Replay stopped at entry EntriesUsed: an Undo with nothing to undo, a Redo with nothing
    // to redo, a GroupEnd outside a group, a group begun inside another or left empty, or an
    // Undo or Redo inside a group.
    bool Refused = false;
    // After the operations: how many of them stand done (what Undo can take back) and how many
    // undone ones Redo can bring again.
    std::size_t UndoDepth = 0;
    std::size_t RedoDepth = 0;
};

EditLogReplay ReplayEditLog(const std::vector<EditEntry> &entries);
