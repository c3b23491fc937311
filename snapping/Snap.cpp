#include "snapping/Snap.h"

#include <cmath>

namespace {

// The vertex an edge arrives at: the next one, or the first for a closed segment's last.
std::uint32_t EdgeEnd(const Segment &segment, std::uint32_t index)
{
    return index + 1 < segment.Vertices.size() ? index + 1 : 0;
}

SnapTarget AtVertex(const SegmentDocument &document, std::uint32_t segment, std::uint32_t index)
{
    const Vertex &vertex = document.Segment(segment).Vertices[index];
    return {SnapTarget::Kind::Vertex, segment, index, vertex.PixelX, vertex.PixelY};
}

} // namespace

std::optional<SnapTarget> FindSnap(const SegmentDocument &document, std::int32_t x, std::int32_t y,
                                   double tolerance, const PassOver &passOver)
{
    if (const auto vertex = document.NearestVertex(x, y, tolerance, passOver))
        return AtVertex(document, vertex->Segment, vertex->Index);
    const auto edge = document.NearestEdge(x, y, tolerance, passOver);
    if (!edge)
        return std::nullopt;
    const auto pixelX = static_cast<std::int32_t>(std::lround(edge->FootX));
    const auto pixelY = static_cast<std::int32_t>(std::lround(edge->FootY));
    const Segment &segment = document.Segment(edge->Segment);
    for (const std::uint32_t end : {edge->Index, EdgeEnd(segment, edge->Index)}) {
        const Vertex &vertex = segment.Vertices[end];
        if (vertex.PixelX != pixelX || vertex.PixelY != pixelY)
            continue;
        // On a vertex passed over, the line is no target either: it would put that vertex in
        // a second time.
        if (passOver && passOver(edge->Segment, end))
            return std::nullopt;
        return AtVertex(document, edge->Segment, end);
    }
    return SnapTarget{SnapTarget::Kind::Edge, edge->Segment, edge->Index, pixelX, pixelY};
}

PassOver PassOverVertex(const SegmentDocument &document, std::uint32_t segment, std::uint32_t index)
{
    const Segment &owner = document.Segment(segment);
    const auto count = static_cast<std::uint32_t>(owner.Vertices.size());
    // The edge arriving at the vertex leaves the one before it (the last, round a closed one).
    const std::optional<std::uint32_t> arriving = index > 0 ? std::optional(index - 1)
                                                  : owner.Closed ? std::optional(count - 1)
                                                                 : std::nullopt;
    return [segment, index, arriving](std::uint32_t s, std::uint32_t i) {
        return s == segment && (i == index || (arriving && i == *arriving));
    };
}

Vertex SnappedPoint(const SegmentDocument &document, const SnapTarget &target, const Vertex &atPixel)
{
    if (target.On == SnapTarget::Kind::Vertex)
        return document.Segment(target.Segment).Vertices[target.Index];
    return atPixel;
}

std::vector<Edit> SharedVertexEdits(const SnapTarget &target, const Vertex &point)
{
    if (target.On == SnapTarget::Kind::Vertex)
        return {};
    Edit insert;
    insert.Kind = EditKind::InsertVertex;
    insert.Segment = target.Segment;
    insert.Index = target.Index + 1; // before the vertex the edge arrives at; after the last for a closing edge
    insert.Position = point;
    return {insert};
}
