#pragma once
// Segments held in memory, handed out as the journal hands them to the GIS writers; and one
// that fails part-way, as a journal that cannot be read does.

#include "errors/Errors.h"
#include "gisexport/MapSegments.h"

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

class MemorySegments : public SegmentSource {
public:
    MemorySegments() = default;
    explicit MemorySegments(std::vector<MapSegment> segments) : segments_(std::move(segments)) {}

    void Rewind() override { next_ = 0; }
    bool Next(MapSegment &segment) override
    {
        if (next_ == failAt_)
            throw InOutError(InOut::ReadBeyondEnd);
        if (next_ >= segments_.size())
            return false;
        segment = segments_[next_++];
        return true;
    }

    // Next raises the journal's "Read beyond end of file" when asked for segment `index` (from 0).
    void FailAt(std::size_t index) { failAt_ = index; }
    const std::vector<MapSegment> &Segments() const { return segments_; }

private:
    std::vector<MapSegment> segments_;
    std::size_t next_ = 0;
    std::size_t failAt_ = static_cast<std::size_t>(-1);
};

// A segment of points without pixels.
inline MapSegment SegmentOf(bool closed, std::initializer_list<std::pair<double, double>> points)
{
    MapSegment segment;
    segment.Closed = closed;
    for (const auto &[x, y] : points)
        segment.Points.push_back(MapPoint {x, y, false, 0, 0});
    return segment;
}

// The same with pixels: the first point's pixel is `column`, `row`, and each next one a pixel on.
inline MapSegment SegmentWithPixels(bool closed, std::initializer_list<std::pair<double, double>> points,
                                    int column, int row)
{
    MapSegment segment = SegmentOf(closed, points);
    for (MapPoint &point : segment.Points) {
        point.HasPixel = true;
        point.PixelX = column++;
        point.PixelY = row;
    }
    return segment;
}
