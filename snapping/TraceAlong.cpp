/*
 * Collects the vertices met between two vertices of a segment: an open segment is walked in the
 * direction of rising or falling index, while a closed one has both ways measured in pixels by
 * LengthOf and the shorter walked by Walk, both stepping with the same wrapping index.
 */
#include "snapping/TraceAlong.h"

#include <cmath>

namespace {

double PixelDistance(const Vertex &a, const Vertex &b)
{
    return std::hypot(double(a.PixelX) - b.PixelX, double(a.PixelY) - b.PixelY);
}

// The vertices from `from` (left out) to `to` (kept), stepping by `step` round `count`.
std::vector<Vertex> Walk(const std::vector<Vertex> &vertices, std::uint32_t from, std::uint32_t to, int step)
{
    const auto count = static_cast<std::int64_t>(vertices.size());
    std::vector<Vertex> walked;
    for (std::int64_t at = from; at != to;) {
        // Adding count after % keeps the index non-negative: with 5 vertices, at 0 and step -1
        // gives (-1 % 5 + 5) % 5 = 4.
        at = ((at + step) % count + count) % count;
        walked.push_back(vertices[static_cast<std::size_t>(at)]);
    }
    return walked;
}

double LengthOf(const std::vector<Vertex> &vertices, std::uint32_t from, std::uint32_t to, int step)
{
    const auto count = static_cast<std::int64_t>(vertices.size());
    double length = 0;
    for (std::int64_t at = from; at != to;) {
        const std::int64_t next = ((at + step) % count + count) % count;
        length += PixelDistance(vertices[static_cast<std::size_t>(at)], vertices[static_cast<std::size_t>(next)]);
        at = next;
    }
    return length;
}

} // namespace

std::vector<Vertex> TraceAlong(const Segment &segment, std::uint32_t from, std::uint32_t to)
{
    const std::vector<Vertex> &vertices = segment.Vertices;
    // Both indices must be vertices, or the walks below would never meet `to`.
    if (from == to || from >= vertices.size() || to >= vertices.size())
        return {};
    if (!segment.Closed)
        return Walk(vertices, from, to, to > from ? 1 : -1);
    // With "<=", a tie goes forward.
    const bool forward = LengthOf(vertices, from, to, 1) <= LengthOf(vertices, from, to, -1);
    return Walk(vertices, from, to, forward ? 1 : -1);
}
