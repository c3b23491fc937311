/*
 * Counts a journal's unsaved points by comparing it, record by record from the first, with the
 * journal that the history rebuilds for the Save's moment; the common leading run counts as saved.
 */
#include "recovery/UnsavedPoints.h"

#include <algorithm>

SessionPoints CountUnsavedPoints(const std::vector<JournalRecord> &journal, const std::vector<HistoryStep> &history,
                                 const HistoryMoment &savedAt)
{
    const auto points = static_cast<std::int64_t>(journal.size());
    SessionPoints counted{points, points, 0};
    const std::optional<std::vector<JournalRecord>> saved = JournalAt(history, savedAt);
    if (!saved)
        return counted;
    // Byte for byte, as Save wrote them: a NaN figure is no different from itself.
    const auto same = [](const JournalRecord &a, const JournalRecord &b) { return a.Serialise() == b.Serialise(); };
    // The two-range mismatch stops at the shorter end. For example, a journal of 10 records
    // against a saved one of 8 whose first 6 agree gives kept 6, so NotSaved is 4 and UndoneSaved
    // is 2.
    const auto differ = std::mismatch(journal.begin(), journal.end(), saved->begin(), saved->end(), same);
    const auto kept = static_cast<std::int64_t>(differ.first - journal.begin());
    counted.NotSaved = points - kept;
    counted.UndoneSaved = static_cast<std::int64_t>(saved->size()) - kept;
    return counted;
}
