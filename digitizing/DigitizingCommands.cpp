#include "digitizing/DigitizingCommands.h"

#include "calibration/CalibrationModel.h"
#include "digitizing/SegmentDrawing.h"
#include "errors/Errors.h"

#include <algorithm>

namespace {

// After Undo has stepped back into an earlier segment, Close Polygon must close the segment
// the user sees: take its first point from its start record, the nearest one at or before
// record `count` - 1. Read backwards a few records at a time; nothing is kept.
void RestoreSegmentFirst(DigitizerState &state, std::int32_t count)
{
    constexpr std::int32_t ChunkSize = 64;
    JournalRecord chunk[ChunkSize];
    for (std::int32_t end = count; end > 0;) {
        const std::int32_t begin = std::max<std::int32_t>(0, end - ChunkSize);
        state.JournalFile.SeekPoint(begin);
        if (state.JournalFile.ReadPoints(chunk, end - begin) != end - begin)
            throw InOutError(InOut::ReadBeyondEnd);
        const JournalRecord *first = nullptr;
        for (std::int32_t i = end - begin - 1; i >= 0 && !first; --i) {
            if (chunk[i].StartsSegment())
                first = &chunk[i];
        }
        // A journal whose first record does not begin a segment: that record opens it.
        if (!first && begin == 0)
            first = &chunk[0];
        if (first) {
            state.SegmentFirstPixel = {first->PixelX, first->PixelY};
            state.SegmentFirstMap = {first->MapX, first->MapY};
            return;
        }
        end = begin;
    }
}

void UndoLastRecord(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    PointJournal &journal = state.JournalFile;
    DrawingSurface &canvas = ctx.Picture.Canvas();

    const std::int32_t count = journal.CountPoints();
    if (count == 0)
        return;
    journal.SeekPoint(count - 1);
    journal.ReadPoint(state.JournalRecord);
    journal.SeekPoint(count - 1);
    journal.TruncateJournal();

    // The removed record is needed after the transfer buffer is read into again.
    const JournalRecord removed = state.JournalRecord;
    const std::int32_t remaining = count - 1;
    state.Saved = false;
    canvas.MoveTo(removed.PixelX, removed.PixelY);

    // Continuing the segment of the new last record from "awaiting a first point": the
    // segment's first point may belong to a segment that Undo has removed since. Done before
    // SegmentStart changes, so a failure here leaves the next press beginning a new segment.
    if (!removed.StartsSegment() && remaining > 0 && state.SegmentStart)
        RestoreSegmentFirst(state, remaining);

    state.SegmentStart = removed.StartsSegment();
    if (removed.StartsSegment()) {
        DrawStartMarker(canvas, removed.PixelX, removed.PixelY, state.PenSize);
    } else if (remaining > 0) {
        journal.SeekPoint(remaining - 1);
        journal.ReadPoint(state.JournalRecord);
        canvas.LineTo(state.JournalRecord.PixelX, state.JournalRecord.PixelY);
    }
}

} // namespace

void Points1Click(DigitizerContext &ctx)
{
    if (!ctx.State.Calibrated) {
        ctx.Prompts.MessageDlg("Not calibrated", MessageKind::Error, ButtonOK);
        return;
    }
    ctx.State.Digitizing = true;
    ctx.State.SegmentStart = true;
    DrawingSurface &canvas = ctx.Picture.Canvas();
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(PenWidthFor(ctx.State.PenSize));
}

void DigitizingPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y)
{
    DigitizerState &state = ctx.State;
    state.Saved = false;
    ctx.View.SetMenuEnabled(MenuItem::SaveAs1, true);
    ctx.View.SetMenuEnabled(MenuItem::Edit2, true);
    PixelToMap(state, ctx.Picture.Height(), x, y, state.CurrentMap.X, state.CurrentMap.Y);

    JournalRecord &record = state.JournalRecord;
    record.StartFlag = state.SegmentStart ? 1 : 0;
    record.PixelX = x;
    record.PixelY = y;
    record.MapX = state.CurrentMap.X;
    record.MapY = state.CurrentMap.Y;
    state.JournalFile.AppendPoint(record);

    DrawingSurface &canvas = ctx.Picture.Canvas();
    if (state.SegmentStart) {
        state.SegmentStart = false;
        state.SegmentFirstMap = state.CurrentMap;
        state.SegmentFirstPixel = {x, y};
        canvas.MoveTo(x, y);
        DrawStartMarker(canvas, x, y, state.PenSize);
    } else {
        canvas.LineTo(x, y);
    }
}

void ClosePolygon1Click(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    if (!state.Digitizing) {
        ctx.Prompts.MessageDlg("Not digitizing", MessageKind::Error, ButtonOK);
        return;
    }
    if (state.SegmentStart)
        return;
    ctx.Picture.Canvas().LineTo(state.SegmentFirstPixel.X, state.SegmentFirstPixel.Y);

    // The first point's map position as stored with it, never recomputed.
    JournalRecord &record = state.JournalRecord;
    record.StartFlag = 0;
    record.PixelX = state.SegmentFirstPixel.X;
    record.PixelY = state.SegmentFirstPixel.Y;
    record.MapX = state.SegmentFirstMap.X;
    record.MapY = state.SegmentFirstMap.Y;
    state.JournalFile.AppendPoint(record);
    state.SegmentStart = true;
}

void Undo1Click(DigitizerContext &ctx)
{
    DrawingSurface &canvas = ctx.Picture.Canvas();
    canvas.SetPenColor(DrawingSurface::Yellow);
    // Back to red in every case, also when a journal error ends the Undo part-way.
    struct PenBackToRed {
        DrawingSurface &canvas;
        ~PenBackToRed() { canvas.SetPenColor(DrawingSurface::Red); }
    } penBackToRed{canvas};
    if (ctx.State.Digitizing)
        UndoLastRecord(ctx);
}
