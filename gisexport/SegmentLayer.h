#pragma once
// A layer of segment features as an export plan writes it: every segment of a source read once
// in order, numbered from 1, measured and written with its fields. The GIS export writes its
// layers this way, and so does every other file that carries the segments as features for a
// GIS (the boundary file's companion), so that they are one kind of layer wherever they are.

#include "gisexport/GisExportPlan.h"
#include "gisexport/MapSegments.h"
#include "gisexport/SegmentFeatures.h"

#include <ogrsf_frmts.h>

#include <string>

// Reads every segment of `source` from the first, numbering them from 1. A segment without
// points has nowhere to be, but keeps its number so that the others keep theirs.
template <typename Writer>
void ForEachSegment(SegmentSource &source, Writer &&write)
{
    source.Rewind();
    MapSegment segment;
    int number = 0;
    while (source.Next(segment)) {
        ++number;
        if (!segment.Points.empty())
            write(number, segment);
    }
}

// Makes the fields on `layer` (a layer of `plan`'s format, in its reference) and writes each
// segment of `source` as a feature, its co-ordinates in the plan's units. `layerName` is the
// layer's name, for a format that names it in each feature. Raises ExportFailure when the
// driver refuses; errors of the source pass unchanged. The name and code fields are as wide as
// the driver makes them: for the formats whose texts have no fixed width (not the Shapefile's).
void WriteSegmentFeatures(OGRLayer &layer, const std::string &layerName, const GisExportPlan &plan,
                          SegmentSource &source, NameFields names = NameFields::Without);
