#pragma once
// A boundary file on disk as a source of segments, for the GIS writers. The whole file is
// checked when it is opened, every line of it, so that a malformed line is reported before
// anything is written; then the segments are read one at a time, as often as a writer asks,
// and never held in memory together.
//
// After the five header lines come the point lines; "-1" stands before every segment but the
// first and ends the file. A file saved with no points holds the header and a single "-1".
// The file's units are those of its point lines, all of one form.

#include "conversion/BoundaryFileHeader.h"
#include "conversion/BoundaryPointLine.h"
#include "conversion/LineReader.h"
#include "files/RegularFile.h"
#include "gisexport/MapSegments.h"

#include <cstdint>
#include <optional>
#include <string>

class BoundaryFileReader : public SegmentSource {
public:
    // Opens `path` and checks all of it. Raises InOutError or NotRegularFileError when it
    // cannot be read, BoundaryFileError ("<path>:<line>: <what is wrong>") at its first
    // malformed line.
    explicit BoundaryFileReader(const std::string &path);

    const std::string &Path() const { return file_.Path(); }
    const BoundaryFileHeader &Header() const { return header_; }

    // The units of the point lines; nothing for a file without points.
    std::optional<BoundaryUnits> Units() const { return units_; }
    bool DegreeUnits() const { return units_ == BoundaryUnits::Degrees; }
    std::int64_t SegmentCount() const { return segmentCount_; }
    std::int64_t PointCount() const { return pointCount_; }

    // Each line is checked again as it is read, so a file changed since it was opened raises
    // BoundaryFileError rather than give other segments.
    void Rewind() override;
    bool Next(MapSegment &segment) override;

private:
    void ReadHeader(std::array<std::string, BoundaryHeaderLines> &lines);
    [[noreturn]] void Malformed(const std::string &problem) const;

    RegularFile file_;
    LineReader lines_;
    BoundaryFileHeader header_;
    std::optional<BoundaryUnits> units_;
    std::int64_t segmentCount_ = 0;
    std::int64_t pointCount_ = 0;
    bool finished_ = false;
    // The first and the latest point line of the segment being read: a segment is closed when
    // they are the same text.
    std::string firstLine_;
    std::string lastLine_;
};
