#pragma once
// Snapping: a new point or a moved vertex that lands within a few screen pixels of an existing
// vertex takes that very vertex; one that lands on an existing segment's line takes the pixel
// of the line nearest it, and that point is inserted into the segment too, so neighbouring
// polygons meet exactly, vertex for vertex, with no sliver between them.

#include "document/Edit.h"
#include "document/SegmentDocument.h"

#include <cstdint>
#include <optional>
#include <vector>

struct SnapTarget {
    enum class Kind : std::uint8_t { Vertex, Edge };
    Kind On = Kind::Vertex;
    std::uint32_t Segment = 0;
    std::uint32_t Index = 0;    // the vertex, or the vertex the edge leaves
    std::int32_t PixelX = 0;    // where the point goes: the vertex's pixel, or the pixel of the
    std::int32_t PixelY = 0;    // edge nearest the press
    friend bool operator==(const SnapTarget &, const SnapTarget &) = default;
};

// What a press at image pixel (x, y) snaps to within `tolerance` image pixels: the nearest
// vertex, else the nearest point of an edge, rounded to the pixel (an edge point that rounds
// onto one of the edge's ends is that vertex, and nothing when that vertex is passed over).
// Nothing when neither lies that close.
// `passOver` leaves out vertices and edges (see SpatialIndex.h).
std::optional<SnapTarget> FindSnap(const SegmentDocument &document, std::int32_t x, std::int32_t y,
                                   double tolerance, const PassOver &passOver = {});

// A vertex being dragged is never its own target, nor are the edges that meet it.
PassOver PassOverVertex(const SegmentDocument &document, std::uint32_t segment, std::uint32_t index);

// The point to put at the target: the very vertex snapped to (its map values too, to the bit),
// or, on an edge, `atPixel` (the target's pixel with the map position PixelToMap gives it).
Vertex SnappedPoint(const SegmentDocument &document, const SnapTarget &target, const Vertex &atPixel);

// The edits that make `point` a vertex of the target's segment as well: on an edge, its
// insertion after the vertex the edge leaves; nothing for a vertex, which is shared already.
std::vector<Edit> SharedVertexEdits(const SnapTarget &target, const Vertex &point);
