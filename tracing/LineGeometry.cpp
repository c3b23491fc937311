#include "tracing/LineGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples across a line, per pixel.
constexpr double CutSamples = 2.0;
// Membership that counts as ink in a run across the line: below half, so the paler side of
// an anti-aliased one-pixel line still joins its run.
constexpr float RunThreshold = 0.3f;
// The angle between the rays of WaysOn.
constexpr double RayStep = 4.0 * 3.14159265358979323846 / 180.0;
// A way on must be ink for at least this share of its ray.
constexpr double WayThreshold = 0.55;

} // namespace

QPointF Rotated(QPointF vector, double radians)
{
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return {vector.x() * c - vector.y() * s, vector.x() * s + vector.y() * c};
}

double Dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double Length(QPointF vector)
{
    return std::hypot(vector.x(), vector.y());
}

QPointF Unit(QPointF vector)
{
    const double length = Length(vector);
    return length > 0 ? vector / length : QPointF(1, 0);
}

double AngleBetween(QPointF a, QPointF b)
{
    return std::atan2(a.x() * b.y() - a.y() * b.x(), Dot(a, b));
}

std::optional<LineCut> CutAcross(InkField &field, QPointF middle, QPointF across, double reach, double within)
{
    const int half = int(std::ceil(reach * CutSamples));
    const double step = 1.0 / CutSamples;
    std::vector<float> samples(std::size_t(2 * half + 1));
    for (int i = -half; i <= half; ++i)
        samples[std::size_t(i + half)] = field.Sample(middle + across * (i * step));

    std::optional<LineCut> best;
    double bestDistance = within;
    int i = 0;
    const int count = int(samples.size());
    while (i < count) {
        if (samples[std::size_t(i)] < RunThreshold) {
            ++i;
            continue;
        }
        // A run of ink: its centre of mass and the ink it holds, in pixels across.
        double mass = 0;
        double moment = 0;
        int j = i;
        for (; j < count && samples[std::size_t(j)] >= RunThreshold * 0.5f; ++j) {
            mass += samples[std::size_t(j)];
            moment += samples[std::size_t(j)] * (j - half) * step;
        }
        // The paler edge just before the run belongs to it too.
        for (int k = i - 1; k >= 0 && samples[std::size_t(k)] > 0 && samples[std::size_t(k)] < RunThreshold; --k) {
            mass += samples[std::size_t(k)];
            moment += samples[std::size_t(k)] * (k - half) * step;
        }
        const double centre = moment / mass;
        const bool touchesEnd = i == 0 || j == count;
        if (std::abs(centre) <= bestDistance) {
            // Ink to the end of the cut is wider than the cut can tell: a crossing or a blob.
            best = LineCut{centre, touchesEnd ? 2 * reach + 1 : mass * step, (i - half) * step, (j - 1 - half) * step};
            bestDistance = std::abs(centre);
        }
        i = j;
    }
    return best;
}

QPointF InkDirection(InkField &field, QPointF centre, double radius)
{
    double sum = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    const int r = int(std::ceil(radius));
    const int cx = int(std::floor(centre.x()));
    const int cy = int(std::floor(centre.y()));
    for (int y = cy - r; y <= cy + r; ++y) {
        for (int x = cx - r; x <= cx + r; ++x) {
            const double dx = x + 0.5 - centre.x();
            const double dy = y + 0.5 - centre.y();
            if (dx * dx + dy * dy > radius * radius)
                continue;
            const double w = field.At(x, y);
            if (w <= 0)
                continue;
            sum += w;
            sx += w * dx;
            sy += w * dy;
            sxx += w * dx * dx;
            syy += w * dy * dy;
            sxy += w * dx * dy;
        }
    }
    if (sum <= 0)
        return {1, 0};
    const double mx = sx / sum;
    const double my = sy / sum;
    const double a = sxx / sum - mx * mx;
    const double b = sxy / sum - mx * my;
    const double c = syy / sum - my * my;
    // The main axis of the 2 x 2 covariance [[a, b], [b, c]].
    const double angle = 0.5 * std::atan2(2 * b, a - c);
    return {std::cos(angle), std::sin(angle)};
}

std::vector<WayOn> WaysOn(InkField &field, QPointF from, QPointF heading, double spread, double length)
{
    const int rays = int(std::floor(spread / RayStep));
    std::vector<double> strength(std::size_t(2 * rays + 1));
    const int samples = std::max(4, int(std::ceil(length * 2)));
    for (int k = -rays; k <= rays; ++k) {
        const QPointF direction = Rotated(heading, k * RayStep);
        double ink = 0;
        for (int s = 1; s <= samples; ++s)
            ink += std::min(1.0f, field.Sample(from + direction * (length * s / samples)) * 1.4f);
        strength[std::size_t(k + rays)] = ink / samples;
    }
    // Each peak of strength is a way on; a plateau counts once, at its middle.
    std::vector<WayOn> ways;
    for (int k = -rays; k <= rays; ++k) {
        const double here = strength[std::size_t(k + rays)];
        if (here < WayThreshold)
            continue;
        const double before = k > -rays ? strength[std::size_t(k - 1 + rays)] : -1;
        if (before >= here)
            continue;
        int end = k;
        while (end < rays && strength[std::size_t(end + 1 + rays)] == here)
            ++end;
        const double after = end < rays ? strength[std::size_t(end + 1 + rays)] : -1;
        if (after > here)
            continue;
        ways.push_back({Rotated(heading, 0.5 * (k + end) * RayStep), here});
    }
    std::sort(ways.begin(), ways.end(), [](const WayOn &a, const WayOn &b) { return a.Strength > b.Strength; });
    return ways;
}
