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

// The journal's records, read a chunk at a time; the transfer buffer is left holding the last
// one, as reading them one at a time would.
std::vector<JournalRecord> ReadJournal(DigitizerState &state, BusyScope &busy)
{
    state.JournalFile.RewindJournal();
    const std::int32_t count = state.JournalFile.CountPoints();
    std::vector<JournalRecord> records(static_cast<std::size_t>(count));
    std::int32_t done = 0;
    while (done < count) {
        const std::int32_t got =
            state.JournalFile.ReadPoints(records.data() + done, std::min(count - done, JournalChunk));
        // The journal shrank under us: as a single read past its end would.
        if (got <= 0)
            throw InOutError(InOut::ReadBeyondEnd);
        done += got;
        busy.Progress(-1); // a wait cursor once saving lasts, but no progress dialog
        state.JournalRecord = records[static_cast<std::size_t>(done - 1)];
    }
    return records;
}

// One line per record, a separator before every segment start but the first.
void WritePointLines(const std::vector<JournalRecord> &records, bool degreeUnits, BoundaryFile &file)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].StartsSegment() && i > 0)
            file.WriteLine(SegmentSeparator);
        file.WritePointLine(records[i], degreeUnits);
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
        // The journal is read whole all the same, so that one that cannot be read fails the
        // Save as it always did. The units are those of the calibration in force now, for
        // every line of this file.
        const std::vector<JournalRecord> journal = ReadJournal(state, busy);
        // The document's segments as they stand: for a session of clicks alone, the journal's
        // records exactly; after edits, what the edits made of them.
        if (state.Document.LogOpen()) {
            const std::vector<JournalRecord> document = state.Document.Document().ToJournalRecords();
            WritePointLines(document == journal ? journal : document, state.DegreeUnits, file);
        } else {
            WritePointLines(journal, state.DegreeUnits, file);
        }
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
