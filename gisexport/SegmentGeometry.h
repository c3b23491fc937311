#pragma once
// What a digitized segment is as a GIS feature: a closed segment of at least four points (three
// corners and the copy of the first) is an area, a single point a point, anything else a line.

#include "gisexport/MapSegments.h"

#include <ogr_geometry.h>

#include <memory>

enum class FeatureShape { Area, Line, Point };

FeatureShape FeatureShapeOf(const MapSegment &segment);

// The OGR geometry of `segment` (not empty) in the written units: each co-ordinate times
// `scale`, x before y. An area's ring is closed should its last point not repeat the first.
std::unique_ptr<OGRGeometry> FeatureGeometry(const MapSegment &segment, FeatureShape shape, double scale);
