/*
 * Maps each format to the name the Export dialog lists and to its extension. The same table works
 * both ways: from a format to its name or extension, and from a path's extension back to a format.
 */
#include "gisexport/GisFormats.h"

#include <algorithm>
#include <cctype>

namespace {

struct FormatNaming {
    GisFormat Format;
    const char *Name;
    const char *Extension;
};

constexpr FormatNaming Namings[] = {
    {GisFormat::GeoPackage, "GeoPackage", ".gpkg"},
    {GisFormat::Shapefile, "Shapefile", ".shp"},
    {GisFormat::Kml, "KML", ".kml"},
    {GisFormat::GeoJson, "GeoJSON", ".geojson"},
    {GisFormat::Dxf, "DXF", ".dxf"},
    {GisFormat::Csv, "CSV", ".csv"},
};

const FormatNaming &NamingOf(GisFormat format)
{
    return *std::find_if(std::begin(Namings), std::end(Namings),
                         [format](const FormatNaming &naming) { return naming.Format == format; });
}

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<GisFormat> GisFormatOfPath(const std::string &path)
{
    // A dot counts only if it comes after the last '/'. "maps.v2/out" finds the '/' and so has no
    // extension.
    const auto dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return std::nullopt;
    // Lower-cased, so "Map.GPKG" reads as a GeoPackage.
    const std::string extension = LowerCase(path.substr(dot));
    // ".json" is also taken as GeoJSON, though the table lists only ".geojson".
    if (extension == ".json")
        return GisFormat::GeoJson;
    for (const FormatNaming &naming : Namings)
        if (extension == naming.Extension)
            return naming.Format;
    return std::nullopt;
}

const char *GisFormatName(GisFormat format) { return NamingOf(format).Name; }

const char *GisFormatExtension(GisFormat format) { return NamingOf(format).Extension; }

std::string GisTargetPath(const std::string &path, GisFormat format)
{
    // For example, "out.json" stays as it is for GeoJSON, while "out.shp" for KML becomes
    // "out.shp.kml".
    return GisFormatOfPath(path) == format ? path : path + GisFormatExtension(format);
}
