#include "recovery/SessionExamination.h"

#include "recovery/RecordChecks.h"
#include "recovery/RestoreDocument.h"

#include <algorithm>

namespace {

// The history of `journal`, following `removals` when they fit it; `followed` tells whether
// they did. A history of appends alone always fits.
std::vector<HistoryStep> HistoryOf(const std::vector<JournalRecord> &journal, const std::vector<JournalRemoval> &removals,
                                   bool &followed)
{
    const bool removalsSound = std::all_of(removals.begin(), removals.end(),
                                           [](const JournalRemoval &removal) { return WrittenByTheProgram(removal.Record); });
    if (removalsSound) {
        if (auto history = ReconstructHistory(journal, removals)) {
            followed = true;
            return *history;
        }
    }
    followed = false;
    return *ReconstructHistory(journal, {});
}

// The same moments in a history of appends alone: the records that stayed since each.
void MomentsWithoutRemovals(RecoveryRecord &record, std::size_t calibratedFrom, const SessionPoints &points)
{
    record.CalibratedAt = {0, static_cast<std::int64_t>(calibratedFrom)};
    record.SavedAt = {0, points.Points - points.NotSaved};
    // Saved points Undo removed are in no moment of such a history.
    record.Saved = record.Saved && points.UndoneSaved == 0;
}

} // namespace

std::optional<ExaminedSession> ExamineSession(const std::vector<JournalRecord> &journal,
                                              const std::vector<JournalRemoval> &removals,
                                              const std::optional<RecoveryRecord> &record)
{
    if (!record || record->BitmapPath.empty() || !CalibrationRestorable(*record))
        return std::nullopt;
    ExaminedSession session;
    session.Record = *record;

    bool followed = false;
    std::vector<HistoryStep> history = HistoryOf(journal, removals, followed);
    // Every record at or past the count the journal had at the calibration came after it; the
    // history tells of earlier positions written again since.
    const std::size_t calibratedFrom =
        UnchangedSince(history, record->CalibratedAt)
            .value_or(static_cast<std::size_t>(std::clamp<std::int64_t>(record->CalibratedAt.Records, 0,
                                                                        static_cast<std::int64_t>(journal.size()))));
    const std::size_t sound = SoundRecordCount(journal, *record, calibratedFrom);

    session.Journal.assign(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(sound));
    session.SetAside = static_cast<std::int64_t>(journal.size() - sound);
    if (session.SetAside > 0)
        history = HistoryOf(session.Journal, followed ? removals : std::vector<JournalRemoval>(), followed);
    if (followed)
        session.Removals = removals;
    session.History = std::move(history);
    session.Points = CountUnsavedPoints(session.Journal, session.History, record->SavedAt);
    if (session.SetAside > 0 && !followed && !removals.empty()) {
        session.RemovalLogReplaced = true;
        MomentsWithoutRemovals(session.Record, std::min(calibratedFrom, sound), session.Points);
    }
    return session;
}
