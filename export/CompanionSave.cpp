/*
 * Gathers the document's scan path, picture, calibration, header lines, pen size and segments into
 * CompanionContents, then writes them beside the boundary file. While the edit log is open, the
 * segments and history come from the document. Otherwise the segments are rebuilt from the whole
 * point journal, read into memory at once. SaveCompanion shows any std::exception in the error box
 * instead of raising it, so a companion that fails to write does not undo the Save.
 */
#include "export/CompanionSave.h"

#include "app/DigitizerContext.h"
#include "companion/CompanionFile.h"
#include "document/SegmentDocument.h"
#include "errors/Errors.h"
#include "picture/PictureIdentity.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// ReadPoints may return fewer records than asked, so the loop asks again for the rest. A return of
// zero or less means the journal holds fewer records than CountPoints reported, and raises
// ReadBeyondEnd.
std::vector<JournalRecord> JournalRecords(PointJournal &journal)
{
    journal.RewindJournal();
    std::vector<JournalRecord> records(static_cast<std::size_t>(journal.CountPoints()));
    std::size_t done = 0;
    while (done < records.size()) {
        const std::int32_t got =
            journal.ReadPoints(records.data() + done, static_cast<std::int32_t>(records.size() - done));
        if (got <= 0)
            throw InOutError(InOut::ReadBeyondEnd);
        done += static_cast<std::size_t>(got);
    }
    return records;
}

} // namespace

CompanionContents CompanionOfDocument(DigitizerContext &ctx)
{
    const DigitizerState &state = ctx.State;
    CompanionContents contents;
    contents.ScanPath = ctx.OpenDialogFileName;
    contents.Picture = state.Recovery.Picture;
    CompanionCalibration &calibration = contents.Calibration;
    calibration.Calibrated = state.Calibrated;
    calibration.DegreeUnits = state.DegreeUnits;
    calibration.SWPixel = state.SWPixel;
    calibration.NEPixel = state.NEPixel;
    calibration.NWPixel = state.NWPixel;
    calibration.SEPixel = state.SEPixel;
    calibration.MapSW = state.MapSW;
    calibration.MapNE = state.MapNE;
    // The derived figures are recorded only when a calibration source is set; otherwise they keep
    // CompanionCalibration's defaults.
    if (!state.CalibrationSource.empty())
        calibration.Figures = DerivedFigures{state.WidthSum, state.HeightSum, state.Upright, state.dXdY,
                                             state.dYdX,     state.XScale,    state.YScale};
    calibration.Source = state.CalibrationSource;
    // A calibration with no coordinate system is stored with an empty definition.
    calibration.CoordinateSystemDefinition = state.MapCoordinateSystem ? state.MapCoordinateSystem->Definition() : "";
    calibration.BitmapHeaderLine = state.BitmapHeaderLine;
    calibration.MapHeaderLine = state.MapHeaderLine;
    contents.PenSize = state.PenSize;
    if (state.Document.LogOpen()) {
        contents.Segments = state.Document.Document().Segments();
        contents.History = state.Document.LogEntries();
    } else {
        // Without an open log there is no edit history, so only the segments are filled.
        contents.Segments = SegmentDocument::FromJournal(JournalRecords(ctx.State.JournalFile)).Segments();
    }
    return contents;
}

void SaveCompanion(DigitizerContext &ctx)
{
    try {
        // Beside the file Save wrote, which a link in BoundaryFileName may name from elsewhere.
        std::string boundary = ctx.State.BoundaryFileName;
        // realpath resolves links, so the companion lands beside the real file. When realpath
        // fails, the name is used as given. The string realpath returns is allocated with malloc,
        // hence the free.
        if (char *real = ::realpath(boundary.c_str(), nullptr)) {
            boundary = real;
            std::free(real);
        }
        WriteCompanionFile(CompanionPathFor(boundary), CompanionOfDocument(ctx));
    } catch (const std::exception &error) {
        ctx.Prompts.ShowErrorBox(ErrorBoxText(error.what()));
    }
}
