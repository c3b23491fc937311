#pragma once
// The document's segments handed to the GIS writers as they take segments: a closed segment
// with the copy of its first vertex at its end (the document holds it once), each vertex with
// the pixel it was digitized at, and the segment's name and code. What File > Export and the
// boundary file's companion write.
//
// A GIS layer has no place for a co-ordinate that is not a finite number (GeoPackage's extent
// of the layer would be no number): a segment with one, in the written units, is handed out
// without points, so that it has no feature but keeps its number.

#include "document/Segment.h"
#include "gisexport/MapSegments.h"

#include <cstddef>
#include <vector>

class DocumentSegments : public SegmentSource {
public:
    explicit DocumentSegments(const std::vector<Segment> &segments) : segments_(segments) {}

    // The factor from the document's units to the written ones (GisExportPlan::Scale).
    void WrittenScale(double scale) { scale_ = scale; }

    void Rewind() override { next_ = 0; }
    bool Next(MapSegment &segment) override;

private:
    const std::vector<Segment> &segments_; // not owned
    std::size_t next_ = 0;
    double scale_ = 1;
};
