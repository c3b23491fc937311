// The segment list over a large document: what a Refresh costs after each click or edit, when
// nothing in the rows changed and when one segment did, and what the rows on screen cost.
//
//   bench_segmentlist [SEGMENTS POINTS]
//       SEGMENTS segments (100000 unless given) of POINTS points each (10). Prints key=value
//       lines: build_ms (the model made over the document), refresh_unchanged_ms,
//       refresh_moved_ms (one vertex moved), refresh_appended_ms (a segment added),
//       screen_ms (every column of 40 rows, lengths and areas measured afresh); each the median
//       of 21 runs.

#include "document/SegmentDocument.h"
#include "segmentlist/SegmentListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double MedianMs(const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    return times[10];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int segments = argc > 2 ? std::atoi(argv[1]) : 100000;
    const int points = argc > 2 ? std::atoi(argv[2]) : 10;
    std::vector<Segment> all(static_cast<std::size_t>(segments));
    for (int s = 0; s < segments; ++s) {
        all[std::size_t(s)].Closed = s % 2 == 0;
        for (int p = 0; p < points; ++p)
            all[std::size_t(s)].Vertices.push_back(Vertex {p, s % 28000, 250.0 + p * 0.0025, 300.0 + s * 0.0025});
    }
    SegmentDocument document(std::move(all));

    QElapsedTimer timer;
    timer.start();
    SegmentListModel model(&document);
    std::printf("build_ms=%.3f\n", timer.nsecsElapsed() / 1e6);
    std::printf("refresh_unchanged_ms=%.3f\n", MedianMs([&] { model.Refresh(); }));
    int step = 0;
    std::printf("refresh_moved_ms=%.3f\n", MedianMs([&] {
                    Edit move;
                    move.Kind = EditKind::MoveVertex;
                    move.Segment = static_cast<std::uint32_t>(segments / 2);
                    move.Position = Vertex {1, 1, 100.0 + ++step, 200.0};
                    document.Apply(move);
                    model.Refresh();
                }));
    std::printf("refresh_appended_ms=%.3f\n", MedianMs([&] {
                    Edit append;
                    append.Kind = EditKind::AppendVertex;
                    append.Segment = static_cast<std::uint32_t>(document.SegmentCount());
                    append.Position = Vertex {5, 5, 1.0, 2.0};
                    document.Apply(append);
                    model.Refresh();
                }));
    int first = 0;
    std::printf("screen_ms=%.3f\n", MedianMs([&] {
                    first = (first + 4000) % (segments - 40);
                    for (int row = first; row < first + 40; ++row)
                        for (int column = 0; column < SegmentListModel::ColumnCount; ++column)
                            model.data(model.index(row, column));
                }));
    return 0;
}
