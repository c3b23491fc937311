#include "digitizing/DigitizingCommands.h"

#include "calibration/CalibrationModel.h"
#include "digitizing/DocumentCommands.h"
#include "digitizing/DocumentDrawing.h"
#include "digitizing/SegmentDrawing.h"
#include "document/DigitizingEdits.h"
#include "errors/Errors.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The journal's last record taken back without a word to the removal log: a record whose edit
// could not be logged was never the user's.
void TakeBackLastRecord(DigitizerState &state)
{
    PointJournal &journal = state.JournalFile;
    auto removing = std::exchange(journal.Removing, nullptr);
    try {
        journal.SeekPoint(journal.CountPoints() - 1);
        journal.TruncateJournal();
    } catch (...) {
    }
    journal.Removing = std::move(removing);
}

// The record just appended goes into the document and its log as `edits`; when the log cannot
// take it, the record leaves the journal again and the error goes on.
void FollowAppendedRecord(DigitizerState &state, const std::vector<Edit> &edits)
{
    try {
        state.Document.Do(edits, JournalMoment(state));
    } catch (...) {
        TakeBackLastRecord(state);
        throw;
    }
    state.Document.TakeDamage(); // drawn by the command itself
}

// The record the document's end stands for in the journal: the last vertex, or a closed
// segment's copy of its first.
std::optional<JournalRecord> LastRecordOf(const SegmentDocument &document)
{
    if (document.SegmentCount() == 0)
        return std::nullopt;
    const Segment &last = document.Segments().back();
    const Vertex &v = last.Closed ? last.Vertices.front() : last.Vertices.back();
    JournalRecord record;
    record.StartFlag = !last.Closed && last.Vertices.size() == 1 ? 1 : 0;
    record.PixelX = v.PixelX;
    record.PixelY = v.PixelY;
    record.MapX = v.MapX;
    record.MapY = v.MapY;
    return record;
}

// Whether the journal is known to end with another record than the document's last point (one
// that Redo brought back, or any record when the document has none), so that the documented
// Undo of the journal's last record would not be the Undo of the document's last point. A
// journal that cannot be read is left to the documented Undo, which reports it.
bool JournalEndsElsewhere(DigitizerState &state)
{
    const auto expected = LastRecordOf(state.Document.Document());
    PointJournal &journal = state.JournalFile;
    if (!journal.IsOpen())
        return false;
    JournalRecord last;
    std::int32_t count = 0;
    try {
        count = journal.CountPoints();
        // Records under an empty document are none of its points (edits took them all away):
        // the documented Undo would take one of them and leave the document as it is.
        if (!expected)
            return count > 0;
        if (count == 0)
            return true;
        journal.SeekPoint(count - 1);
        journal.ReadPoint(last);
    } catch (const std::exception &) {
        return false;
    }
    // Bit for bit, the map values included; the first record's flag is not looked at, since a
    // damaged journal's recovery may leave it unset. A journal of one record is a segment's
    // first point alone: a document ending in more (a closing, a second point) ends elsewhere.
    const auto a = last.Serialise();
    const auto b = expected->Serialise();
    // Any flag but 0 begins a segment.
    const bool startsAsJournal = (a[0] != 0) == (b[0] != 0);
    return std::memcmp(a.data() + 1, b.data() + 1, JournalRecord::Size - 1) != 0 || (count > 1 && !startsAsJournal)
           || (count == 1 && b[0] == 0);
}

// The start flag of a record Redo puts back: set when it begins a segment, and when the journal
// would begin with it, as recovery requires of a journal's first record.
std::uint8_t StartFlagFor(DigitizerState &state, bool beginsSegment)
{
    if (beginsSegment)
        return 1;
    return state.JournalFile.IsOpen() && state.JournalFile.CountPoints() == 0 ? 1 : 0;
}

// The points' red is the segments' own drawing, which the document can give again; what is
// drawn in any other way is kept among the marks.
struct SegmentPenScope {
    DrawingSurface &canvas;
    explicit SegmentPenScope(DrawingSurface &surface)
        : canvas(surface)
    {
        canvas.SetSegmentPen(true);
    }
    ~SegmentPenScope() { canvas.SetSegmentPen(false); }
};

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

void DigitizingPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y, const std::optional<MapPosition> &exactMap)
{
    DigitizerState &state = ctx.State;
    state.Saved = false;
    ctx.View.SetMenuEnabled(MenuItem::SaveAs1, true);
    ctx.View.SetMenuEnabled(MenuItem::Edit2, true);
    PixelToMap(state, ctx.Picture.Height(), x, y, state.CurrentMap.X, state.CurrentMap.Y);

    if (exactMap)
        state.CurrentMap = *exactMap;

    JournalRecord &record = state.JournalRecord;
    record.StartFlag = state.SegmentStart ? 1 : 0;
    record.PixelX = x;
    record.PixelY = y;
    record.MapX = state.CurrentMap.X;
    record.MapY = state.CurrentMap.Y;
    state.JournalFile.AppendPoint(record);
    FollowAppendedRecord(state, PressEdits(state.Document.Document(), state.SegmentStart,
                                           {x, y, state.CurrentMap.X, state.CurrentMap.Y}));

    DrawingSurface &canvas = ctx.Picture.Canvas();
    const SegmentPenScope segmentPen{canvas};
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
    {
        const SegmentPenScope segmentPen{ctx.Picture.Canvas()};
        ctx.Picture.Canvas().LineTo(state.SegmentFirstPixel.X, state.SegmentFirstPixel.Y);
    }

    // The first point's map position as stored with it, never recomputed.
    JournalRecord &record = state.JournalRecord;
    record.StartFlag = 0;
    record.PixelX = state.SegmentFirstPixel.X;
    record.PixelY = state.SegmentFirstPixel.Y;
    record.MapX = state.SegmentFirstMap.X;
    record.MapY = state.SegmentFirstMap.Y;
    state.JournalFile.AppendPoint(record);
    FollowAppendedRecord(state, AppendedRecordEdits(state.Document.Document(), record));
    state.SegmentStart = true;
}

void Undo1Click(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    DurableDocument &document = state.Document;
    DrawingSurface &canvas = ctx.Picture.Canvas();
    // Back to red in every case, also when a journal error ends the Undo part-way.
    struct PenBackToRed {
        DrawingSurface &canvas;
        ~PenBackToRed() { canvas.SetPenColor(DrawingSurface::Red); }
    } penBackToRed{canvas};

    // An edit made since the last click is what Undo takes back first, the journal untouched.
    if (document.CanUndo() && !IsDigitizingStep(document.History().NextUndoStep(), document.Document())) {
        UndoDocumentStep(ctx);
        return;
    }
    if (!state.Digitizing)
        return;
    // Points brought back by Redo are not in the journal: their Undo is the document's alone.
    if (JournalEndsElsewhere(state)) {
        UndoDocumentStep(ctx);
        return;
    }

    // The documented Undo: the last record leaves the journal and its drawing turns yellow. The
    // edit log hears of it first, so that a journal that cannot be cut leaves the point in both.
    const bool removing = document.Document().SegmentCount() > 0;
    if (removing) {
        Moment after = JournalMoment(state);
        after.JournalRecords -= 1;
        after.RemovalEntries += state.JournalRemovals.IsOpen() ? 1 : 0;
        document.UndoLastRecord(after);
    }
    const DocumentDamage undone = document.TakeDamage(); // drawn in yellow below
    canvas.SetPenColor(DrawingSurface::Yellow);
    try {
        UndoLastRecord(ctx);
    } catch (...) {
        if (removing) {
            document.Redo(JournalMoment(state));
            document.TakeDamage();
        }
        throw;
    }
    // The yellow marks the point taken back; a neighbour's line under it still shows.
    // The segment the point was taken from is gone when the point began it (the next press
    // begins a segment again); else it is the last.
    const SegmentDocument &now = document.Document();
    std::optional<std::uint32_t> undoneSegment;
    if (!state.SegmentStart && now.SegmentCount() > 0)
        undoneSegment = static_cast<std::uint32_t>(now.SegmentCount() - 1);
    DrawOtherSegmentsOver(canvas, now, state.PenSize, undone, undoneSegment);
}

namespace {

// What a click step's Redo does to the journal and the drawing, one entry for each record
// appended or removed, worked out from the step's edits before they are applied.
struct JournalReplay {
    enum class Kind { Append, Remove };
    Kind Do = Kind::Append;
    JournalRecord Record; // Append: the record
    bool Closing = false; // Append: Close Polygon's copy of the first point
};

JournalRecord RecordAt(const Vertex &v, std::uint8_t flag)
{
    JournalRecord record;
    record.StartFlag = flag;
    record.PixelX = v.PixelX;
    record.PixelY = v.PixelY;
    record.MapX = v.MapX;
    record.MapY = v.MapY;
    return record;
}

// The journal's part of `step`, or nothing when the step is not a click's as the digitizing
// commands make them (PressEdits, ClosePolygonEdits, LastRecordRemovalEdits).
std::optional<std::vector<JournalReplay>> JournalPartOf(const std::vector<Edit> &step, const SegmentDocument &document)
{
    // The documented Undo's own removal, done as a step of its own.
    if (step.size() == 1 && (step[0].Kind == EditKind::RemoveLastVertex
                             || (step[0].Kind == EditKind::SetClosed && !step[0].Closed)))
        return std::vector<JournalReplay>{{JournalReplay::Kind::Remove, {}, false}};
    std::size_t segments = document.SegmentCount();
    std::optional<Vertex> first;
    if (segments > 0)
        first = document.Segments().back().Vertices.front();
    std::vector<JournalReplay> part;
    for (std::size_t i = 0; i < step.size(); ++i) {
        const Edit &edit = step[i];
        if (edit.Kind == EditKind::AppendVertex && edit.Segment == segments) {
            ++segments;
            first = edit.Position;
            part.push_back({JournalReplay::Kind::Append, RecordAt(edit.Position, 1), false});
        } else if (edit.Kind == EditKind::AppendVertex && edit.Segment + 1 == segments) {
            part.push_back({JournalReplay::Kind::Append, RecordAt(edit.Position, 0), false});
        } else if (edit.Kind == EditKind::SetClosed && edit.Closed && edit.Segment + 1 == segments && first) {
            part.push_back({JournalReplay::Kind::Append, RecordAt(*first, 0), true});
        } else if (edit.Kind == EditKind::SetClosed && !edit.Closed && edit.Segment + 1 == segments && first
                   && i + 1 < step.size() && step[i + 1].Kind == EditKind::AppendVertex
                   && step[i + 1].Segment == edit.Segment && step[i + 1].Position == *first) {
            ++i; // the closing copy taken for a vertex: the journal keeps it as it is
        } else {
            return std::nullopt;
        }
    }
    return part;
}

} // namespace

void Redo1Click(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    DurableDocument &document = state.Document;
    if (!document.CanRedo())
        return;
    const std::vector<Edit> step = document.History().NextRedoStep();
    const auto part = state.Digitizing && !JournalEndsElsewhere(state) ? JournalPartOf(step, document.Document())
                                                                        : std::nullopt;
    if (!part) {
        RedoDocumentStep(ctx);
        return;
    }

    // The journal first, as the commands write it, then the edit log; drawn as the commands drew.
    DrawingSurface &canvas = ctx.Picture.Canvas();
    struct PenBackToRed {
        DrawingSurface &canvas;
        ~PenBackToRed() { canvas.SetPenColor(DrawingSurface::Red); }
    } penBackToRed{canvas};
    for (const JournalReplay &replay : *part) {
        if (replay.Do == JournalReplay::Kind::Remove) {
            canvas.SetPenColor(DrawingSurface::Yellow);
            UndoLastRecord(ctx);
            canvas.SetPenColor(DrawingSurface::Red);
            continue;
        }
        JournalRecord &record = state.JournalRecord;
        record = replay.Record;
        record.StartFlag = StartFlagFor(state, replay.Record.StartsSegment());
        state.JournalFile.AppendPoint(record);
        const SegmentPenScope segmentPen{canvas};
        if (replay.Record.StartsSegment()) {
            canvas.MoveTo(record.PixelX, record.PixelY);
            DrawStartMarker(canvas, record.PixelX, record.PixelY, state.PenSize);
        } else {
            canvas.LineTo(record.PixelX, record.PixelY);
        }
    }
    document.Redo(JournalMoment(state));
    document.TakeDamage(); // drawn above, as the commands draw
    state.Saved = false;
    // The segment under way is the one the step ended: open, its first point the document's.
    const SegmentDocument &now = document.Document();
    state.SegmentStart = now.SegmentCount() == 0 || now.Segments().back().Closed;
    if (!state.SegmentStart) {
        const Vertex &first = now.Segments().back().Vertices.front();
        state.SegmentFirstPixel = {first.PixelX, first.PixelY};
        state.SegmentFirstMap = {first.MapX, first.MapY};
    }
}
