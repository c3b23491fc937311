/*
 * Builds the benchmark's synthetic digitizing input. Random open meanders and closed wobbly rings
 * become vertices on the sheet, and those vertices become journal records. ClickJournal then
 * replays the records as presses and Close Polygon edits. Every random draw comes from the
 * caller's generator, so one seed always gives one journal.
 */
#include "SheetDocuments.h"

#include "document/DigitizingEdits.h"

#include <algorithm>
#include <cmath>

Vertex SheetVertexAt(double x, double y)
{
    // Rounds and then clamps, so a point off the sheet lands on its edge: (100.4, 27999.6) becomes
    // pixel (100, 27999) and map (250.25, 300.0025), with rows counted from the bottom.
    const int px = std::clamp(int(std::lround(x)), 0, SheetWidth - 1);
    const int py = std::clamp(int(std::lround(y)), 0, SheetHeight - 1);
    return {px, py, 250.0 + px * 0.0025, 300.0 + (SheetHeight - py) * 0.0025};
}

std::vector<Vertex> Meander(std::mt19937 &random, int points, double step)
{
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> turn(0, 0.15);
    // The start lies at least 500 pixels in from every edge, and the heading is random.
    double x = 500 + unit(random) * (SheetWidth - 1000), y = 500 + unit(random) * (SheetHeight - 1000);
    double heading = unit(random) * 2 * M_PI;
    std::vector<Vertex> vertices;
    for (int i = 0; i < points; ++i) {
        vertices.push_back(SheetVertexAt(x, y));
        heading += turn(random);
        const double length = step + unit(random) * 6;
        double nx = x + std::cos(heading) * length, ny = y + std::sin(heading) * length;
        // A step that would leave the sheet is taken in the opposite direction instead.
        if (nx < 0 || ny < 0 || nx >= SheetWidth || ny >= SheetHeight) {
            heading += M_PI;
            nx = x + std::cos(heading) * length;
            ny = y + std::sin(heading) * length;
        }
        x = nx;
        y = ny;
    }
    return vertices;
}

namespace {

std::vector<Vertex> Ring(std::mt19937 &random, int points)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double rx = 100 + unit(random) * 500, ry = 100 + unit(random) * 500;
    // The centre is drawn so that the unwobbled ellipse fits on the sheet; the wobble can reach 15
    // percent beyond it, and SheetVertexAt clamps that.
    const double cx = rx + unit(random) * (SheetWidth - 2 * rx), cy = ry + unit(random) * (SheetHeight - 2 * ry);
    const double a = unit(random) * 6, b = unit(random) * 6;
    std::vector<Vertex> vertices;
    for (int i = 0; i < points; ++i) {
        // The points are evenly spaced in angle and stop one step short of the first; SheetJournal
        // adds the closing copy.
        const double angle = 2 * M_PI * i / points;
        const double wobble = 1 + 0.1 * std::sin(3 * angle + a) + 0.05 * std::sin(7 * angle + b);
        vertices.push_back(SheetVertexAt(cx + rx * wobble * std::cos(angle), cy + ry * wobble * std::sin(angle)));
    }
    return vertices;
}

JournalRecord RecordOf(const Vertex &v, bool start)
{
    return {std::uint8_t(start ? 1 : 0), v.PixelX, v.PixelY, v.MapX, v.MapY};
}

Vertex VertexOf(const JournalRecord &record)
{
    return {record.PixelX, record.PixelY, record.MapX, record.MapY};
}

} // namespace

std::vector<JournalRecord> SheetJournal(std::mt19937 &random, int segments, int points)
{
    std::vector<JournalRecord> records;
    // Each segment gives `points` records, and a closed one gives one more.
    records.reserve(std::size_t(segments) * std::size_t(points + 1));
    for (int s = 0; s < segments; ++s) {
        const bool closed = s % 2 == 1;
        const std::vector<Vertex> vertices = closed ? Ring(random, points) : Meander(random, points, 8);
        for (std::size_t i = 0; i < vertices.size(); ++i)
            records.push_back(RecordOf(vertices[i], i == 0));
        if (closed)
            records.push_back(RecordOf(vertices.front(), false));
    }
    return records;
}

void ClickJournal(const std::vector<JournalRecord> &records, const std::function<const SegmentDocument &()> &document,
                  const std::function<void(const std::vector<Edit> &)> &apply)
{
    std::size_t first = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const JournalRecord &record = records[i];
        if (record.StartsSegment())
            first = i;
        const bool endsSegment = i + 1 == records.size() || records[i + 1].StartsSegment();
        // A closing copy ends its segment, sits at least two records after the start and equals
        // the start with its flag cleared. For S, A, B, S' the fourth record becomes Close
        // Polygon, and an open line that returns to its start is closed the same way.
        const bool closingCopy = !record.StartsSegment() && endsSegment && i >= first + 2 && record == [&] {
            JournalRecord start = records[first];
            start.StartFlag = 0;
            return start;
        }();
        if (closingCopy)
            apply(ClosePolygonEdits(document(), false));
        else
            apply(PressEdits(document(), record.StartsSegment(), VertexOf(record)));
    }
}
