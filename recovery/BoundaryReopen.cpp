/*
 * Reopens a saved boundary file through the companion file beside it, which holds the scan path,
 * the calibration, the segments and the edit history. ReopenBoundaryFile turns the companion's
 * segments into journal records, builds a recovery record with RecordOf, and checks that its
 * calibration can be restored before clearing the current document. It then loads the scan, asking
 * for a new location for as long as the scan cannot be opened. It writes the records to the fresh
 * journal and recovers the session from them. Finally it replays the saved edit history, or adopts
 * the segments outright when that fails or disagrees, and marks the result as saved.
 */
#include "recovery/BoundaryReopen.h"

#include "app/DigitizerContext.h"
#include "companion/CompanionFile.h"
#include "document/SegmentDocument.h"
#include "files/FileNames.h"
#include "recovery/DocumentRecord.h"
#include "recovery/RestoreDocument.h"
#include "recovery/SegmentsRecovery.h"
#include "recovery/SessionRecovery.h"

#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace {

constexpr std::string_view CompanionSuffix = ".gpkg";

// Only whether stat succeeds counts; the file's kind and permissions are not looked at.
bool Exists(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The recovery record of the document the companion describes, as if its points had just been
// clicked after the calibration and saved.
RecoveryRecord RecordOf(const CompanionContents &contents, const std::string &boundaryPath, std::int64_t records)
{
    const CompanionCalibration &calibration = contents.Calibration;
    RecoveryRecord record;
    record.BitmapPath = contents.ScanPath;
    record.Picture = contents.Picture;
    record.Calibrated = calibration.Calibrated;
    record.DegreeUnits = calibration.DegreeUnits;
    record.SWPixel = calibration.SWPixel;
    record.NEPixel = calibration.NEPixel;
    record.NWPixel = calibration.NWPixel;
    record.SEPixel = calibration.SEPixel;
    record.MapSW = calibration.MapSW;
    record.MapNE = calibration.MapNE;
    record.CoordinateSystemDefinition = calibration.CoordinateSystemDefinition;
    record.CalibrationSource = calibration.Source;
    record.Figures = calibration.Figures;
    record.PenSize = contents.PenSize;
    record.BoundaryFileName = boundaryPath;
    record.Saved = true;
    // SavedAt pairs 0 with the record count, the same count used for the session's points below.
    record.SavedAt = {0, records};
    return record;
}

} // namespace

bool IsBoundaryFilePath(const std::string &path)
{
    // ".bdy" in any case, as the Open dialog's filter takes it.
    return EndsInAnyCase(path, ".bdy") || IsCompanionPath(path);
}

void ReopenBoundaryFile(DigitizerContext &ctx, const std::string &path)
{
    // The caller may pass either the boundary path or its companion. The companion suffix is
    // stripped so both lead to the same boundary path, and the companion path is derived from
    // that.
    const std::string boundary = IsCompanionPath(path) ? path.substr(0, path.size() - CompanionSuffix.size()) : path;
    const std::string companion = CompanionPathFor(boundary);
    // Without a companion nothing changes: the message explains, and the current document stays
    // open.
    if (!Exists(companion)) {
        ctx.Prompts.MessageDlg(FileNameOf(boundary) + " has no companion file beside it (" + FileNameOf(companion)
                                   + "), which a Save of this version writes. The boundary file holds the points in "
                                     "map co-ordinates only, without the scan, the calibration and the pixels needed "
                                     "to go on. Open its scan and calibrate it, or convert the boundary file with "
                                     "qorn-digitizer convert.",
                               MessageKind::Information, ButtonOK);
        return;
    }
    const CompanionContents contents = ReadCompanionFile(companion);
    const std::vector<JournalRecord> records = SegmentDocument(contents.Segments).ToJournalRecords();
    ExaminedSession session;
    session.Record = RecordOf(contents, boundary, static_cast<std::int64_t>(records.size()));
    // The calibration is checked before the state is touched, so a refusal here also leaves the
    // open document as it was.
    if (!CalibrationRestorable(session.Record)) {
        ctx.Prompts.MessageDlg(FileNameOf(companion) + " holds no calibration that can be used again, so the work "
                                                       "cannot go on from it. Open its scan and calibrate it.",
                               MessageKind::Information, ButtonOK);
        return;
    }
    session.Journal = records;
    // Each record enters the history as one entry flagged false, and the point count is the number
    // of records.
    for (const JournalRecord &record : records)
        session.History.push_back({false, record});
    session.Points = {static_cast<std::int64_t>(records.size()), 0, 0};

    // As Open: a new document in an empty journal, on the scan the points were digitized on.
    DigitizerState &state = ctx.State;
    // From here on the previous document is discarded: the journal is emptied and a new document
    // started in the work directory before the scan is loaded.
    state.JournalFile.EmptyJournal();
    state.JournalRemovals.Create(state.WorkDir);
    state.Document.Start(state.WorkDir);
    ResetDocument(state, ctx.View);
    // A scan that has moved since: the user says where it is now, checked to be the same picture.
    SessionPicture picture = LoadSessionPicture(ctx, session.Record);
    // Each failed load asks again. Answering No or cancelling the dialog ends the reopen;
    // otherwise the new path is tried with the same record.
    while (picture.Result == SessionPicture::CannotOpen) {
        const ModalResult answer = ctx.Prompts.MessageDlg(
            "The scan " + picture.Path + " of " + FileNameOf(boundary) + " can no longer be opened (" + picture.Failure
                + "). Choose where it is now?",
            MessageKind::Confirmation, ButtonYes | ButtonNo);
        const std::optional<std::string> moved =
            answer == ModalResult::Yes ? ctx.Prompts.ExecuteOpenDialog(picture.Path) : std::nullopt;
        if (!moved)
            return;
        session.Record.BitmapPath = *moved;
        picture = LoadSessionPicture(ctx, session.Record);
    }
    // NotChosen ends the reopen before anything is written to the journal.
    if (picture.Result == SessionPicture::NotChosen)
        return;
    // The points are appended only after the scan has loaded, so the journal holds them only when
    // the session goes on.
    for (const JournalRecord &record : records)
        state.JournalFile.AppendPoint(record);
    RecoverExaminedSession(ctx, session, picture);
    // The segments with their names and codes, and the undo history as it stood at the Save.
    const std::optional<std::vector<EditEntry>> history = ParseEditEntries(contents.History);
    // The history is used only if it parses, replays, and reproduces exactly the segments the
    // companion stored; any failure falls back to adopting those segments without it.
    if (!history || !state.Document.ReplayEntries(state.WorkDir, *history, JournalMoment(state))
        || state.Document.Document().Segments() != contents.Segments)
        AdoptSegments(ctx, SegmentDocument(contents.Segments), records);
    else
        ShowSegmentsOverJournal(ctx, records);
    // Just as the boundary file was saved: nothing unsaved, and its own header lines.
    state.Recovery.SavedEdits = state.Document.LogCount();
    // The recovery record is written after SavedEdits is set, so it records the reopened document
    // as having nothing unsaved.
    WriteRecoveryRecord(state);
    state.Saved = true;
    state.BitmapHeaderLine = contents.Calibration.BitmapHeaderLine;
    state.MapHeaderLine = contents.Calibration.MapHeaderLine;
}
