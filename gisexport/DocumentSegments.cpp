/*
 * Hands the document's segments out one at a time, each vertex turned into a map point that keeps
 * its pixel, with Rewind setting the walk back to the first segment.
 */
#include "gisexport/DocumentSegments.h"

#include <cmath>

namespace {

MapPoint PointOf(const Vertex &vertex)
{
    return MapPoint {vertex.MapX, vertex.MapY, true, vertex.PixelX, vertex.PixelY};
}

} // namespace

bool DocumentSegments::Next(MapSegment &segment)
{
    if (next_ >= segments_.size())
        return false;
    const Segment &source = segments_[next_++];
    segment.Closed = source.Closed;
    segment.Name = source.Name;
    segment.Code = source.Code;
    segment.Points.clear();
    segment.Points.reserve(source.Vertices.size() + 1);
    for (const Vertex &vertex : source.Vertices) {
        // Checked after scaling, so a value finite in document units but overflowing once written,
        // such as 1e308 with a scale of 100, still empties the segment; returning true keeps the
        // walk going, so later segments keep their numbers.
        if (!std::isfinite(vertex.MapX * scale_) || !std::isfinite(vertex.MapY * scale_)) {
            segment.Points.clear();
            return true;
        }
        segment.Points.push_back(PointOf(vertex));
    }
    if (source.Closed && !source.Vertices.empty())
        segment.Points.push_back(PointOf(source.Vertices.front()));
    return true;
}
