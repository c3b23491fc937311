/*
 * Lists the kept generations whose journals hold records, newest first, and recovers the one the
 * user picks. Each listed generation is examined with ExamineSession to build its dialog row, and
 * rows and kept are filled in step so that the dialog's index picks from both. Recovery empties
 * the current journal and resets the document before loading the picture. Only once the picture is
 * available are the examined records, the kept removal log and the kept edit log written into the
 * fresh work files. RecoverExaminedSession and then RecoverSegmentsFromEditLog draw them.
 */
#include "recovery/KeptSessionRecovery.h"

#include "app/DigitizerContext.h"
#include "recovery/DocumentRecord.h"
#include "recovery/KeptSessions.h"
#include "recovery/RecoveryTexts.h"
#include "recovery/SessionExamination.h"
#include "recovery/SegmentsRecovery.h"
#include "recovery/SessionFiles.h"
#include "recovery/SessionRecovery.h"

#include <ctime>

namespace {

struct KeptSession {
    int Generation = 0;
    SessionFiles Files;
    // Empty when ExamineSession found nothing usable, for example when the recovery record is
    // missing or damaged.
    std::optional<ExaminedSession> Examined;
};

std::string EndedText(std::time_t ended)
{
    // Local time in year-month-day hour:minute form; the text stays empty if localtime_r fails.
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&ended, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

KeptSessionRow RowOf(const KeptSession &kept, const std::string &workDir)
{
    KeptSessionRow row{KeptJournalName(kept.Generation), EndedText(kept.Files.Ended), {}, {}};
    const auto count = static_cast<std::int64_t>(kept.Files.Journal.size());
    if (!kept.Examined) {
        row.Map = "unknown: its recovery record is missing or damaged";
        // With no examination no record could be checked, so only the raw journal size is shown.
        row.Points = PointsText({count, count, 0});
        return row;
    }
    row.Map = FullMapPath(workDir, kept.Examined->Record.BitmapPath);
    row.Points = PointsText(kept.Examined->Points);
    // The wording follows the count: 1 gives "1 damaged record" and 3 gives "3 damaged records".
    if (const std::int64_t setAside = kept.Examined->SetAside; setAside > 0)
        row.Points += ", and " + std::to_string(setAside) + (setAside == 1 ? " damaged record" : " damaged records")
                    + " that cannot be recovered";
    return row;
}

std::string FolderText(const std::string &workDir)
{
    // A trailing slash is dropped except from the root: "/work/" becomes "/work", while "/" stays
    // as it is.
    return workDir.size() > 1 && workDir.back() == '/' ? workDir.substr(0, workDir.size() - 1) : workDir;
}

} // namespace

void RecoverKeptSession(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    std::vector<KeptSession> kept;
    std::vector<KeptSessionRow> rows;
    const std::vector<int> generations = KeptGenerations(state.WorkDir);
    // KeptGenerations returns oldest first, so walking it in reverse lists the newest first.
    for (auto generation = generations.rbegin(); generation != generations.rend(); ++generation) {
        std::optional<SessionFiles> files = ReadSessionFiles(state.WorkDir, *generation);
        // Unreadable generations and those with empty journals are left out of the list
        // altogether.
        if (!files || files->Journal.empty())
            continue;
        KeptSession session{*generation, std::move(*files), {}};
        session.Examined = ExamineSession(session.Files.Journal, session.Files.Removals, session.Files.Record);
        rows.push_back(RowOf(session, state.WorkDir));
        kept.push_back(std::move(session));
    }
    if (kept.empty()) {
        ctx.Prompts.MessageDlg("No session is kept in " + FolderText(state.WorkDir) + ".", MessageKind::Information,
                               ButtonOK);
        return;
    }
    const std::optional<std::size_t> choice = ctx.Prompts.ExecuteKeptSessionsDlg(rows);
    // A cancelled dialog or an out-of-range index returns before anything has been changed.
    if (!choice || *choice >= kept.size())
        return;
    const KeptSession &chosen = kept[*choice];
    const std::string name = KeptJournalName(chosen.Generation);
    if (!chosen.Examined || chosen.Examined->Journal.empty()) {
        const std::string why = chosen.Examined ? "it holds no point that can be recovered"
                                                : "its recovery record " + KeptName(RecoveryRecordFileName, chosen.Generation)
                                                      + " is missing or damaged";
        ctx.Prompts.MessageDlg("The session kept in " + name + " cannot be recovered: " + why + ".", MessageKind::Error,
                               ButtonOK);
        return;
    }
    const ExaminedSession &session = *chosen.Examined;

    // As Open: a new document in an empty journal.
    state.JournalFile.EmptyJournal();
    state.JournalRemovals.Create(state.WorkDir);
    state.Document.Start(state.WorkDir);
    ResetDocument(state, ctx.View);
    const SessionPicture picture = LoadSessionPicture(ctx, session.Record);
    const std::string stays = "The session stays kept in " + name + ".";
    if (picture.Result == SessionPicture::CannotOpen) {
        ctx.Prompts.MessageDlg(CannotOpenText(FullMapPath(state.WorkDir, picture.Path), picture.Failure, stays),
                               MessageKind::Error, ButtonOK);
        return;
    }
    if (picture.Result == SessionPicture::NotChosen) {
        ctx.Prompts.MessageDlg(stays, MessageKind::Information, ButtonOK);
        return;
    }

    // The journal and its removal log as start-up finds them after a crash, damaged records left out.
    for (const JournalRecord &record : session.Journal)
        state.JournalFile.AppendPoint(record);
    // The kept removal log is appended only when the examination did not replace it.
    if (!session.RemovalLogReplaced) {
        for (const JournalRemoval &removal : chosen.Files.Removals)
            state.JournalRemovals.Append(removal);
    }
    {
        // Inside this block the name kept refers to the edit log, not the outer vector; the block
        // ends the log's life before the recovery calls below run.
        EditLog kept;
        kept.Create(state.WorkDir);
        kept.AppendEntries(chosen.Files.Edits);
    }
    RecoverExaminedSession(ctx, session, picture);
    // Segments come from the edit log only after the examined session has been restored.
    RecoverSegmentsFromEditLog(ctx, session.Journal, session.History);
}
