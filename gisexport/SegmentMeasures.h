#pragma once
// The length and area each exported segment carries as fields. In a projected CRS, and without
// a CRS, they are planar in the written units; in a geographic CRS they are geodesic on the
// CRS's ellipsoid, in metres and square metres, since a square degree is no fixed area.

#include "gisexport/MapSegments.h"

#include <geodesic.h>

#include <optional>
#include <string>

struct SegmentMeasures {
    double Length = 0;
    std::optional<double> Area; // areas only
};

class SegmentMeasurer {
public:
    SegmentMeasurer() = default; // planar, as written, in unnamed units
    // Planar, over the coordinates times `scale`, in `units`.
    static SegmentMeasurer Planar(double scale, std::string units);
    // Geodesic over longitudes and latitudes in degrees, on the ellipsoid of `semiMajor`
    // metres and `flattening` (0 for a sphere).
    static SegmentMeasurer Geodesic(double semiMajor, double flattening);

    // `area`: the segment is exported as an area (a closed ring), else as a line or a point.
    SegmentMeasures Measure(const MapSegment &segment, bool area) const;
    // The unit of Length, and the square of it that of Area: "metre", "km", "degree"...
    const std::string &Units() const { return units_; }

private:
    SegmentMeasures MeasurePlanar(const MapSegment &segment, bool area) const;
    SegmentMeasures MeasureGeodesic(const MapSegment &segment, bool area) const;

    std::optional<geod_geodesic> ellipsoid_;
    double scale_ = 1;
    std::string units_;
};
