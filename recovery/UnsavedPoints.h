#pragma once
// How much of a session's journal its last Save left unwritten: the points added or changed
// after it, and the saved points Undo has removed since. Counted by comparing the journal with
// the one that Save read, as the journal's history gives it back, so a point undone and clicked
// again exactly as it was counts as saved.

#include "digitizing/JournalRecord.h"
#include "recovery/JournalHistory.h"

#include <cstdint>
#include <vector>

struct SessionPoints {
    std::int64_t Points = 0;      // the records of the journal
    std::int64_t NotSaved = 0;    // of them, those the last Save did not write as they are now
    std::int64_t UndoneSaved = 0; // records the last Save wrote that are no longer there
    bool AllSaved() const { return NotSaved == 0 && UndoneSaved == 0; }
};

// `journal` counted against the journal at moment `savedAt` of `history`, the history that ends
// with it. When the history never passes that moment, every point counts as not saved.
SessionPoints CountUnsavedPoints(const std::vector<JournalRecord> &journal, const std::vector<HistoryStep> &history,
                                 const HistoryMoment &savedAt);
