// A boundary file of any bytes, as `qorn-digitizer convert` reads one: it is either refused
// with its file and line named, or read; a file read gives, pass after pass, the same segments,
// as many as it counted, none of them empty, every point finite, each closed one ending where
// it began and in the units the file's form gives.

#include "FuzzFolder.h"

#include "conversion/BoundaryFileError.h"
#include "conversion/BoundaryFileReader.h"
#include "errors/Errors.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<MapSegment> ReadAll(BoundaryFileReader &reader)
{
    std::vector<MapSegment> segments;
    MapSegment segment;
    while (reader.Next(segment))
        segments.push_back(segment);
    return segments;
}

bool Same(const std::vector<MapSegment> &a, const std::vector<MapSegment> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].Closed != b[i].Closed || a[i].Points.size() != b[i].Points.size())
            return false;
        for (std::size_t j = 0; j < a[i].Points.size(); ++j)
            if (a[i].Points[j].X != b[i].Points[j].X || a[i].Points[j].Y != b[i].Points[j].Y)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = FuzzPath("input.bdy");
    WriteFuzzFile(path, data, size);
    try {
        BoundaryFileReader reader(path);
        const std::vector<MapSegment> first = ReadAll(reader);
        if (static_cast<std::int64_t>(first.size()) != reader.SegmentCount())
            FuzzFailure("a file counted " + std::to_string(reader.SegmentCount()) + " segments and gave "
                        + std::to_string(first.size()));
        std::int64_t points = 0;
        for (const MapSegment &segment : first) {
            if (segment.Points.empty())
                FuzzFailure("an empty segment was given");
            for (const MapPoint &point : segment.Points)
                if (!std::isfinite(point.X) || !std::isfinite(point.Y) || point.HasPixel)
                    FuzzFailure("a point that no boundary file line can hold");
            if (segment.Closed
                && (segment.Points.size() < 2 || segment.Points.front().X != segment.Points.back().X
                    || segment.Points.front().Y != segment.Points.back().Y))
                FuzzFailure("a closed segment that does not end where it began");
            points += static_cast<std::int64_t>(segment.Points.size());
        }
        if (points != reader.PointCount())
            FuzzFailure("a file counted other points than it gave");
        reader.Rewind();
        if (!Same(ReadAll(reader), first))
            FuzzFailure("a second pass gave other segments");
    } catch (const BoundaryFileError &error) {
        if (error.File() != path || error.Line() < 1)
            FuzzFailure(std::string("a refusal that names no line of the file: ") + error.what());
    }
    return 0;
}
