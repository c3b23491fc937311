/*
 * Decides whether a segment becomes a point, line or area, and builds the matching OGR geometry
 * from its points, each co-ordinate multiplied by the scale.
 */
#include "gisexport/SegmentGeometry.h"

#include <vector>

namespace {

// Three corners plus the closing copy of the first. A closed segment of 3 points is therefore
// written as a line.
constexpr std::size_t FewestAreaPoints = 4;

template <typename Curve>
void FillCurve(Curve &curve, const MapSegment &segment, double scale)
{
    const std::vector<MapPoint> &points = segment.Points;
    // FALSE leaves the new points unzeroed, since every one of them is set just below.
    curve.setNumPoints(static_cast<int>(points.size()), FALSE);
    for (std::size_t i = 0; i < points.size(); ++i)
        curve.setPoint(static_cast<int>(i), points[i].X * scale, points[i].Y * scale);
}

} // namespace

FeatureShape FeatureShapeOf(const MapSegment &segment)
{
    if (segment.Closed && segment.Points.size() >= FewestAreaPoints)
        return FeatureShape::Area;
    // One point makes a point. Two or more points, or a closed segment below four points, make a
    // line.
    if (segment.Points.size() == 1)
        return FeatureShape::Point;
    return FeatureShape::Line;
}

std::unique_ptr<OGRGeometry> FeatureGeometry(const MapSegment &segment, FeatureShape shape, double scale)
{
    switch (shape) {
    case FeatureShape::Point:
        return std::make_unique<OGRPoint>(segment.Points.front().X * scale,
                                          segment.Points.front().Y * scale);
    case FeatureShape::Area: {
        auto ring = std::make_unique<OGRLinearRing>();
        FillCurve(*ring, segment, scale);
        // If the last point differs from the first, the first is appended, so the ring is closed
        // either way.
        ring->closeRings();
        auto polygon = std::make_unique<OGRPolygon>();
        polygon->addRingDirectly(ring.release());
        return polygon;
    }
    // A line leaves the switch and is built below, so every shape returns a geometry.
    case FeatureShape::Line:
        break;
    }
    auto line = std::make_unique<OGRLineString>();
    FillCurve(*line, segment, scale);
    return line;
}
