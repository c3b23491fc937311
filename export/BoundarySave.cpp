#include "export/BoundarySave.h"

#include "app/DigitizerContext.h"
#include "app/UserPrompts.h"
#include "errors/Errors.h"
#include "export/BoundaryLines.h"
#include "export/CompanionSave.h"
#include "export/TodayText.h"
#include "recovery/DocumentRecord.h"

#include <algorithm>
#include <cstdint>
#include <vector>

BoundaryDateSource BoundaryDate = TodayText;

namespace {

// Records read from the journal at once: the read stays sequential and memory stays bounded
// however many points there are.
constexpr std::int32_t JournalChunk = 4096;

// One line per record, a separator before every segment start but the first.
void WriteRecordLines(const std::vector<JournalRecord> &records, bool degreeUnits, BoundaryFile &file,
                      BusyScope &busy)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].StartsSegment() && i > 0)
            file.WriteLine(SegmentSeparator);
        file.WritePointLine(records[i], degreeUnits);
        if (i % JournalChunk == 0)
            busy.Progress(-1);
    }
}

// The journal's records, as the journal holds them, read a chunk at a time.
void WritePointLines(DigitizerState &state, BoundaryFile &file, BusyScope &busy)
{
    // The units are those of the calibration in force now, for every line of this file.
    const bool degreeUnits = state.DegreeUnits;

    state.JournalFile.RewindJournal();
    const std::int32_t count = state.JournalFile.CountPoints();
    std::vector<JournalRecord> chunk(static_cast<std::size_t>(std::min(count, JournalChunk)));
    std::int32_t done = 0;
    while (done < count) {
        const std::int32_t got = state.JournalFile.ReadPoints(chunk.data(), std::min(count - done, JournalChunk));
        // The journal shrank under us: as a single read past its end would.
        if (got <= 0)
            throw InOutError(InOut::ReadBeyondEnd);
        for (std::int32_t i = 0; i < got; ++i) {
            const JournalRecord &record = chunk[static_cast<std::size_t>(i)];
            if (record.StartsSegment() && done + i > 0)
                file.WriteLine(SegmentSeparator);
            file.WritePointLine(record, degreeUnits);
        }
        done += got;
        busy.Progress(-1); // a wait cursor once saving lasts, but no progress dialog
        // The transfer buffer is left holding the last record read, as reading one at a time would.
        state.JournalRecord = chunk[static_cast<std::size_t>(got - 1)];
    }
}

} // namespace

void Save1Click(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    BoundaryFile &file = state.BoundaryText;
    BusyScope busy(ctx.Prompts, "Saving");
    try {
        file.Create(state.BoundaryFileName);
        file.WriteLine(VersionLine(ctx.Prompts.VersionText()));
        file.WriteLine(DateLine(BoundaryDate()));
        file.WriteLine(ImageNameLine(ctx.OpenDialogFileName));
        file.WriteLine(state.BitmapHeaderLine);
        file.WriteLine(state.MapHeaderLine);
        // The document's segments as they stand, which for a session of clicks alone are the
        // journal's records exactly; the journal itself while no document follows it.
        if (state.Document.LogOpen())
            WriteRecordLines(state.Document.Document().ToJournalRecords(), state.DegreeUnits, file, busy);
        else
            WritePointLines(state, file, busy);
        file.WriteLine(SegmentSeparator);
        file.Commit();
    } catch (...) {
        file.Discard();
        throw;
    }
    state.Saved = true;
    RecordSaved(ctx);
    SaveCompanion(ctx);
}

void SaveAs1Click(DigitizerContext &ctx)
{
    const auto chosen = ctx.Prompts.ExecuteSaveDialog(ctx.SaveDialogFileName);
    if (!chosen)
        return;
    ctx.SaveDialogFileName = *chosen;
    ctx.State.BoundaryFileName = *chosen;
    ctx.View.SetMenuEnabled(MenuItem::Save1, true);
    Save1Click(ctx);
}

void PromptToSave(DigitizerContext &ctx)
{
    if (ctx.State.Saved)
        return;
    const ModalResult answer = ctx.Prompts.MessageDlg("Save digitized data?", MessageKind::Confirmation,
                                                      ButtonYes | ButtonNo);
    if (answer != ModalResult::Yes)
        return;
    if (ctx.View.MenuEnabled(MenuItem::Save1))
        Save1Click(ctx);
    else
        SaveAs1Click(ctx);
}
