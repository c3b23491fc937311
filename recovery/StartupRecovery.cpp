#include "recovery/StartupRecovery.h"

#include "app/DigitizerContext.h"
#include "errors/Errors.h"
#include "recovery/DocumentRecord.h"
#include "recovery/KeptSessions.h"
#include "recovery/RecoveryTexts.h"
#include "recovery/SessionExamination.h"
#include "recovery/SegmentsRecovery.h"
#include "recovery/SessionFiles.h"
#include "recovery/SessionRecovery.h"
#include "recovery/UnwritableJournal.h"

#include <utility>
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
    state.Document.Start(state.WorkDir);
    state.Recovery = RecoveryRecord();
}

// Copies the session aside as a new generation and returns its number; if that fails, nothing
// is emptied and the journal is closed, so no new point may join the old ones.
int KeepSession(DigitizerState &state)
{
    try {
        return KeepLastSession(state.WorkDir);
    } catch (...) {
        state.JournalFile.Close();
        throw;
    }
}

// The session not recovered is kept first, unless it is already (generation `kept`).
int KeepAndStartEmpty(DigitizerState &state, int kept = 0)
{
    if (kept == 0)
        kept = KeepSession(state);
    StartEmpty(state);
    return kept;
}

// The journal cut to the session's sound records, the whole of it being kept already. Undo's
// log hears nothing of it: the records were never the user's.
void KeepOnlySoundRecords(DigitizerState &state, const ExaminedSession &session)
{
    if (session.SetAside == 0)
        return;
    PointJournal &journal = state.JournalFile;
    auto removing = std::exchange(journal.Removing, nullptr);
    try {
        journal.SeekPoint(static_cast<std::int32_t>(session.Journal.size()));
        journal.TruncateJournal();
    } catch (...) {
        journal.Removing = std::move(removing);
        throw;
    }
    journal.Removing = std::move(removing);
    if (session.RemovalLogReplaced)
        state.JournalRemovals.Create(state.WorkDir);
}

std::string DamagedRecordsText(std::int64_t count)
{
    return count == 1 ? "1 damaged record" : std::to_string(count) + " damaged records";
}

} // namespace

void OpenJournalAtStartup(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    PointJournal &journal = state.JournalFile;
    LogRemovals(journal, state.JournalRemovals);
    try {
        journal.OpenJournal(state.WorkDir);
    } catch (const InOutError &refusal) {
        if (refusal.Number() == InOut::AccessDenied)
            ExplainUnwritableJournal(state.WorkDir, refusal);
        throw;
    }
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
    // Edits since the last Save leave the journal as it was: the edit log tells of them.
    const std::vector<EditEntry> edits = ReadEditLogEntries(state.WorkDir, 0);
    const auto logged = static_cast<std::int64_t>(edits.size());
    // More entries than the Save saw may still leave the document as saved (a point undone and
    // clicked again): what counts is what they make of it.
    const bool editsSaved =
        record && logged >= record->SavedEdits
        && (logged == record->SavedEdits
            || DocumentOfLog(edits, std::size_t(record->SavedEdits)).Segments()
                   == DocumentOfLog(edits, edits.size()).Segments());
    if (record && record->Saved && record->SavedAt == now && editsSaved) {
        StartEmpty(state);
        return;
    }

    const std::optional<ExaminedSession> session = ExamineSession(ReadWholeJournal(journal, count), removals, record);
    if (!session) {
        const int kept = KeepAndStartEmpty(state);
        ctx.Prompts.MessageDlg("The last session ended with " + PointsText(SessionPoints{count, count, 0})
                                   + ", but its recovery record " + RecoveryRecordFileName
                                   + " is missing or damaged. The points are kept in " + KeptJournalName(kept) + ".",
                               MessageKind::Error, ButtonOK);
        return;
    }
    // Points undone and clicked again exactly as they were: the boundary file holds them all.
    if (session->SetAside == 0 && session->Points.AllSaved() && editsSaved) {
        StartEmpty(state);
        return;
    }

    // Damaged records are never recovered: the whole journal is kept before anything is asked.
    int kept = session->SetAside > 0 ? KeepSession(state) : 0;
    if (session->Journal.empty()) {
        StartEmpty(state);
        ctx.Prompts.MessageDlg("The journal of the last session holds " + DamagedRecordsText(session->SetAside)
                                   + " and no point that can be recovered. It is kept in " + KeptJournalName(kept) + ".",
                               MessageKind::Error, ButtonOK);
        return;
    }
    const std::string mapPath = FullMapPath(state.WorkDir, session->Record.BitmapPath);
    const ModalResult answer = ctx.Prompts.MessageDlg(
        RecoverQuestion(session->Points, mapPath, session->SetAside, kept, session->Record.Picture.has_value(),
                        !editsSaved),
        MessageKind::Confirmation, ButtonYes | ButtonNo);
    if (answer != ModalResult::Yes) {
        KeepAndStartEmpty(state, kept);
        return;
    }

    const SessionPicture picture = LoadSessionPicture(ctx, session->Record);
    if (picture.Result != SessionPicture::Loaded) {
        kept = KeepAndStartEmpty(state, kept);
        if (picture.Result == SessionPicture::CannotOpen)
            ctx.Prompts.MessageDlg(CannotOpenText(FullMapPath(state.WorkDir, picture.Path), picture.Failure,
                                                  KeptAsideText(kept)),
                                   MessageKind::Error, ButtonOK);
        else
            ctx.Prompts.MessageDlg(KeptAsideText(kept), MessageKind::Information, ButtonOK);
        return;
    }
    KeepOnlySoundRecords(state, *session);
    RecoverExaminedSession(ctx, *session, picture);
    RecoverSegmentsFromEditLog(ctx, session->Journal, session->History);
}
