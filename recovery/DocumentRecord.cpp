/*
 * Keeps the recovery record in state.Recovery and mirrors it to the work folder each time it
 * changes. RecordOpenedBitmap replaces the whole record, while the other Record functions amend
 * only the fields they own and then rewrite the whole record through WriteRecoveryRecord.
 * CurrentMoment supplies the journal and removal-log counts that mark when a save or calibration
 * took place. ReadRecoveryRecordFile reads at most LargestRecord bytes back and hands them to
 * ParseRecoveryRecord.
 */
#include "recovery/DocumentRecord.h"

#include "app/DigitizerContext.h"
#include "errors/Errors.h"
#include "files/WorkFile.h"
#include "picture/PictureIdentity.h"
#include "recovery/WorkFileReplacement.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Far more than a record with two paths of PATH_MAX bytes, each byte escaped, can take.
constexpr std::size_t LargestRecord = 64 * 1024;

} // namespace

HistoryMoment CurrentMoment(DigitizerState &state)
{
    // A default moment counts zero, so a closed journal or a closed removal log contributes zero
    // rather than failing.
    HistoryMoment moment;
    if (state.JournalFile.IsOpen())
        moment.Records = state.JournalFile.CountPoints();
    if (state.JournalRemovals.IsOpen())
        moment.Removals = state.JournalRemovals.Count();
    return moment;
}

void WriteRecoveryRecord(const DigitizerState &state)
{
    try {
        // Only Commit makes the new contents stand; any exception before it reaches the catch
        // below.
        WorkFileReplacement file(state.WorkDir + RecoveryRecordFileName);
        file.Write(SerialiseRecoveryRecord(state.Recovery));
        file.Commit();
    } catch (const std::exception &error) {
        // Every std::exception, whether from serialising, writing or committing, becomes one
        // DigitizerError that names the file and carries the reason.
        throw DigitizerError(std::string("Unable to write the recovery record ") + RecoveryRecordFileName + " ("
                             + error.what() + ")");
    }
}

std::optional<RecoveryRecord> ReadRecoveryRecord(const std::string &workDir)
{
    return ReadRecoveryRecordFile(workDir + RecoveryRecordFileName);
}

std::optional<RecoveryRecord> ReadRecoveryRecordFile(const std::string &path)
{
    int fd;
    try {
        fd = OpenWorkFile(path, O_RDONLY);
    } catch (const DigitizerError &) {
        return std::nullopt; // missing or not ours: as good as damaged
    }
    // The buffer is one byte longer than the limit so that an oversized file can be detected: it
    // fills all LargestRecord + 1 bytes, done exceeds the limit, and the file is refused instead
    // of being parsed truncated.
    std::string bytes(LargestRecord + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A read interrupted by a signal is retried; an error or end of file ends the loop with
        // whatever has been read so far.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (done > LargestRecord)
        return std::nullopt;
    bytes.resize(done);
    return ParseRecoveryRecord(bytes);
}

void RecordOpenedBitmap(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    // Starting from an empty record drops any calibration, view or boundary file name left over
    // from the previous document.
    state.Recovery = RecoveryRecord();
    state.Recovery.BitmapPath = ctx.OpenDialogFileName;
    // Recovery opens the bitmap by its path: this tells it whether the picture is still the same.
    state.Recovery.Picture = IdentityOf(ctx.Picture.Scan());
    state.Recovery.PenSize = state.PenSize;
    // A freshly opened bitmap counts as saved: SavedAt and SavedEdits are the marks against which
    // later changes are measured.
    state.Recovery.Saved = true;
    state.Recovery.SavedAt = CurrentMoment(state);
    state.Recovery.SavedEdits = state.Document.LogCount();
    WriteRecoveryRecord(state);
}

void RecordCalibration(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    RecoveryRecord &record = state.Recovery;
    record.Calibrated = true;
    record.DegreeUnits = state.DegreeUnits;
    record.SWPixel = state.SWPixel;
    record.NEPixel = state.NEPixel;
    record.NWPixel = state.NWPixel;
    record.SEPixel = state.SEPixel;
    record.MapSW = state.MapSW;
    record.MapNE = state.MapNE;
    record.CalibratedAt = CurrentMoment(state);
    // An empty definition stands for no coordinate system.
    record.CoordinateSystemDefinition = state.MapCoordinateSystem ? state.MapCoordinateSystem->Definition() : "";
    record.CalibrationSource = state.CalibrationSource;
    // Cleared first, so that a calibration without a source keeps no figures from an earlier one.
    record.Figures.reset();
    if (!state.CalibrationSource.empty())
        record.Figures = DerivedFigures{state.WidthSum, state.HeightSum, state.Upright, state.dXdY,
                                         state.dYdX,     state.XScale,    state.YScale};
    record.PenSize = state.PenSize;
    // Points clicked since the last Save are unsaved whatever the moment says.
    record.Saved = record.Saved && state.Saved;
    WriteRecoveryRecord(state);
}

void RecordCoordinateSystem(DigitizerState &state)
{
    // No journal or no bitmap path means no open document, so nothing is written.
    if (!state.JournalFile.IsOpen() || state.Recovery.BitmapPath.empty())
        return;
    state.Recovery.CoordinateSystemDefinition =
        state.MapCoordinateSystem ? state.MapCoordinateSystem->Definition() : "";
    WriteRecoveryRecord(state);
}

void RecordView(DigitizerState &state, const RecordedView &view)
{
    if (!state.JournalFile.IsOpen() || state.Recovery.BitmapPath.empty() || state.Recovery.View == view)
        return;
    state.Recovery.View = view;
    WriteRecoveryRecord(state);
}

void RecordSaved(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    try {
        // The name is taken from state, so the record names the file that this Save wrote.
        state.Recovery.BoundaryFileName = state.BoundaryFileName;
        state.Recovery.Saved = true;
        state.Recovery.SavedAt = CurrentMoment(state);
        state.Recovery.SavedEdits = state.Document.LogCount();
        WriteRecoveryRecord(state);
    } catch (const std::exception &error) {
        ctx.Prompts.ShowErrorBox(ErrorBoxText(error.what()));
    }
}
