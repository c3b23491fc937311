// Calibration from control points: FitControlPoints (the fit, every residual, the leave-one-out
// table and the outliers) of 200 points for each kind, and FittedTransform::Apply per position,
// as scripts/bench controlpoints runs it.
//
//   bench_controlpoints [POINTS]
//       POINTS control points (200 unless given) over an A0 sheet (20000 x 28000 pixels,
//       100 x 140 km), placed by a gentle cubic and half a pixel of noise.
//       Prints key=value lines, for each KIND (similarity, affine, projective, polynomial2,
//       polynomial3, spline): fit_KIND_median_ms, the median of 11 FitControlPoints;
//       apply_KIND_ns, the median over 11 batches of 10^5 positions of Apply per position;
//       suggest_median_ms, SuggestTransformKind (every kind's table); load_before and load_after.
// Targets: fit and table within 50 ms, Apply within 2 µs.

#include "Measuring.h"
#include "controlpoints/ControlPointFit.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

const char *KeyOf(TransformKind kind)
{
    switch (kind) {
    case TransformKind::Similarity: return "similarity";
    case TransformKind::Affine: return "affine";
    case TransformKind::Projective: return "projective";
    case TransformKind::Polynomial2: return "polynomial2";
    case TransformKind::Polynomial3: return "polynomial3";
    case TransformKind::ThinPlateSpline: return "spline";
    }
    return "unknown";
}

std::vector<ControlPoint> SheetPoints(int count)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> along(0, 1), noise(-0.0025, 0.0025);
    std::vector<ControlPoint> points;
    for (int i = 0; i < count; ++i) {
        const double x = 20000 * along(random), y = 28000 * along(random);
        points.push_back({x, y, 500 + 0.005 * x + 0.0003 * y + 2e-9 * x * y + 1e-14 * x * x * x + noise(random),
                          5300 + 0.0002 * x - 0.0049 * y + 1.5e-9 * x * x + noise(random), true});
    }
    return points;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    std::printf("load_before=%s\n", LoadAverage().c_str());
    const std::vector<ControlPoint> points = SheetPoints(count);
    double sink = 0;
    for (const TransformKind kind : AllTransformKinds) {
        std::vector<std::int64_t> fits;
        ControlPointFit fit = FitControlPoints(kind, points);
        for (int run = 0; run < 11; ++run) {
            const std::int64_t start = NowNs();
            fit = FitControlPoints(kind, points);
            fits.push_back(NowNs() - start);
            sink += fit.LeaveOneOutRms;
        }
        std::vector<std::int64_t> applies;
        constexpr int positions = 100000;
        for (int run = 0; run < 11; ++run) {
            const std::int64_t start = NowNs();
            for (int i = 0; i < positions; ++i) {
                const MapPosition map = fit.Transform.Apply(0.2 * i, 28000 - 0.28 * i);
                sink += map.X + map.Y;
            }
            applies.push_back(NowNs() - start);
        }
        std::printf("fit_%s_median_ms=%.3f\n", KeyOf(kind), Median(fits) / 1e6);
        std::printf("apply_%s_ns=%.1f\n", KeyOf(kind), Median(applies) / double(positions));
    }
    std::vector<std::int64_t> suggestions;
    for (int run = 0; run < 5; ++run) {
        const std::int64_t start = NowNs();
        sink += static_cast<double>(SuggestTransformKind(points).value_or(TransformKind::Affine));
        suggestions.push_back(NowNs() - start);
    }
    std::printf("suggest_median_ms=%.3f\n", Median(suggestions) / 1e6);
    std::printf("load_after=%s\n", LoadAverage().c_str());
    return sink == 0.123 ? 1 : 0; // keeps the work from being optimised away
}
