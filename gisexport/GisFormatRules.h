#pragma once
// How each GIS format is written through GDAL/OGR: its driver, its options, how it records the
// CRS and what else it can and cannot hold. The one place that knows the formats apart; the
// writers only follow it.

#include "gisexport/GisFormats.h"

#include <string>
#include <utility>
#include <vector>

// How the segments are laid out in the files.
enum class GisLayout {
    Dataset,      // one file, a layer for each GisLayer
    FilePerShape, // one file for each geometry type present (a Shapefile holds one type)
    PointRows,    // a table with one row for each point (CSV)
};

// How the CRS is recorded.
enum class CrsRecord {
    ByDriver,       // the driver stores it (GeoPackage's srs table, a Shapefile's .prj)
    WorldLonLat,    // the driver transforms to WGS 84 longitude and latitude (KML, GeoJSON),
                    // so a calibration without a CRS cannot be written
    ProjectionFile, // the format cannot hold one: a .prj in ESRI's WKT beside it (CSV, DXF)
};

struct GisFormatRules {
    GisFormat Format = GisFormat::GeoPackage;
    const char *Driver = nullptr;
    GisLayout Layout = GisLayout::Dataset;
    CrsRecord Crs = CrsRecord::ByDriver;
    bool ManyLayers = false;         // more than one GisLayer in one file
    bool SegmentFields = false;      // the segment's number, measures...; DXF takes none of ours
    bool BooleanFields = false;      // a yes-or-no field can say so, rather than be 0 or 1
    const char *LayerNameField = nullptr; // the field that puts each feature on a named layer
    bool UndefinedCartesian = false; // without a CRS, says so in the file (GeoPackage's srs_id -1)
    bool Transaction = false;        // features written inside one transaction
    std::vector<std::string> DatasetOptions {};
    std::vector<std::string> LayerOptions {};
    // Set for this thread while the file is written: driver settings that have no option.
    std::vector<std::pair<std::string, std::string>> ConfigOptions {};
    // The extensions of the files made beside each main file.
    std::vector<std::string> CompanionExtensions {};
};

const GisFormatRules &RulesOf(GisFormat format);

// The extension of a .prj beside the file, for formats that record the CRS that way.
inline constexpr const char *ProjectionFileExtension = ".prj";
