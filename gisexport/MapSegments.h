#pragma once
// What the GIS writers are given: the digitized segments one at a time, each with its points
// in the calibration's units (kilometres or degrees, easting or longitude first) and, where it
// is known, the pixel each point was digitized at. The journal and a boundary file both hand
// their segments this way, so a million points never need to be in memory together; the
// document, which holds them already, hands them so too.

#include <cstdint>
#include <string>
#include <vector>

struct MapPoint {
    double X = 0;
    double Y = 0;
    bool HasPixel = false; // a boundary file read back knows no pixels
    std::int32_t PixelX = 0; // screen form: column, row counted down from the top
    std::int32_t PixelY = 0;
};

struct MapSegment {
    std::vector<MapPoint> Points;
    // Ends where it began: Close Polygon's copy of the first point is the last point.
    bool Closed = false;
    // What the user called the segment; empty where the source knows nothing of it (a
    // boundary file holds no names).
    std::string Name;
    std::string Code;
};

// The segments in order. Next fills `segment` (reusing its storage) and returns false when
// there are no more; Rewind starts again from the first, for a writer that needs two passes.
// Both raise the source's own errors (a journal's InOutError, a file's line error).
class SegmentSource {
public:
    virtual ~SegmentSource() = default;
    virtual void Rewind() = 0;
    virtual bool Next(MapSegment &segment) = 0;
};
