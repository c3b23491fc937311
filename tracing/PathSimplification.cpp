#include "tracing/PathSimplification.h"

#include <cmath>
#include <algorithm>
#include <cstddef>

namespace {

// A turn of the path sharper than this at one point is a corner of the line, not scatter.
constexpr double SharpTurn = 0.6; // radians, about 35 degrees

double DistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = length2 > 0 ? ((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / length2 : 0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    const QPointF nearest = a + ab * t;
    const QPointF off = p - nearest;
    return std::sqrt(off.x() * off.x() + off.y() * off.y());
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

static std::optional<QPointF> FittedCentre(const std::vector<QPointF> &path, std::size_t at, double span)
{
    // The points within `span` of the vertex along the path, in a frame along their chord.
    std::size_t first = at, last = at;
    for (double behind = 0; first > 0 && behind < span; --first)
        behind += std::hypot(path[first].x() - path[first - 1].x(), path[first].y() - path[first - 1].y());
    for (double ahead = 0; last + 1 < path.size() && ahead < span; ++last)
        ahead += std::hypot(path[last + 1].x() - path[last].x(), path[last + 1].y() - path[last].y());
    if (last - first < 4)
        return std::nullopt;
    const QPointF chord = path[last] - path[first];
    const double length = std::hypot(chord.x(), chord.y());
    if (length <= 0)
        return std::nullopt;
    const QPointF along = chord / length;
    const QPointF across(-along.y(), along.x());
    // Least squares of across = a + b t + c t^2, t along from the vertex.
    double s[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};
    for (std::size_t i = first; i <= last; ++i) {
        const QPointF d = path[i] - path[at];
        const double t = d.x() * along.x() + d.y() * along.y();
        const double u = d.x() * across.x() + d.y() * across.y();
        double power = 1;
        for (int k = 0; k < 5; ++k, power *= t)
            s[k] += power;
        r[0] += u;
        r[1] += u * t;
        r[2] += u * t * t;
    }
    // Cramer's rule on the 3 x 3 normal equations.
    const auto determinant = [](double a, double b, double c, double d, double e, double f, double g, double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double whole = determinant(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (std::abs(whole) < 1e-9)
        return std::nullopt;
    const double a = determinant(r[0], s[1], s[2], r[1], s[2], s[3], r[2], s[3], s[4]) / whole;
    // A corner or a junction in the span is no curve: the vertex stays where it was traced.
    double worst = 0;
    const double b = determinant(s[0], r[0], s[2], s[1], r[1], s[3], s[2], r[2], s[4]) / whole;
    const double c = determinant(s[0], s[1], r[0], s[1], s[2], r[1], s[2], s[3], r[2]) / whole;
    for (std::size_t i = first; i <= last; ++i) {
        const QPointF d = path[i] - path[at];
        const double t = d.x() * along.x() + d.y() * along.y();
        const double u = d.x() * across.x() + d.y() * across.y();
        worst = std::max(worst, std::abs(u - (a + b * t + c * t * t)));
    }
    if (worst > 1.5)
        return std::nullopt;
    return path[at] + across * a;
}

std::vector<QPoint> JournalVertices(const std::vector<QPointF> &path, double tolerance, double span)
{
    if (path.size() < 2)
        return {};
    // Each inner point with its neighbours; the ends stay where they are, and so do corners
    // (where the path turns sharply, as through the meeting of two lines at a junction).
    std::vector<QPointF> smooth(path);
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        const QPointF in = path[i] - path[i - 1];
        const QPointF out = path[i + 1] - path[i];
        const double turn = std::abs(std::atan2(in.x() * out.y() - in.y() * out.x(), in.x() * out.x() + in.y() * out.y()));
        if (turn < SharpTurn)
            smooth[i] = (path[i - 1] + path[i] + path[i + 1]) / 3.0;
    }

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
            // On the curve through the traced points either side: one step's scatter (a ragged
            // edge, a speck) averages out over the span.
            QPointF vertex = smooth[i];
            if (const auto fitted = FittedCentre(path, i, span))
                vertex = *fitted;
            const std::size_t first = i >= 3 ? i - 3 : 0;
            const std::size_t last = std::min(smooth.size() - 1, i + 3);
            std::vector<QPointF> around(smooth.begin() + std::ptrdiff_t(first),
                                        smooth.begin() + std::ptrdiff_t(last + 1));
            const QPointF shift = vertex - smooth[i];
            for (QPointF &point : around)
                point += shift;
            pixel = PixelNearest(vertex, around);
        }
        if (pixel != previous)
            vertices.push_back(pixel);
        previous = pixel;
    }
    return vertices;
}
