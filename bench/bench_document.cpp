// The document of segments at 10^6 points: memory per point, the vertex and edge nearest the
// pointer, and every kind of edit with the grid kept up, as scripts/bench document runs it.
//
//   bench_document [SEGMENTS POINTS]
//       a document of SEGMENTS segments (1000 unless given) of POINTS points each (1000) on a
//       20000 x 28000 sheet (an A0 scan at 600 dpi): every second segment a meandering line of
//       8 to 14 pixel steps, as contours are digitized, the others closed wobbly rings 200 to
//       1200 pixels across. Built by FromJournal from the records Save would find in the journal.
//       Prints key=value lines:
//         build_s, rss_bytes_per_point (resident growth over the build, the freed heap handed
//         back first), heap_bytes_per_point (the heap in use), placements_per_point;
//         query_{vertex,edge}_{near,uniform,wide}_{median,p99}_us: NearestVertex and NearestEdge
//         within 10 pixels of 20000 positions near the lines (a vertex moved up to 15 pixels) and
//         anywhere on the sheet, and within 200 pixels near the lines;
//         edit_KIND_{median,max}_ms and undo_KIND_median_ms: EditHistory::Do of 200 edits of each
//         kind at random places (InverseOf, Apply and the grid), and the Undo after each;
//         long_KIND_median_ms: the same on one segment of 10^5 vertices added to the document,
//         edits that re-enter the grid from the vertex edited to the segment's end.
// Targets: a query within 1 ms, an edit within 20 ms, 64 bytes a point.

#include "Measuring.h"
#include "document/EditHistory.h"
#include "document/SegmentDocument.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int SheetWidth = 20000;
constexpr int SheetHeight = 28000;

Vertex At(double x, double y)
{
    const int px = std::clamp(int(std::lround(x)), 0, SheetWidth - 1);
    const int py = std::clamp(int(std::lround(y)), 0, SheetHeight - 1);
    // 2.5 m pixels, in kilometres of a national grid, northing up.
    return {px, py, 250.0 + px * 0.0025, 300.0 + (SheetHeight - py) * 0.0025};
}

// A line wandering as a contour does, turning a little at every step, kept on the sheet.
std::vector<Vertex> Meander(std::mt19937 &random, int points, double step)
{
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> turn(0, 0.15);
    double x = 500 + unit(random) * (SheetWidth - 1000), y = 500 + unit(random) * (SheetHeight - 1000);
    double heading = unit(random) * 2 * M_PI;
    std::vector<Vertex> vertices;
    for (int i = 0; i < points; ++i) {
        vertices.push_back(At(x, y));
        heading += turn(random);
        const double length = step + unit(random) * 6;
        double nx = x + std::cos(heading) * length, ny = y + std::sin(heading) * length;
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

// A wobbly ring, as a wood or a lake is digitized.
std::vector<Vertex> Ring(std::mt19937 &random, int points)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double rx = 100 + unit(random) * 500, ry = 100 + unit(random) * 500;
    const double cx = rx + unit(random) * (SheetWidth - 2 * rx), cy = ry + unit(random) * (SheetHeight - 2 * ry);
    const double a = unit(random) * 6, b = unit(random) * 6;
    std::vector<Vertex> vertices;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * M_PI * i / points;
        const double wobble = 1 + 0.1 * std::sin(3 * angle + a) + 0.05 * std::sin(7 * angle + b);
        vertices.push_back(At(cx + rx * wobble * std::cos(angle), cy + ry * wobble * std::sin(angle)));
    }
    return vertices;
}

JournalRecord RecordOf(const Vertex &v, bool start)
{
    return {std::uint8_t(start ? 1 : 0), v.PixelX, v.PixelY, v.MapX, v.MapY};
}

std::vector<JournalRecord> JournalOf(std::mt19937 &random, int segments, int points)
{
    std::vector<JournalRecord> records;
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

double Micro(std::int64_t ns) { return double(ns) / 1e3; }
double Milli(std::int64_t ns) { return double(ns) / 1e6; }

std::int64_t Percentile(std::vector<std::int64_t> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

void Queries(const SegmentDocument &document, std::mt19937 &random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    struct Case {
        const char *name;
        bool nearLines;
        double radius;
    };
    volatile double sink = 0;
    for (const Case &c : {Case{"near", true, 10}, Case{"uniform", false, 10}, Case{"wide", true, 200}}) {
        std::vector<std::int64_t> vertexNs, edgeNs;
        int vertexFound = 0, edgeFound = 0;
        for (int i = 0; i < 20000; ++i) {
            double x = unit(random) * SheetWidth, y = unit(random) * SheetHeight;
            if (c.nearLines) {
                const Segment &segment = document.Segment(std::size_t(random() % document.SegmentCount()));
                const Vertex &v = segment.Vertices[random() % segment.Vertices.size()];
                x = v.PixelX + (unit(random) - 0.5) * 30;
                y = v.PixelY + (unit(random) - 0.5) * 30;
            }
            std::int64_t start = NowNs();
            const auto vertex = document.NearestVertex(x, y, c.radius);
            vertexNs.push_back(NowNs() - start);
            start = NowNs();
            const auto edge = document.NearestEdge(x, y, c.radius);
            edgeNs.push_back(NowNs() - start);
            vertexFound += vertex ? 1 : 0;
            edgeFound += edge ? 1 : 0;
            sink = sink + (vertex ? vertex->Distance : 0) + (edge ? edge->Distance : 0);
        }
        std::printf("query_vertex_%s_median_us=%.2f\nquery_vertex_%s_p99_us=%.2f\nquery_vertex_%s_found=%.3f\n", c.name,
                    Micro(Median(vertexNs)), c.name, Micro(Percentile(vertexNs, 0.99)), c.name, vertexFound / 20000.0);
        std::printf("query_edge_%s_median_us=%.2f\nquery_edge_%s_p99_us=%.2f\nquery_edge_%s_found=%.3f\n", c.name,
                    Micro(Median(edgeNs)), c.name, Micro(Percentile(edgeNs, 0.99)), c.name, edgeFound / 20000.0);
    }
}

Edit Make(EditKind kind, std::size_t segment, std::size_t index = 0)
{
    Edit edit;
    edit.Kind = kind;
    edit.Segment = std::uint32_t(segment);
    edit.Index = std::uint32_t(index);
    return edit;
}

// Each kind of edit at random places: Do timed, then the Undo that puts the document back.
void Edits(SegmentDocument &document, std::mt19937 &random, const char *prefix, int trials,
           const std::function<std::size_t()> &pickSegment, bool printUndo)
{
    EditHistory history(document);
    std::uniform_int_distribution<int> jitter(-10, 10);
    const auto segmentAt = [&](std::size_t s) -> const Segment & { return document.Segment(s); };
    const auto near = [&](const Vertex &v) { return At(v.PixelX + jitter(random), v.PixelY + jitter(random)); };
    const auto middle = [&](std::size_t s) { return segmentAt(s).Vertices.size() / 2; };
    const auto openSegment = [&] {
        for (;;) {
            const std::size_t s = pickSegment();
            if (!segmentAt(s).Closed && segmentAt(s).Vertices.size() >= 3)
                return s;
        }
    };

    struct Kind {
        const char *name;
        std::function<Edit()> make;
    };
    const std::size_t last = document.SegmentCount() - 1;
    const std::vector<Kind> kinds = {
        {"append_last", [&] { Edit e = Make(EditKind::AppendVertex, last); e.Position = near(segmentAt(last).Vertices.back()); return e; }},
        {"append_new", [&] { Edit e = Make(EditKind::AppendVertex, document.SegmentCount()); e.Position = near(segmentAt(pickSegment()).Vertices[0]); return e; }},
        {"append_older", [&] { const std::size_t s = pickSegment(); Edit e = Make(EditKind::AppendVertex, s); e.Position = near(segmentAt(s).Vertices.back()); return e; }},
        {"remove_last", [&] { return Make(EditKind::RemoveLastVertex, 0); }},
        {"move", [&] { const std::size_t s = pickSegment(); const std::size_t i = random() % segmentAt(s).Vertices.size(); Edit e = Make(EditKind::MoveVertex, s, i); e.Position = near(segmentAt(s).Vertices[i]); return e; }},
        {"insert_middle", [&] { const std::size_t s = pickSegment(); const std::size_t i = middle(s); Edit e = Make(EditKind::InsertVertex, s, i); e.Position = near(segmentAt(s).Vertices[i]); return e; }},
        {"insert_first", [&] { const std::size_t s = pickSegment(); Edit e = Make(EditKind::InsertVertex, s, 0); e.Position = near(segmentAt(s).Vertices[0]); return e; }},
        {"delete_first", [&] { return Make(EditKind::DeleteVertex, pickSegment(), 0); }},
        {"delete_middle", [&] { const std::size_t s = pickSegment(); return Make(EditKind::DeleteVertex, s, middle(s)); }},
        {"insert_segment", [&] { Edit e = Make(EditKind::InsertSegment, pickSegment()); e.Whole = segmentAt(pickSegment()); for (Vertex &v : e.Whole.Vertices) v = near(v); return e; }},
        {"delete_segment", [&] { return Make(EditKind::DeleteSegment, pickSegment()); }},
        {"split", [&] { const std::size_t s = openSegment(); return Make(EditKind::SplitSegment, s, middle(s)); }},
        {"close_or_open", [&] { const std::size_t s = pickSegment(); Edit e = Make(EditKind::SetClosed, s); e.Closed = !segmentAt(s).Closed; return e; }},
        {"attributes", [&] { Edit e = Make(EditKind::SetAttributes, pickSegment()); e.Whole.Name = "River"; e.Whole.Code = "R1"; return e; }},
    };
    for (const Kind &kind : kinds) {
        std::vector<std::int64_t> doNs, undoNs;
        for (int t = 0; t < trials; ++t) {
            const Edit edit = kind.make();
            std::int64_t start = NowNs();
            history.Do(edit);
            doNs.push_back(NowNs() - start);
            start = NowNs();
            history.Undo();
            undoNs.push_back(NowNs() - start);
        }
        std::printf("%s_%s_median_ms=%.4f\n%s_%s_max_ms=%.4f\n", prefix, kind.name, Milli(Median(doNs)), prefix, kind.name,
                    Milli(*std::max_element(doNs.begin(), doNs.end())));
        if (printUndo)
            std::printf("undo_%s_median_ms=%.4f\n", kind.name, Milli(Median(undoNs)));
    }
    // A join: what a split left, joined again.
    std::vector<std::int64_t> joinNs;
    for (int t = 0; t < trials; ++t) {
        const std::size_t s = openSegment();
        history.Do(Make(EditKind::SplitSegment, s, middle(s)));
        const std::int64_t start = NowNs();
        history.Do(Make(EditKind::JoinSegments, s));
        joinNs.push_back(NowNs() - start);
        history.Undo();
        history.Undo();
    }
    std::printf("%s_join_median_ms=%.4f\n%s_join_max_ms=%.4f\n", prefix, Milli(Median(joinNs)), prefix,
                Milli(*std::max_element(joinNs.begin(), joinNs.end())));
}

} // namespace

int main(int argc, char **argv)
{
    const int segments = argc > 2 ? std::atoi(argv[1]) : 1000;
    const int points = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (segments < 2 || points < 3) {
        std::fprintf(stderr, "usage: bench_document [SEGMENTS POINTS] (at least 2 segments of 3 points)\n");
        return 2;
    }
    std::mt19937 random(20251213);
    const std::vector<JournalRecord> journal = JournalOf(random, segments, points);
    const std::size_t total = std::size_t(segments) * std::size_t(points);

    malloc_trim(0);
    const long residentBefore = ResidentKb();
    const std::size_t heapBefore = mallinfo2().uordblks;
    const std::int64_t buildStart = NowNs();
    SegmentDocument document = SegmentDocument::FromJournal(journal);
    const std::int64_t buildNs = NowNs() - buildStart;
    malloc_trim(0);
    const long residentAfter = ResidentKb();
    const std::size_t heapAfter = mallinfo2().uordblks;

    std::printf("points=%zu\nsegments=%zu\nbuild_s=%.3f\n", document.PointCount(), document.SegmentCount(), double(buildNs) / 1e9);
    std::printf("rss_bytes_per_point=%.1f\nheap_bytes_per_point=%.1f\nplacements_per_point=%.3f\n",
                double(residentAfter - residentBefore) * 1024.0 / double(total),
                double(heapAfter - heapBefore) / double(total), double(document.Index().PlacementCount()) / double(total));
    std::fflush(stdout);

    Queries(document, random);
    std::fflush(stdout);

    const auto anySegment = [&] { return std::size_t(random() % document.SegmentCount()); };
    Edits(document, random, "edit", 200, anySegment, true);
    std::fflush(stdout);

    // One segment of 10^5 vertices among the others, edited where it costs most.
    Edit longLine = Make(EditKind::InsertSegment, document.SegmentCount() / 2);
    longLine.Whole.Vertices = Meander(random, 100000, 8);
    document.Apply(longLine);
    const std::size_t longSegment = longLine.Segment;
    Edits(document, random, "long", 20, [&] { return longSegment; }, false);
    return 0;
}
