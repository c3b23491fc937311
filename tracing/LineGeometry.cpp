#include "tracing/LineGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Samples across a line, per pixel, and at most on one cut.
constexpr double CutSamples = 2.0;
constexpr int MaximumCutSamples = 161;
constexpr int MaximumStrip = 4;
// Membership that counts as ink in a run across the line: below half, so the paler side of
// an anti-aliased one-pixel line still joins its run.
constexpr float RunThreshold = 0.3f;
constexpr double Pi = 3.14159265358979323846;
// The angle between the rays of WaysOn.
constexpr double RayStep = 4.0 * Pi / 180.0;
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
    return std::sqrt(vector.x() * vector.x() + vector.y() * vector.y()); // hypot guards against overflow we never meet, slowly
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

std::optional<LineCut> CutAcross(InkField &field, QPointF middle, QPointF across, double reach, double within,
                                 double strip, double expected)
{
    std::array<float, MaximumCutSamples> samples;
    const int half = std::min(int(std::ceil(reach * CutSamples)), (MaximumCutSamples - 1) / 2);
    const double step = 1.0 / CutSamples;
    // Across a strip along the line, each sample the mean of those lengthwise: a ragged edge
    // averages out.
    const QPointF along(across.y(), -across.x());
    const int lengthwise = int(std::floor(strip));
    std::array<float, 2 * MaximumStrip + 1> lengthwiseSamples;
    const int strips = 2 * std::min(lengthwise, MaximumStrip) + 1;
    for (int i = -half; i <= half; ++i) {
        const QPointF at = middle + across * (i * step);
        for (int k = 0; k < strips; ++k)
            lengthwiseSamples[std::size_t(k)] = field.Sample(at + along * double(k - strips / 2));
        // Over a long strip, the middle of the samples: a bump or a speck on the edge is one of them.
        if (strips >= 5) {
            std::nth_element(lengthwiseSamples.begin(), lengthwiseSamples.begin() + strips / 2,
                             lengthwiseSamples.begin() + strips);
            samples[std::size_t(i + half)] = lengthwiseSamples[std::size_t(strips / 2)];
        } else {
            float sum = 0;
            for (int k = 0; k < strips; ++k)
                sum += lengthwiseSamples[std::size_t(k)];
            samples[std::size_t(i + half)] = sum / float(strips);
        }
    }

    std::optional<LineCut> best;
    double bestDistance = within;
    const int count = 2 * half + 1;
    const int window = int(std::lround(expected * CutSamples)); // samples of the width expected
    int i = 0;
    while (i < count) {
        if (samples[std::size_t(i)] < RunThreshold) {
            ++i;
            continue;
        }
        // A run of ink, through dips to half the threshold, with the paler edge just before it
        // (anti-aliasing, JPEG's blur).
        int j = i;
        while (j < count && samples[std::size_t(j)] >= RunThreshold * 0.5f)
            ++j;
        int first = i;
        while (first > 0 && samples[std::size_t(first - 1)] > 0 && samples[std::size_t(first - 1)] < RunThreshold)
            --first;
        const int last = j;
        double mass = 0;
        double moment = 0;
        for (int k = first; k < last; ++k) {
            mass += samples[std::size_t(k)];
            moment += samples[std::size_t(k)] * (k - half) * step;
        }
        double centre = moment / mass;
        // In a run wider than the line, the line's own core: the stretch of its width holding
        // most ink. A speck or a bump on one edge does not pull it aside.
        if (window > 0 && last - first > window + 2) {
            double sum = 0, bestSum = -1;
            int bestAt = first;
            for (int k = first; k < last; ++k) {
                sum += samples[std::size_t(k)];
                if (k - window >= first)
                    sum -= samples[std::size_t(k - window)];
                if (k - first + 1 >= window && sum > bestSum) {
                    bestSum = sum;
                    bestAt = k - window + 1;
                }
            }
            double coreMoment = 0;
            for (int k = bestAt; k < bestAt + window; ++k)
                coreMoment += samples[std::size_t(k)] * (k - half) * step;
            if (bestSum > 0)
                centre = coreMoment / bestSum;
        }
        const bool touchesEnd = i == 0 || last == count;
        if (std::abs(centre) <= bestDistance) {
            // Ink to the end of the cut is wider than the cut can tell: a crossing or a blob.
            best = LineCut{centre, touchesEnd ? 2 * reach + 1 : mass * step, touchesEnd};
            bestDistance = std::abs(centre);
        }
        i = last;
    }
    return best;
}

std::pair<QPointF, QPointF> PrincipalAxis(const std::vector<QPointF> &points)
{
    QPointF mean(0, 0);
    for (const QPointF p : points)
        mean += p;
    mean /= double(points.size());
    double a = 0, b = 0, c = 0;
    for (const QPointF p : points) {
        const QPointF d = p - mean;
        a += d.x() * d.x();
        b += d.x() * d.y();
        c += d.y() * d.y();
    }
    // The main axis of the 2 x 2 covariance [[a, b], [b, c]].
    const double angle = 0.5 * std::atan2(2 * b, a - c);
    return {mean, QPointF(std::cos(angle), std::sin(angle))};
}

QPointF LineDirection(InkField &field, QPointF centre, double length)
{
    // Each direction with its opposite: the ink along a line through the centre that way. A
    // speck or a letter beside the line lies on few of them; the line lies on one whole.
    const int samples = std::max(4, int(std::ceil(length * 2)));
    const int directions = int(std::lround(Pi / RayStep)) * 2; // every 2 degrees over half a turn
    std::vector<double> ink(std::size_t(directions), 0.0);
    for (int k = 0; k < directions; ++k) {
        const double angle = Pi * k / directions;
        const QPointF direction(std::cos(angle), std::sin(angle));
        double sum = 0;
        for (int s = 1; s <= samples; ++s) {
            const QPointF step = direction * (length * s / samples);
            sum += field.Sample(centre + step) + field.Sample(centre - step);
        }
        ink[std::size_t(k)] = sum;
    }
    // The best direction, refined between its neighbours.
    const int best = int(std::max_element(ink.begin(), ink.end()) - ink.begin());
    const double before = ink[std::size_t((best + directions - 1) % directions)];
    const double here = ink[std::size_t(best)];
    const double after = ink[std::size_t((best + 1) % directions)];
    const double curvature = before - 2 * here + after;
    const double shift = curvature < 0 ? std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) : 0.0;
    const double angle = Pi * (best + shift) / directions;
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
