#include "recovery/StartupRecovery.h"

#include "app/DigitizerContext.h"
#include "errors/Errors.h"
#include "recovery/DocumentRecord.h"
#include "recovery/JournalHistory.h"
#include "recovery/KeptSessions.h"
#include "recovery/RecoveryTexts.h"
#include "recovery/RestoreDocument.h"
#include "recovery/SessionRecovery.h"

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
    const ModalResult answer = ctx.Prompts.MessageDlg(RecoverQuestion(points, mapPath, record->Picture.has_value()),
                                                      MessageKind::Confirmation, ButtonYes | ButtonNo);
    if (answer != ModalResult::Yes) {
        KeepAndStartEmpty(state);
        return;
    }

    const SessionPicture picture = LoadSessionPicture(ctx, *record);
    if (picture.Result != SessionPicture::Loaded) {
        const int generation = KeepAndStartEmpty(state);
        if (picture.Result == SessionPicture::CannotOpen)
            ctx.Prompts.MessageDlg(CannotOpenText(FullMapPath(state.WorkDir, picture.Path), picture.Failure,
                                                  KeptAsideText(generation)),
                                   MessageKind::Error, ButtonOK);
        else
            ctx.Prompts.MessageDlg(KeptAsideText(generation), MessageKind::Information, ButtonOK);
        return;
    }
    RecoveryRecord restored = *record;
    restored.BitmapPath = picture.Path;
    // A record of an earlier version learns its picture now, for the next recovery.
    restored.Picture = picture.Identity;
    RestoreDocument(ctx, restored, *history);
    WriteRecoveryRecord(state);
}
