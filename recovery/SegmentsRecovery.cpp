#include "recovery/SegmentsRecovery.h"

#include "app/DigitizerContext.h"
#include "digitizing/DocumentCommands.h"
#include "digitizing/DocumentDrawing.h"
#include "document/DigitizingEdits.h"
#include "document/EditLog.h"

#include <optional>

namespace {

// The position in `history` after which the journal stood at `at`: 0 for its start.
std::optional<std::size_t> StepsBefore(const std::vector<HistoryStep> &history, Moment at)
{
    std::uint64_t records = 0;
    std::uint64_t removals = 0;
    std::optional<std::size_t> found;
    if (records == at.JournalRecords && removals == at.RemovalEntries)
        found = 0;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (history[i].Removal) {
            --records;
            ++removals;
        } else {
            ++records;
        }
        if (records == at.JournalRecords && removals == at.RemovalEntries)
            found = i + 1;
    }
    return found;
}

// Where `history` leaves the journal: its records now, after all its removals.
Moment EndOf(const std::vector<HistoryStep> &history)
{
    Moment end;
    for (const HistoryStep &step : history) {
        if (step.Removal) {
            --end.JournalRecords;
            ++end.RemovalEntries;
        } else {
            ++end.JournalRecords;
        }
    }
    return end;
}

} // namespace

void ShowSegmentsOverJournal(DigitizerContext &ctx, const std::vector<JournalRecord> &journal)
{
    DigitizerState &state = ctx.State;
    const SegmentDocument &document = state.Document.Document();
    state.Document.TakeDamage();
    if (document.ToJournalRecords() == journal)
        return;
    DocumentDamage everything; // the box alone: every tile
    everything.Box.Add({0, 0, 0, 0});
    everything.Box.Add({ctx.Picture.Width() - 1, ctx.Picture.Height() - 1, 0, 0});
    RedrawDocumentArea(ctx.Picture, document, state.PenSize, everything);
    const bool saved = state.Saved;
    AfterDocumentChange(ctx);
    state.Saved = saved;
}

void AdoptSegments(DigitizerContext &ctx, SegmentDocument document, const std::vector<JournalRecord> &journal)
{
    ctx.State.Document.Adopt(ctx.State.WorkDir, std::move(document));
    ShowSegmentsOverJournal(ctx, journal);
}

void RecoverSegmentsFromEditLog(DigitizerContext &ctx, const std::vector<JournalRecord> &journal,
                                const std::vector<HistoryStep> &history)
{
    DigitizerState &state = ctx.State;
    DurableDocument &document = state.Document;
    std::optional<Moment> logged = document.Replay(state.WorkDir);
    std::optional<std::size_t> heard = logged ? StepsBefore(history, *logged) : std::nullopt;
    // The documented Undo writes the edit log before the journal is cut: a kill between the two
    // leaves the log's last entry one removal ahead of the journal. That Undo never reached the
    // journal, so it was never made: its entry goes, and the point stays.
    const Moment end = EndOf(history);
    if (logged && !heard && logged->JournalRecords + 1 == end.JournalRecords
        && logged->RemovalEntries == end.RemovalEntries + 1) {
        const std::int64_t kept = document.LogCount() - 1;
        document.Close();
        {
            EditLog log;
            log.Open(state.WorkDir);
            log.TruncateEntries(kept);
        }
        logged = document.Replay(state.WorkDir);
        heard = logged ? StepsBefore(history, *logged) : std::nullopt;
    }
    if (!heard) {
        // No log, or one of another journal: the journal's points are the document.
        AdoptSegments(ctx, SegmentDocument::FromJournal(journal), journal);
        return;
    }
    // The records written after the log's last entry, as the clicks and Undos they were.
    Moment at = *logged;
    try {
        for (std::size_t i = *heard; i < history.size(); ++i) {
            if (history[i].Removal) {
                at.JournalRecords -= 1;
                at.RemovalEntries += 1;
                document.UndoLastRecord(at);
            } else {
                at.JournalRecords += 1;
                document.Do(AppendedRecordEdits(document.Document(), history[i].Record), at);
            }
        }
    } catch (const std::exception &) {
        AdoptSegments(ctx, SegmentDocument::FromJournal(journal), journal);
        return;
    }
    ShowSegmentsOverJournal(ctx, journal);
}
