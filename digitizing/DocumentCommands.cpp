#include "digitizing/DocumentCommands.h"

#include "digitizing/DocumentDrawing.h"

void AfterDocumentChange(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    const SegmentDocument &document = state.Document.Document();
    RedrawDocumentArea(ctx.Picture, document, state.PenSize, state.Document.TakeDamage());
    state.Saved = false;
    ctx.View.SetMenuEnabled(MenuItem::SaveAs1, true);
    ctx.View.SetMenuEnabled(MenuItem::Edit2, true);

    // A segment under way goes on from the document's last segment, which must still be open.
    if (state.SegmentStart)
        return;
    if (document.SegmentCount() == 0 || document.Segments().back().Closed) {
        state.SegmentStart = true;
        return;
    }
    const Segment &last = document.Segments().back();
    state.SegmentFirstPixel = {last.Vertices.front().PixelX, last.Vertices.front().PixelY};
    state.SegmentFirstMap = {last.Vertices.front().MapX, last.Vertices.front().MapY};
    ctx.Picture.Canvas().MoveTo(last.Vertices.back().PixelX, last.Vertices.back().PixelY);
}

void ApplyDocumentEdits(DigitizerContext &ctx, const std::vector<Edit> &edits)
{
    ctx.State.Document.Do(edits, JournalMoment(ctx.State));
    AfterDocumentChange(ctx);
}

namespace {

// Whether the step is the digitizing of the last segment's end (points added or taken off it,
// or its closing): its undo or redo leaves the segment under way when that segment is open.
bool EndOfLastSegment(const std::vector<Edit> &edits, std::size_t segments)
{
    for (const Edit &edit : edits) {
        const bool last = edit.Segment + 1 >= segments;
        if (edit.Kind == EditKind::RemoveLastVertex)
            continue;
        if ((edit.Kind != EditKind::AppendVertex && edit.Kind != EditKind::SetClosed) || !last)
            return false;
    }
    return !edits.empty();
}

void FollowUndoneOrRedone(DigitizerContext &ctx, const std::vector<Edit> &applied)
{
    DigitizerState &state = ctx.State;
    const SegmentDocument &document = state.Document.Document();
    if (state.Digitizing && EndOfLastSegment(applied, document.SegmentCount())) {
        const bool lastOpen = document.SegmentCount() > 0 && !document.Segments().back().Closed;
        state.SegmentStart = !lastOpen;
    }
    AfterDocumentChange(ctx);
}

} // namespace

void UndoDocumentStep(DigitizerContext &ctx)
{
    FollowUndoneOrRedone(ctx, ctx.State.Document.Undo(JournalMoment(ctx.State)));
}

void RedoDocumentStep(DigitizerContext &ctx)
{
    FollowUndoneOrRedone(ctx, ctx.State.Document.Redo(JournalMoment(ctx.State)));
}

bool CanEditPoints(const DigitizerState &state)
{
    return state.Calibrated && !state.Calibrating && (!state.Digitizing || state.SegmentStart);
}
