#pragma once
// Segments written as features of one OGR layer: the layer's fields, made once, and a feature
// for each segment with its geometry, its number and its measures, and, where asked for, the
// name and code the user gave it.

#include "gisexport/GisFormatRules.h"
#include "gisexport/SegmentMeasures.h"
#include "gisexport/SegmentGeometry.h"

#include <ogrsf_frmts.h>

#include <memory>
#include <string>

// The widths of the name and code fields, in bytes; 0 leaves them to the driver.
struct NameWidths {
    int Name = 0;
    int Code = 0;
};

class SegmentFeatures {
public:
    // Makes the fields `rules` call for on `layer`; `layerName` names the features' layer where
    // the format names it per feature (DXF), `units` is the unit of the measures. `widths`
    // are the name's and code's field widths, for a format whose texts have a fixed width.
    SegmentFeatures(OGRLayer &layer, const GisFormatRules &rules, const std::string &layerName,
                    const std::string &units, NameFields names = NameFields::Without,
                    NameWidths widths = {});
    ~SegmentFeatures();
    SegmentFeatures(const SegmentFeatures &) = delete;
    SegmentFeatures &operator=(const SegmentFeatures &) = delete;

    // Writes segment number `number` (from 1), of `shape`, its co-ordinates times `scale`.
    void Write(int number, const MapSegment &segment, FeatureShape shape, double scale,
               const SegmentMeasures &measures);

private:
    struct Fields {
        int Segment = -1, Closed = -1, Points = -1, Length = -1, Area = -1, Units = -1, Layer = -1;
        int Name = -1, Code = -1;
    };

    void MakeFields(const GisFormatRules &rules, const std::string &units, NameFields names, NameWidths widths);

    OGRLayer &layer_;
    Fields fields_;
    struct FeatureDeleter {
        void operator()(OGRFeature *feature) const { OGRFeature::DestroyFeature(feature); }
    };
    std::unique_ptr<OGRFeature, FeatureDeleter> feature_; // reused: the fields that stay are set once
};
