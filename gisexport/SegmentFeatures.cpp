/*
 * Writes a layer's segments as features. The constructor makes the fields the format's rules ask
 * for and creates one feature. Fields that stay the same for every feature, the units and the
 * layer name, are set on that feature once. Write then fills in each segment's number, measures,
 * name, code and geometry on the same feature and writes it.
 */
#include "gisexport/SegmentFeatures.h"

#include "gisexport/GdalWriting.h"

#include <algorithm>

namespace {

// Returns the field's index by its requested name, or -1 if the driver renamed it. The callers
// check for that.
int AddField(OGRLayer &layer, const char *name, OGRFieldType type,
             OGRFieldSubType subType = OFSTNone, int width = 0)
{
    OGRFieldDefn field(name, type);
    field.SetSubType(subType);
    field.SetWidth(width);
    CreateField(layer, field);
    // Drivers may rename a field (a Shapefile's are at most 10 characters; ours fit).
    return layer.GetLayerDefn()->GetFieldIndex(name);
}

} // namespace

SegmentFeatures::SegmentFeatures(OGRLayer &layer, const GisFormatRules &rules,
                                 const std::string &layerName, const std::string &units,
                                 NameFields names, NameWidths widths)
    : layer_(layer)
{
    // A format without segment fields (DXF) leaves these indices at -1. Write then skips them by
    // testing fields_.Segment.
    if (rules.SegmentFields)
        MakeFields(rules, units, names, widths);
    feature_.reset(OGRFeature::CreateFeature(layer_.GetLayerDefn()));
    // The units are set once here, since the reused feature keeps them from one segment to the
    // next.
    if (rules.SegmentFields)
        feature_->SetField(fields_.Units, units.c_str());
    // This field is not made here. It is looked up in the layer's definition, and if it is absent
    // the layer name is simply not written.
    if (rules.LayerNameField != nullptr) {
        fields_.Layer = layer_.GetLayerDefn()->GetFieldIndex(rules.LayerNameField);
        if (fields_.Layer >= 0)
            feature_->SetField(fields_.Layer, layerName.c_str());
    }
}

SegmentFeatures::~SegmentFeatures() = default;

void SegmentFeatures::MakeFields(const GisFormatRules &rules, const std::string &units, NameFields names,
                                 NameWidths widths)
{
    fields_.Segment = AddField(layer_, "segment", OFTInteger);
    // Where the format has a yes-or-no subtype, "closed" uses it. Elsewhere it stays a plain 0 or
    // 1.
    fields_.Closed = AddField(layer_, "closed", OFTInteger, rules.BooleanFields ? OFSTBoolean : OFSTNone);
    fields_.Points = AddField(layer_, "points", OFTInteger);
    fields_.Length = AddField(layer_, "length", OFTReal);
    fields_.Area = AddField(layer_, "area", OFTReal);
    // As wide as the one value it holds: a Shapefile's text fields are otherwise 80 characters.
    fields_.Units = AddField(layer_, "units", OFTString, OFSTNone, std::max<int>(1, static_cast<int>(units.size())));
    // A single check covers all six fields, so a -1 among them stops the export before anything is
    // written.
    if (std::min({fields_.Segment, fields_.Closed, fields_.Points, fields_.Length, fields_.Area,
                  fields_.Units}) < 0)
        throw ExportFailure("the driver renamed the fields");
    if (names == NameFields::NameAndCode) {
        fields_.Name = AddField(layer_, "name", OFTString, OFSTNone, widths.Name);
        fields_.Code = AddField(layer_, "code", OFTString, OFSTNone, widths.Code);
        if (std::min(fields_.Name, fields_.Code) < 0)
            throw ExportFailure("the driver renamed the fields");
    }
}

void SegmentFeatures::Write(int number, const MapSegment &segment, FeatureShape shape, double scale,
                            const SegmentMeasures &measures)
{
    // MakeFields either makes all the measure fields or throws, so the segment field's index
    // stands for all of them.
    if (fields_.Segment >= 0) {
        feature_->SetField(fields_.Segment, number);
        feature_->SetField(fields_.Closed, segment.Closed ? 1 : 0);
        feature_->SetField(fields_.Points, static_cast<int>(segment.Points.size()));
        feature_->SetField(fields_.Length, measures.Length);
        // When the measures carry no area, the field is null rather than 0.
        if (measures.Area)
            feature_->SetField(fields_.Area, *measures.Area);
        else
            feature_->SetFieldNull(fields_.Area);
    }
    if (fields_.Name >= 0) {
        feature_->SetField(fields_.Name, segment.Name.c_str());
        feature_->SetField(fields_.Code, segment.Code.c_str());
    }
    // The feature takes ownership of the released geometry, which replaces the previous segment's.
    feature_->SetGeometryDirectly(FeatureGeometry(segment, shape, scale).release());
    WriteFeature(layer_, *feature_);
}
