/*
 * Builds the edit lists that keep the document in step with the point journal. A press, a Close
 * Polygon and a record read back are each turned into AppendVertex and SetClosed edits on the last
 * segment, or on a new segment just past it. When the last segment is closed but SegmentStart is
 * false, every builder first reopens it and appends its first vertex, so the closing copy becomes
 * a real vertex before the new edit. IsDigitizingStep tells these steps apart from other edits.
 * LastRecordRemovalEdits and UndoLastRecord undo the journal's last record, through the history
 * when they can.
 */
#include "document/DigitizingEdits.h"

namespace {

Edit Append(std::size_t segment, const Vertex &point)
{
    Edit edit;
    edit.Kind = EditKind::AppendVertex;
    edit.Segment = static_cast<std::uint32_t>(segment);
    edit.Position = point;
    return edit;
}

Edit SetClosed(std::size_t segment, bool closed)
{
    Edit edit;
    edit.Kind = EditKind::SetClosed;
    edit.Segment = static_cast<std::uint32_t>(segment);
    edit.Closed = closed;
    return edit;
}

// A closed last segment whose closing copy the journal takes for a press: opened, the copy a
// vertex of its own.
std::vector<Edit> ClosingCopyAsVertex(const SegmentDocument &document)
{
    // Callers reach this only after LastSegmentClosed, so last is valid. A closed ring A,B,C
    // becomes the open A,B,C,A.
    const std::size_t last = document.SegmentCount() - 1;
    return {SetClosed(last, false), Append(last, document.Segment(last).Vertices.front())};
}

bool LastSegmentClosed(const SegmentDocument &document)
{
    return document.SegmentCount() > 0 && document.Segment(document.SegmentCount() - 1).Closed;
}

} // namespace

std::vector<Edit> PressEdits(const SegmentDocument &document, bool segmentStart, const Vertex &point)
{
    const std::size_t count = document.SegmentCount();
    // Index count is one past the last segment, so the press starts a new one: with two segments
    // it goes to segment 2.
    if (segmentStart || count == 0)
        return {Append(count, point)};
    if (!LastSegmentClosed(document))
        return {Append(count - 1, point)};
    std::vector<Edit> edits = ClosingCopyAsVertex(document);
    edits.push_back(Append(count - 1, point));
    return edits;
}

std::vector<Edit> ClosePolygonEdits(const SegmentDocument &document, bool segmentStart)
{
    const std::size_t count = document.SegmentCount();
    if (segmentStart || count == 0)
        return {};
    if (!LastSegmentClosed(document))
        return {SetClosed(count - 1, true)};
    std::vector<Edit> edits = ClosingCopyAsVertex(document);
    edits.push_back(SetClosed(count - 1, true));
    return edits;
}

std::vector<Edit> AppendedRecordEdits(const SegmentDocument &document, const JournalRecord &record)
{
    const Vertex vertex{record.PixelX, record.PixelY, record.MapX, record.MapY};
    // A record closes the segment only when its pixel and map position both equal the first vertex
    // exactly.
    if (!record.StartsSegment() && document.SegmentCount() > 0) {
        const Segment &last = document.Segments().back();
        if (!last.Closed && last.Vertices.front() == vertex)
            return ClosePolygonEdits(document, false);
    }
    // The press begins a segment when the record is flagged or the document is empty, as the
    // journal would.
    return PressEdits(document, record.StartsSegment() || document.SegmentCount() == 0, vertex);
}

bool IsDigitizingStep(const std::vector<Edit> &edits, const SegmentDocument &document)
{
    for (const Edit &edit : edits) {
        // This edit carries no segment index, so the segment check below does not apply to it.
        if (edit.Kind == EditKind::RemoveLastVertex)
            continue;
        if (edit.Kind != EditKind::AppendVertex && edit.Kind != EditKind::SetClosed)
            return false;
        // The digitizing commands reach only the segment under way, the document's last.
        if (std::size_t{edit.Segment} + 1 < document.SegmentCount())
            return false;
    }
    // An empty list of edits is never a digitizing step.
    return !edits.empty();
}

std::vector<Edit> LastRecordRemovalEdits(const SegmentDocument &document)
{
    if (document.SegmentCount() == 0)
        return {};
    // Reopening a closed last segment removes its closing copy, which is the last record.
    if (LastSegmentClosed(document))
        return {SetClosed(document.SegmentCount() - 1, false)};
    Edit edit;
    edit.Kind = EditKind::RemoveLastVertex;
    return {edit};
}

std::vector<Edit> UndoLastRecord(EditHistory &history)
{
    const std::vector<Edit> removal = LastRecordRemovalEdits(history.Document());
    if (removal.empty())
        return {};
    // Undo is taken only when the latest step's edits equal the removal exactly, so Redo can bring
    // the record back.
    if (history.CanUndo() && history.NextUndoEdits() == removal)
        return history.Undo();
    return history.Do(removal);
}
