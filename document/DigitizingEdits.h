#pragma once
// The digitizing commands as edits of the document, so that the document follows the point
// journal record for record: after each command, ToJournalRecords() is the journal. They need
// the one flag of the digitizing state that decides what a press writes, SegmentStart (the
// next press begins a segment), as the command saw it before it ran.
//
// A press appends to a new segment or to the last. Close Polygon closes the last segment; the
// documented Undo opens a closed last segment again (its closing copy was the last record) or
// removes the last vertex. A last segment read closed from a journal while SegmentStart is
// false (a press landed exactly on the first point) has its closing copy turned into a vertex
// first, as the journal sees it.

#include "document/Edit.h"
#include "document/EditHistory.h"
#include "document/SegmentDocument.h"

#include <vector>

// DigitizingPress at `point` (its pixel and the map position PixelToMap gave).
std::vector<Edit> PressEdits(const SegmentDocument &document, bool segmentStart, const Vertex &point);
// ClosePolygon1Click; nothing while SegmentStart is set, as the command does nothing then.
std::vector<Edit> ClosePolygonEdits(const SegmentDocument &document, bool segmentStart);
// The edits of a record appended to the journal, as the document reads the journal: a copy of
// the open last segment's first point closes it (Close Polygon, or a press exactly there); any
// other record is a press, beginning a segment when it is flagged or the document is empty. So
// the document's records stay the journal's whatever Close Polygon copies.
std::vector<Edit> AppendedRecordEdits(const SegmentDocument &document, const JournalRecord &record);
// Whether a step of the history is the digitizing commands' own: points added to or taken off
// the end, and closings and openings of the last segment, as a press, Close Polygon or the
// documented Undo make them. `document` is the document the step left. Closing or opening an
// earlier segment is an edit, whatever the edit's kind.
bool IsDigitizingStep(const std::vector<Edit> &edits, const SegmentDocument &document);
// What the documented Undo removes, the journal's last record; nothing for an empty document.
std::vector<Edit> LastRecordRemovalEdits(const SegmentDocument &document);

// The documented Undo through the history (see EditHistory.h): Undo of the latest step when
// that step is exactly the press (or Close Polygon) of the last record, so that Redo brings it
// back; else the removal done as a step of its own. Returns the edits applied.
std::vector<Edit> UndoLastRecord(EditHistory &history);
