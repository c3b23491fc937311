/*
 * Writes one feature for each non-empty segment of the source, shaped, measured and in the plan's
 * units.
 */
#include "gisexport/SegmentLayer.h"

#include "gisexport/SegmentGeometry.h"

void WriteSegmentFeatures(OGRLayer &layer, const std::string &layerName, const GisExportPlan &plan,
                          SegmentSource &source, NameFields names)
{
    SegmentFeatures features(layer, *plan.Rules, layerName, plan.Measurer.Units(), names);
    ForEachSegment(source, [&](int number, const MapSegment &segment) {
        const FeatureShape shape = FeatureShapeOf(segment);
        // Only an area gets an area measure.
        features.Write(number, segment, shape, plan.Scale,
                       plan.Measurer.Measure(segment, shape == FeatureShape::Area));
    });
}
