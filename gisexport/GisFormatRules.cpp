#include "gisexport/GisFormatRules.h"

#include <algorithm>
#include <iterator>

namespace {

const GisFormatRules AllRules[] = {
    {.Format = GisFormat::GeoPackage,
     .Driver = "GPKG",
     .Layout = GisLayout::Dataset,
     .Crs = CrsRecord::ByDriver,
     .ManyLayers = true,
     .SegmentFields = true,
     .BooleanFields = true,
     .UndefinedCartesian = true,
     .Transaction = true,
     .LayerOptions = {"GEOMETRY_NAME=geom", "FID=fid", "SPATIAL_INDEX=YES"}},
    // One file for each geometry type; the .cpg says that the text fields are UTF-8.
    {.Format = GisFormat::Shapefile,
     .Driver = "ESRI Shapefile",
     .Layout = GisLayout::FilePerShape,
     .Crs = CrsRecord::ByDriver,
     .SegmentFields = true,
     .LayerOptions = {"ENCODING=UTF-8"},
     .CompanionExtensions = {".shx", ".dbf", ".prj", ".cpg"}},
    // The streaming KML writer rather than LIBKML's, which holds the whole document in memory.
    {.Format = GisFormat::Kml,
     .Driver = "KML",
     .Layout = GisLayout::Dataset,
     .Crs = CrsRecord::WorldLonLat,
     .SegmentFields = true},
    // RFC 7946: WGS 84, outer rings counter-clockwise, no "crs" member and, without WRITE_NAME,
    // no "name" beside "type" and "features"; 7 decimals of a degree are about a centimetre.
    {.Format = GisFormat::GeoJson,
     .Driver = "GeoJSON",
     .Layout = GisLayout::Dataset,
     .Crs = CrsRecord::WorldLonLat,
     .SegmentFields = true,
     .BooleanFields = true,
     .LayerOptions = {"RFC7946=YES", "WRITE_NAME=NO", "COORDINATE_PRECISION=7"}},
    // Areas as closed polylines, not solid hatches that would hide the map beneath; each entity
    // on the CAD layer of its GisLayer's name.
    {.Format = GisFormat::Dxf,
     .Driver = "DXF",
     .Layout = GisLayout::Dataset,
     .Crs = CrsRecord::ProjectionFile,
     .LayerNameField = "Layer",
     .ConfigOptions = {{"DXF_WRITE_HATCH", "NO"}},
     .CompanionExtensions = {ProjectionFileExtension}},
    // RFC 4180 lines, and a .csvt that tells GIS readers the columns' types. The driver's own
    // .prj would be OGC WKT: it is not asked for one (the table has no geometry column), and the
    // .prj beside is ESRI's, as every .prj the program writes.
    {.Format = GisFormat::Csv,
     .Driver = "CSV",
     .Layout = GisLayout::PointRows,
     .Crs = CrsRecord::ProjectionFile,
     .LayerOptions = {"CREATE_CSVT=YES", "SEPARATOR=COMMA", "LINEFORMAT=CRLF",
                      "STRING_QUOTING=IF_NEEDED"},
     .CompanionExtensions = {".csvt", ProjectionFileExtension}},
};

} // namespace

const GisFormatRules &RulesOf(GisFormat format)
{
    return *std::find_if(std::begin(AllRules), std::end(AllRules),
                         [format](const GisFormatRules &rules) { return rules.Format == format; });
}
