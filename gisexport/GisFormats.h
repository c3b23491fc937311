#pragma once
// The GIS formats the program writes through GDAL/OGR, and how a request to write one reads.

#include "crs/CoordinateSystem.h"
#include "gisexport/MapSegments.h"

#include <optional>
#include <string>
#include <vector>

enum class GisFormat { GeoPackage, Shapefile, Kml, GeoJson, Dxf, Csv };

// The format a file name's extension names (.gpkg, .shp, .kml, .geojson or .json, .dxf, .csv,
// in any case), or nothing.
std::optional<GisFormat> GisFormatOfPath(const std::string &path);
// "GeoPackage", "Shapefile"...: the names the Export dialog lists.
const char *GisFormatName(GisFormat format);
// ".gpkg", ".shp"...
const char *GisFormatExtension(GisFormat format);
// The file an export to `path` in `format` makes: `path`, with the format's extension added
// when it does not end in it already.
std::string GisTargetPath(const std::string &path, GisFormat format);

// Whether the features carry the segment's name and code ("name", "code"), beside the fields
// the format's rules call for. Only a format with segment fields (or the CSV's point rows)
// takes them.
enum class NameFields { Without, NameAndCode };

struct GisLayer {
    std::string Name;         // the layer's (or, for one-layer formats, the features') name
    SegmentSource *Segments;  // not owned
    NameFields Names = NameFields::Without;
};

struct GisExportRequest {
    std::string Path;
    GisFormat Format = GisFormat::GeoPackage;
    // The calibration's CRS; nothing for an unknown grid.
    std::optional<CoordinateSystem> Crs;
    bool DegreeUnits = false; // the segments' units: degrees, else kilometres
    // One layer for each; only a GeoPackage takes more than one.
    std::vector<GisLayer> Layers;
};
