#include "recovery/StartupRecovery.h"

#include "app/DigitizerContext.h"
#include "errors/Errors.h"
#include "files/FileNames.h"
#include "recovery/DocumentRecord.h"
#include "recovery/JournalHistory.h"
#include "recovery/RecoveryTexts.h"
#include "recovery/RestoreDocument.h"
#include "recovery/KeptSessions.h"

#include <new>
#include <vector>

namespace {

std::vector<JournalRecord> ReadWholeJournal(PointJournal &journal, std::int32_t count)
{
    std::vector<JournalRecord> records(static_cast<std::size_t>(count));
    journal.SeekPoint(0);
    if (journal.ReadPoints(records.data(), count) != count)
        throw InOutError(InOut::ReadBeyondEnd);
    journal.SeekPoint(0);
    return records;
}

// The documented start: an empty journal and an empty removal log.
void StartEmpty(DigitizerState &state)
{
    state.JournalFile.EmptyJournal();
    state.JournalRemovals.Create(state.WorkDir);
    state.Recovery = RecoveryRecord();
}

// The session not recovered is copied aside first; if that fails, nothing is emptied.
// Returns the generation it is kept in.
int KeepAndStartEmpty(DigitizerState &state)
{
    int generation;
    try {
        generation = KeepLastSession(state.WorkDir);
    } catch (...) {
        state.JournalFile.Close(); // no new point may join the old ones
        throw;
    }
    StartEmpty(state);
    return generation;
}


} // namespace

void OpenJournalAtStartup(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    PointJournal &journal = state.JournalFile;
    LogRemovals(journal, state.JournalRemovals);
    journal.OpenJournal(state.WorkDir);
    const std::int32_t count = journal.CountPoints();
    if (count == 0) {
        StartEmpty(state);
        return;
    }

    // A removal log that cannot be read costs the yellow of undone points, never the points.
    std::vector<JournalRemoval> removals;
    try {
        state.JournalRemovals.Open(state.WorkDir);
        removals = state.JournalRemovals.ReadAll();
    } catch (const DigitizerError &) {
        removals.clear();
    }
    const std::optional<RecoveryRecord> record = ReadRecoveryRecord(state.WorkDir);
    const HistoryMoment now{static_cast<std::int64_t>(removals.size()), count};
    if (record && record->Saved && record->SavedAt == now) {
        StartEmpty(state);
        return;
    }

    std::optional<std::vector<HistoryStep>> history;
    std::vector<JournalRecord> records;
    if (record && !record->BitmapPath.empty() && CalibrationRestorable(*record)) {
        records = ReadWholeJournal(journal, count);
        history = ReconstructHistory(records, removals);
        if (!history)
            history = ReconstructHistory(records, {});
    }
    if (!history) {
        const int generation = KeepAndStartEmpty(state);
        ctx.Prompts.MessageDlg("The last session ended with " + PointsText(SessionPoints{count, count, 0})
                                   + ", but its recovery record " + RecoveryRecordFileName
                                   + " is missing or damaged. The points are kept in " + KeptJournalName(generation)
                                   + ".",
                               MessageKind::Error, ButtonOK);
        return;
    }

    // Points undone and clicked again exactly as they were: the boundary file holds them all.
    const SessionPoints points = CountUnsavedPoints(records, *history, record->SavedAt);
    if (points.AllSaved()) {
        StartEmpty(state);
        return;
    }

    const std::string mapPath = FullMapPath(state.WorkDir, record->BitmapPath);
    const std::string bitmapName = FileNameOf(record->BitmapPath);
    const ModalResult answer =
        ctx.Prompts.MessageDlg(RecoverQuestion(points, mapPath), MessageKind::Confirmation, ButtonYes | ButtonNo);
    if (answer != ModalResult::Yes) {
        KeepAndStartEmpty(state);
        return;
    }

    std::string failure;
    try {
        BusyScope busy(ctx.Prompts, "Opening " + bitmapName);
        ctx.Picture.Load(record->BitmapPath, [&busy](double fraction) { busy.Progress(fraction); });
    } catch (const std::bad_alloc &) {
        failure = "Out of memory";
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        const int generation = KeepAndStartEmpty(state);
        ctx.Prompts.MessageDlg(mapPath + " can no longer be opened (" + failure
                                   + "). The points of the last session are kept in " + KeptJournalName(generation)
                                   + ".",
                               MessageKind::Error, ButtonOK);
        return;
    }
    RestoreDocument(ctx, *record, *history);
}
