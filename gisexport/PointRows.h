#pragma once
// A table with a row for each digitized point, for spreadsheets and for GIS that read points
// from columns: segment, point, closing (1 on the closing copy of a closed segment's first
// point), x and y in the written units, and the pixel it was digitized at where that is known;
// where asked for, the segment's name and code on each of its rows.

#include "gisexport/GisFormats.h"
#include "gisexport/MapSegments.h"

#include <ogrsf_frmts.h>

#include <memory>

class PointRows {
public:
    // Makes the columns on `layer`, a layer without geometry.
    explicit PointRows(OGRLayer &layer, NameFields names = NameFields::Without);
    ~PointRows();
    PointRows(const PointRows &) = delete;
    PointRows &operator=(const PointRows &) = delete;

    // The rows of segment number `number` (from 1), its co-ordinates times `scale`.
    void Write(int number, const MapSegment &segment, double scale);

private:
    OGRLayer &layer_;
    int segment_, point_, closing_, x_, y_, pixelX_, pixelY_;
    int name_ = -1, code_ = -1;
    struct FeatureDeleter {
        void operator()(OGRFeature *feature) const { OGRFeature::DestroyFeature(feature); }
    };
    std::unique_ptr<OGRFeature, FeatureDeleter> row_;
};
