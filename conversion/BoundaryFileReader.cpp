/*
 * The constructor reads the header, walks every segment once to check and count it, and then
 * rewinds, so a writer's first Next starts at the first segment. Next reads point lines until a
 * "-1" ends a segment. It checks each line's form and that all lines share one units form, and it
 * releases the line reader at the end. Rewind reads and checks the header again before segments
 * can be read again. units_ is set on the first pass, and every later pass compares against it.
 */
#include "conversion/BoundaryFileReader.h"

#include "conversion/BoundaryFileError.h"

namespace {

// Stands before every segment but the first, and ends the file.
constexpr std::string_view SegmentSeparator = "-1";

const char *UnitsName(BoundaryUnits units)
{
    return units == BoundaryUnits::Degrees ? "degrees" : "kilometres";
}

} // namespace

// lines_ takes file_'s descriptor, so file_ must stay declared before lines_: members are built in
// the order they are declared.
BoundaryFileReader::BoundaryFileReader(const std::string &path)
    : file_(path)
    , lines_(file_.Descriptor(), path)
{
    std::array<std::string, BoundaryHeaderLines> headerLines;
    ReadHeader(headerLines);
    header_ = ReadBoundaryHeader(headerLines);

    MapSegment segment;
    while (Next(segment)) {
        ++segmentCount_;
        pointCount_ += std::int64_t(segment.Points.size());
    }
    // The counting pass has used up the reader, so it must be rewound before a writer calls Next.
    Rewind();
}

void BoundaryFileReader::ReadHeader(std::array<std::string, BoundaryHeaderLines> &lines)
{
    for (std::string &line : lines) {
        const auto read = lines_.Next();
        // LineNumber() of 0 means not one line could be read.
        if (!read && lines_.LineNumber() == 0)
            throw BoundaryFileError(Path(), 1, "not a boundary file (empty)");
        // Three lines and then the end give "truncated: the header has 3 of its 5 lines".
        // LineNumber() counts the lines read so far.
        if (!read)
            throw BoundaryFileError(Path(), lines_.LineNumber(),
                                    "truncated: the header has " + std::to_string(lines_.LineNumber())
                                        + " of its " + std::to_string(BoundaryHeaderLines) + " lines");
        if (!IsHeaderLine(*read))
            Malformed("not a boundary file (header line not in braces): " + QuotedLine(*read));
        line = *read;
    }
}

void BoundaryFileReader::Rewind()
{
    lines_.Rewind();
    std::array<std::string, BoundaryHeaderLines> headerLines;
    ReadHeader(headerLines);
    // finished_ is cleared only after the header has been checked again, so a failed Rewind leaves
    // the reader finished.
    finished_ = false;
}

bool BoundaryFileReader::Next(MapSegment &segment)
{
    if (finished_)
        return false;
    // The caller may reuse one segment, so the previous segment's points are dropped here.
    segment.Points.clear();
    segment.Closed = false;
    for (;;) {
        const auto line = lines_.Next();
        if (!line) {
            // A "-1" has ended the segment before; a file that stops anywhere else was cut short.
            if (segment.Points.empty() && lines_.LineNumber() > std::int64_t(BoundaryHeaderLines)) {
                finished_ = true;
                lines_.Release();
                return false;
            }
            Malformed("truncated: the file ends without its final -1");
        }
        if (*line == SegmentSeparator) {
            if (!segment.Points.empty()) {
                // A segment is closed only if it has more than one point and its first and last
                // lines are the same text. "1,2" and "1.0,2" do not match, and a single point is
                // never closed.
                segment.Closed = segment.Points.size() > 1 && lastLine_ == firstLine_;
                return true;
            }
            if (lines_.LineNumber() > std::int64_t(BoundaryHeaderLines) + 1)
                Malformed("an empty segment: -1 twice in a row");
            // Right after the header, a "-1" is only the end of a file without points.
            if (lines_.Next())
                throw BoundaryFileError(Path(), std::int64_t(BoundaryHeaderLines) + 1,
                                        "a -1 first: the first segment needs no -1 before it");
            finished_ = true;
            lines_.Release();
            return false;
        }
        // The point is added before it is read. A bad line throws, so the half-filled segment
        // never reaches the caller.
        MapPoint &point = segment.Points.emplace_back();
        switch (const PointLineReading reading = ReadPointLine(*line, point)) {
        // Malformed never returns, so these cases do not fall through.
        case PointLineReading::NotAPoint:
            Malformed("not a point: " + QuotedLine(*line));
        case PointLineReading::OutOfRange:
            Malformed("number out of range: " + QuotedLine(*line));
        case PointLineReading::Kilometres:
        case PointLineReading::Degrees: {
            const BoundaryUnits units = reading == PointLineReading::Degrees ? BoundaryUnits::Degrees
                                                                              : BoundaryUnits::Kilometres;
            // The first point line fixes the file's units. units_ survives Rewind, so each later
            // pass is checked against the first.
            if (!units_)
                units_ = units;
            else if (*units_ != units)
                Malformed(std::string("a point in ") + UnitsName(units) + " among points in "
                          + UnitsName(*units_) + ": " + QuotedLine(*line));
            break;
        }
        }
        if (segment.Points.size() == 1)
            firstLine_.assign(*line);
        lastLine_.assign(*line);
    }
}

void BoundaryFileReader::Malformed(const std::string &problem) const
{
    // The line number is that of the last line read, which is the one at fault.
    throw BoundaryFileError(Path(), lines_.LineNumber(), problem);
}
