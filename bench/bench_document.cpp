// The document of segments at 10^6 points: memory per point, the vertex and edge nearest the
// pointer, and every kind of edit with the grid kept up, as scripts/bench document runs it.
//
//   bench_document [SEGMENTS POINTS]
//       a document of SEGMENTS segments (1000 unless given) of POINTS points each (1000) on the
//       A0 sheet of SheetDocuments.h, built by FromJournal from the records Save would find in
//       the journal.
//       Prints key=value lines:
//         build_s, rss_bytes_per_point (resident growth over the build, the freed heap handed
//         back first), heap_bytes_per_point (the heap in use, mapped blocks too), placements_per_point;
//         history_heap_bytes_per_point and history_rss_bytes_per_point: the EditHistory of the
//         same journal clicked point by point (PressEdits, ClosePolygonEdits), history_steps of
//         it, told from the clicked document's own clicked_document_*_bytes_per_point by
//         letting the history go; sizeof_edit and sizeof_segment;
//         query_{vertex,edge}_{near,uniform,wide}_{median,p99}_us: NearestVertex and NearestEdge
//         within 10 pixels of 20000 positions near the lines (a vertex moved up to 15 pixels) and
//         anywhere on the sheet, and within 200 pixels near the lines;
//         edit_KIND_{median,max}_ms and undo_KIND_median_ms: EditHistory::Do of 200 edits of each
//         kind at random places (InverseOf, Apply and the grid), and the Undo after each;
//         long_KIND_median_ms: the same on one segment of 10^5 vertices added to the document,
//         edits that re-enter the grid from the vertex edited to the segment's end.
//         load_before and load_after: /proc/loadavg at the start and the end.
// Targets: a query within 1 ms, an edit within 20 ms, 64 bytes a point.

#include "Measuring.h"
#include "SheetDocuments.h"
#include "document/EditHistory.h"
#include "document/SegmentDocument.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The heap in use: the arena's chunks and the blocks malloc maps on their own (a vector of more
// than 128 KiB or so), which uordblks alone leaves out.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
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
    return MakeEdit(kind, std::uint32_t(segment), std::uint32_t(index));
}

// Each kind of edit at random places: Do timed, then the Undo that puts the document back.
void Edits(SegmentDocument &document, std::mt19937 &random, const char *prefix, int trials,
           const std::function<std::size_t()> &pickSegment, bool printUndo)
{
    EditHistory history(document);
    std::uniform_int_distribution<int> jitter(-10, 10);
    const auto segmentAt = [&](std::size_t s) -> const Segment & { return document.Segment(s); };
    const auto near = [&](const Vertex &v) { return SheetVertexAt(v.PixelX + jitter(random), v.PixelY + jitter(random)); };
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

// The undo history of the journal clicked point by point, as the window keeps it: the heap and
// the resident memory the history holds, told from the document's by letting the history go.
void HistoryMemory(const std::vector<JournalRecord> &journal, std::size_t total)
{
    SegmentDocument document;
    auto history = std::make_unique<EditHistory>(document);
    malloc_trim(0);
    const long residentBefore = ResidentKb();
    const std::size_t heapBefore = HeapInUse();
    const std::int64_t start = NowNs();
    ClickJournal(journal, [&]() -> const SegmentDocument & { return document; },
                 [&](const std::vector<Edit> &edits) { history->Do(edits); });
    const std::int64_t clickNs = NowNs() - start;
    malloc_trim(0);
    const long residentClicked = ResidentKb();
    const std::size_t heapClicked = HeapInUse();
    const std::size_t steps = history->UndoCount();
    history.reset();
    malloc_trim(0);
    const long residentAfter = ResidentKb();
    const std::size_t heapAfter = HeapInUse();
    std::printf("history_steps=%zu\nhistory_click_s=%.3f\n", steps, double(clickNs) / 1e9);
    std::printf("history_heap_bytes_per_point=%.1f\nhistory_rss_bytes_per_point=%.1f\n",
                double(heapClicked - heapAfter) / double(total),
                double(residentClicked - residentAfter) * 1024.0 / double(total));
    std::printf("clicked_document_heap_bytes_per_point=%.1f\nclicked_document_rss_bytes_per_point=%.1f\n",
                double(heapAfter - heapBefore) / double(total),
                double(residentAfter - residentBefore) * 1024.0 / double(total));
    std::printf("sizeof_edit=%zu\nsizeof_segment=%zu\n", sizeof(Edit), sizeof(Segment));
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
    std::printf("load_before=%s\n", LoadAverage().c_str());
    std::mt19937 random(20251213);
    const std::vector<JournalRecord> journal = SheetJournal(random, segments, points);
    const std::size_t total = std::size_t(segments) * std::size_t(points);

    malloc_trim(0);
    const long residentBefore = ResidentKb();
    const std::size_t heapBefore = HeapInUse();
    const std::int64_t buildStart = NowNs();
    SegmentDocument document = SegmentDocument::FromJournal(journal);
    const std::int64_t buildNs = NowNs() - buildStart;
    malloc_trim(0);
    const long residentAfter = ResidentKb();
    const std::size_t heapAfter = HeapInUse();

    std::printf("points=%zu\nsegments=%zu\nbuild_s=%.3f\n", document.PointCount(), document.SegmentCount(), double(buildNs) / 1e9);
    std::printf("rss_bytes_per_point=%.1f\nheap_bytes_per_point=%.1f\nplacements_per_point=%.3f\n",
                double(residentAfter - residentBefore) * 1024.0 / double(total),
                double(heapAfter - heapBefore) / double(total), double(document.Index().PlacementCount()) / double(total));
    std::fflush(stdout);

    HistoryMemory(journal, total);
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
    std::printf("load_after=%s\n", LoadAverage().c_str());
    return 0;
}
