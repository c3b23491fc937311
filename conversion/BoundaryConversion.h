#pragma once
// Boundary files saved before, written to a GIS format: each file one layer, named after it.

#include <optional>
#include <string>
#include <vector>

struct ConvertRequest {
    // Its extension picks the format (GisFormatOfPath).
    std::string OutputPath;
    // The boundary files, in the order of their layers; several only into a GeoPackage.
    std::vector<std::string> InputPaths;
    // --crs: any definition CoordinateSystem::FromDefinition reads; nothing for an unknown grid.
    std::optional<std::string> CrsDefinition;
};

// Checks every input whole, then writes the output through WriteGisFile and returns the
// files written. Raises DigitizerError, with nothing written, for an output whose extension
// names no format, several inputs to a format of one layer, inputs of different units, an
// unknown CRS or one that does not suit the units, none for a format that needs one, an input that cannot be read ("<path>: <reason>"), a malformed one
// (BoundaryFileError) and the writer's errors.
std::vector<std::string> ConvertBoundaryFiles(const ConvertRequest &request);

// The layers' names: each input's file name without its extension ("Scan 1" for
// "Maps/Scan 1.bdy"), with "_2", "_3"... after a name already taken. Names differing only in
// case are taken to be the same, since a GeoPackage's are.
std::vector<std::string> LayerNamesFor(const std::vector<std::string> &inputPaths);

// ".gpkg, .shp, .kml, .geojson, .dxf, .csv": what an output may end in.
std::string GisExtensionList();
