#pragma once
// The segments drawn from the document where an edit changed them: the overlay there goes back
// to its marks (calibration markers, Undo's yellow) and the segments are drawn over them as the
// digitizing commands draw them, a start marker at each first vertex, then the lines in order.
// Only the tiles the change reached are drawn afresh, so an edit costs the same in a document
// of ten points as in one of a million. The digitizing commands draw their own points as they
// always did; this is for every other change.

#include "document/SegmentDocument.h"

#include <cstdint>
#include <optional>

class DrawingSurface;
class MapPicture;

// After the documented Undo has drawn its yellow over the area `undone` (its damage): the lines
// and start markers of the segments there other than `undoneSegment` (the one the point was
// taken from, while it is still there) are drawn again over the yellow, so that a neighbour's
// line along a shared edge still shows. The undone segment's own lines stay as Undo left them.
void DrawOtherSegmentsOver(DrawingSurface &canvas, const SegmentDocument &document, std::uint8_t penSize,
                           const DocumentDamage &undone, std::optional<std::uint32_t> undoneSegment);

// Draws afresh the tiles that `changed` (SegmentDocument::TakeDamage) reaches, with the start
// markers and pens of size `penSize` about it: the tiles about its lines, or every tile of its
// box when it has none. Nothing for an empty damage.
void RedrawDocumentArea(MapPicture &picture, const SegmentDocument &document, std::uint8_t penSize,
                        const DocumentDamage &changed);
