#pragma once
// What an export request comes to before anything is written: the format's rules, the spatial
// reference the layers are given and in which axis order, the factor from the calibration's
// units to the written ones, how lengths and areas are measured and what a .prj beside holds.
// A request that cannot be written honestly is refused here, before any file is touched.

#include "gisexport/GdalWriting.h"
#include "gisexport/GisFormatRules.h"
#include "gisexport/SegmentMeasures.h"

#include <string>

struct GisExportPlan {
    const GisFormatRules *Rules = nullptr;
    // Handed to the driver: the CRS with x east or longitude, the undefined Cartesian system
    // of a format that can say so, or nothing.
    ReferenceHandle LayerReference;
    double Scale = 1; // the calibration's units times this are the CRS's
    SegmentMeasurer Measurer;
    std::string ProjectionFileText; // ESRI WKT for the .prj beside; empty for none
};

// Raises DigitizerError: a format of WGS 84 longitudes and latitudes without a CRS, units
// that do not suit the CRS, no layer, or more layers than the format holds.
GisExportPlan PlanExport(const GisExportRequest &request);
