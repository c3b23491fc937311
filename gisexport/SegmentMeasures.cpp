#include "gisexport/SegmentMeasures.h"

#include <cmath>

SegmentMeasurer SegmentMeasurer::Planar(double scale, std::string units)
{
    SegmentMeasurer measurer;
    measurer.scale_ = scale;
    measurer.units_ = std::move(units);
    return measurer;
}

SegmentMeasurer SegmentMeasurer::Geodesic(double semiMajor, double flattening)
{
    SegmentMeasurer measurer;
    measurer.ellipsoid_.emplace();
    geod_init(&*measurer.ellipsoid_, semiMajor, flattening);
    measurer.units_ = "metre";
    return measurer;
}

SegmentMeasures SegmentMeasurer::Measure(const MapSegment &segment, bool area) const
{
    return ellipsoid_ ? MeasureGeodesic(segment, area) : MeasurePlanar(segment, area);
}

SegmentMeasures SegmentMeasurer::MeasurePlanar(const MapSegment &segment, bool area) const
{
    const std::vector<MapPoint> &points = segment.Points;
    SegmentMeasures measures;
    if (points.empty())
        return measures;
    long double length = 0;
    long double twiceArea = 0;
    // About the first point, so that the cross products of large co-ordinates do not cancel.
    const long double originX = points.front().X;
    const long double originY = points.front().Y;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const long double x0 = points[i - 1].X - originX, y0 = points[i - 1].Y - originY;
        const long double x1 = points[i].X - originX, y1 = points[i].Y - originY;
        length += std::hypot(x1 - x0, y1 - y0);
        twiceArea += x0 * y1 - x1 * y0;
    }
    if (area) {
        // The ring's last point is a copy of the first; a ring without one is closed by the
        // edge back to the first, whose cross product about the first point is nought.
        length += std::hypot(points.back().X - originX, points.back().Y - originY);
        measures.Area = static_cast<double>(std::fabs(twiceArea) / 2 * scale_ * scale_);
    }
    measures.Length = static_cast<double>(length * scale_);
    return measures;
}

SegmentMeasures SegmentMeasurer::MeasureGeodesic(const MapSegment &segment, bool area) const
{
    const std::vector<MapPoint> &points = segment.Points;
    SegmentMeasures measures;
    if (points.empty())
        return measures;
    if (!area) {
        double length = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            double distance = 0;
            geod_inverse(&*ellipsoid_, points[i - 1].Y, points[i - 1].X, points[i].Y, points[i].X,
                         &distance, nullptr, nullptr);
            length += distance;
        }
        measures.Length = length;
        return measures;
    }
    // The polygon closes itself: the closing copy of the first point is left out.
    geod_polygon polygon {};
    geod_polygon_init(&polygon, 0);
    std::size_t count = points.size();
    if (count > 1 && points.front().X == points.back().X && points.front().Y == points.back().Y)
        --count;
    for (std::size_t i = 0; i < count; ++i)
        geod_polygon_addpoint(&*ellipsoid_, &polygon, points[i].Y, points[i].X);
    double signedArea = 0;
    double perimeter = 0;
    // Signed, so that a clockwise ring gives its own area and not the rest of the earth's.
    geod_polygon_compute(&*ellipsoid_, &polygon, 0, 1, &signedArea, &perimeter);
    measures.Length = perimeter;
    measures.Area = std::fabs(signedArea);
    return measures;
}
