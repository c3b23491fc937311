#pragma once
// The order in which a session's records were appended to and removed from the point journal,
// worked out from the journal as it stands and the removal log: exactly the drawing steps the
// commands took, so that recovery can take them again.

#include "digitizing/JournalRecord.h"
#include "recovery/RemovalLog.h"

#include <cstdint>
#include <optional>
#include <vector>

// A moment of the session: after so many removals, with so many records in the journal.
// Each moment names one point in the history, since records only grow between removals.
struct HistoryMoment {
    std::int64_t Removals = 0;
    std::int64_t Records = 0;
    friend bool operator==(const HistoryMoment &, const HistoryMoment &) = default;
};

struct HistoryStep {
    bool Removal = false; // false: Record was appended; true: Record, the last one, was removed
    JournalRecord Record;
};

// The appends and removals, in order, that leave `journal` after the removals of `removals`.
// A record removed and appended again at the same place counts as appended again. Nothing
// when the two cannot come from one session (a removal of a record the journal never held
// there, or a count out of reach).
std::optional<std::vector<HistoryStep>> ReconstructHistory(const std::vector<JournalRecord> &journal,
                                                           const std::vector<JournalRemoval> &removals);

// The journal as it stood at `moment` of `history`; nothing when the history never passes it.
std::optional<std::vector<JournalRecord>> JournalAt(const std::vector<HistoryStep> &history,
                                                    const HistoryMoment &moment);

// How many records of the journal the history ends with, from the first, were there at `moment`
// and stayed: every record from that position on was appended after it. Nothing when the
// history never passes the moment.
std::optional<std::size_t> UnchangedSince(const std::vector<HistoryStep> &history, const HistoryMoment &moment);
