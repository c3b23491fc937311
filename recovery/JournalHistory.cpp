#include "recovery/JournalHistory.h"

#include <unordered_map>

std::optional<std::vector<HistoryStep>> ReconstructHistory(const std::vector<JournalRecord> &journal,
                                                           const std::vector<JournalRemoval> &removals)
{
    const std::size_t finalCount = journal.size();
    const std::size_t removalCount = removals.size();
    // The journal never held more records than it holds now plus those removed since.
    for (const JournalRemoval &removal : removals) {
        if (removal.CountBefore < 1 || static_cast<std::size_t>(removal.CountBefore) > finalCount + removalCount)
            return std::nullopt;
    }

    // A record appended at position p stays there until the next removal at p takes it, so
    // its value is the one that removal logged, or the journal's own when none follows.
    // nextAt[j]: the removal after j at the same position; pending[p]: the next one at p.
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    std::vector<std::size_t> nextAt(removalCount, None);
    std::unordered_map<std::size_t, std::size_t> pending;
    for (std::size_t j = removalCount; j-- > 0;) {
        const auto position = static_cast<std::size_t>(removals[j].CountBefore - 1);
        const auto found = pending.find(position);
        nextAt[j] = found == pending.end() ? None : found->second;
        pending[position] = j;
    }

    std::vector<HistoryStep> steps;
    std::vector<std::size_t> takenBy; // for each record held, the removal that will take it, or None
    for (std::size_t i = 0; i <= removalCount; ++i) {
        const std::size_t target = i < removalCount ? static_cast<std::size_t>(removals[i].CountBefore) : finalCount;
        if (takenBy.size() > target)
            return std::nullopt;
        while (takenBy.size() < target) {
            const std::size_t position = takenBy.size();
            const auto found = pending.find(position);
            if (found != pending.end() && found->second != None) {
                steps.push_back({false, removals[found->second].Record});
                takenBy.push_back(found->second);
            } else if (position < finalCount) {
                steps.push_back({false, journal[position]});
                takenBy.push_back(None);
            } else {
                return std::nullopt;
            }
        }
        if (i == removalCount)
            break;
        if (takenBy.back() != i)
            return std::nullopt;
        takenBy.pop_back();
        pending[static_cast<std::size_t>(removals[i].CountBefore - 1)] = nextAt[i];
        steps.push_back({true, removals[i].Record});
    }
    return steps;
}

std::optional<std::vector<JournalRecord>> JournalAt(const std::vector<HistoryStep> &history,
                                                    const HistoryMoment &moment)
{
    std::vector<JournalRecord> held;
    std::int64_t removals = 0;
    for (std::size_t i = 0;; ++i) {
        if (HistoryMoment{removals, static_cast<std::int64_t>(held.size())} == moment)
            return held;
        if (i == history.size())
            return std::nullopt;
        if (history[i].Removal) {
            if (held.empty())
                return std::nullopt; // no history ReconstructHistory gives
            held.pop_back();
            ++removals;
        } else {
            held.push_back(history[i].Record);
        }
    }
}

std::optional<std::size_t> UnchangedSince(const std::vector<HistoryStep> &history, const HistoryMoment &moment)
{
    std::optional<std::size_t> unchanged;
    std::size_t held = 0;
    std::int64_t removals = 0;
    for (std::size_t i = 0;; ++i) {
        if (!unchanged && HistoryMoment{removals, static_cast<std::int64_t>(held)} == moment)
            unchanged = held;
        if (i == history.size())
            return unchanged;
        if (history[i].Removal) {
            if (held == 0)
                return std::nullopt; // no history ReconstructHistory gives
            --held;
            ++removals;
            if (unchanged && held < *unchanged)
                unchanged = held;
        } else {
            ++held;
        }
    }
}
