#include "tracing/PathSimplification.h"

#include <cmath>
#include <algorithm>
#include <cstddef>

namespace {

double DistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = length2 > 0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / length2 : 0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    const QPointF nearest = a + ab * t;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// Douglas and Peucker: keeps the point farthest from the chord while it lies beyond the
// tolerance, then does the same on either side of it.
void KeepFarthest(const std::vector<QPointF> &path, std::size_t first, std::size_t last, double tolerance,
                  std::vector<bool> &kept)
{
    // An explicit stack: a path of a hundred thousand points must not exhaust the real one.
    std::vector<std::pair<std::size_t, std::size_t>> spans{{first, last}};
    while (!spans.empty()) {
        const auto [from, to] = spans.back();
        spans.pop_back();
        double farthest = 0;
        std::size_t at = from;
        for (std::size_t i = from + 1; i < to; ++i) {
            const double d = DistanceToSegment(path[i], path[from], path[to]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (farthest > tolerance) {
            kept[at] = true;
            spans.push_back({from, at});
            spans.push_back({at, to});
        }
    }
}

} // namespace

QPoint PixelOf(QPointF position)
{
    return {int(std::floor(position.x())), int(std::floor(position.y()))};
}

QPointF MiddleOf(QPoint pixel)
{
    return {pixel.x() + 0.5, pixel.y() + 0.5};
}

QPoint PixelNearest(QPointF vertex, const std::vector<QPointF> &line)
{
    // Moving a vertex along the line costs nothing, so a little off the vertex is worth a lot
    // off the line.
    const QPoint holding = PixelOf(vertex);
    QPoint best = holding;
    double bestCost = 1e300;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint pixel = holding + QPoint(dx, dy);
            const QPointF middle = MiddleOf(pixel);
            double off = 1e300;
            for (std::size_t i = 0; i + 1 < line.size(); ++i)
                off = std::fmin(off, DistanceToSegment(middle, line[i], line[i + 1]));
            const QPointF along = middle - vertex;
            const double cost = off + 0.05 * std::hypot(along.x(), along.y());
            if (cost < bestCost) {
                bestCost = cost;
                best = pixel;
            }
        }
    }
    return best;
}

std::vector<QPoint> JournalVertices(const std::vector<QPointF> &path, double tolerance, const Recentre &recentre)
{
    if (path.size() < 2)
        return {};
    // Each inner point with its neighbours: the ends stay where they are.
    std::vector<QPointF> smooth(path);
    for (std::size_t i = 1; i + 1 < path.size(); ++i)
        smooth[i] = (path[i - 1] + path[i] + path[i + 1]) / 3.0;

    std::vector<bool> kept(smooth.size(), false);
    kept.front() = kept.back() = true;
    KeepFarthest(smooth, 0, smooth.size() - 1, tolerance, kept);

    std::vector<QPoint> vertices;
    QPoint previous = PixelOf(path.front());
    for (std::size_t i = 1; i < smooth.size(); ++i) {
        if (!kept[i])
            continue;
        QPoint pixel = PixelOf(smooth[i]); // the last: where the pointer is
        if (i + 1 < smooth.size()) {
            // The line around the vertex, a few points either side, measured afresh where it
            // runs straight through it.
            const std::size_t first = i >= 3 ? i - 3 : 0;
            const std::size_t last = std::min(smooth.size() - 1, i + 3);
            std::vector<QPointF> around(smooth.begin() + std::ptrdiff_t(first),
                                        smooth.begin() + std::ptrdiff_t(last + 1));
            QPointF vertex = smooth[i];
            const QPointF in = smooth[i] - smooth[first];
            const QPointF out = smooth[last] - smooth[i];
            const double turn = std::abs(std::atan2(in.x() * out.y() - in.y() * out.x(),
                                                    in.x() * out.x() + in.y() * out.y()));
            if (recentre && turn < 0.35) {
                const QPointF along = smooth[last] - smooth[first];
                const double length = std::hypot(along.x(), along.y());
                if (length > 0) {
                    if (const auto centre = recentre(vertex, along / length)) {
                        const QPointF shift = *centre - vertex;
                        vertex = *centre;
                        for (QPointF &point : around)
                            point += shift;
                    }
                }
            }
            pixel = PixelNearest(vertex, around);
        }
        if (pixel != previous)
            vertices.push_back(pixel);
        previous = pixel;
    }
    return vertices;
}
