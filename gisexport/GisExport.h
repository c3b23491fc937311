#pragma once
// Writes digitized segments to a GIS format through GDAL/OGR, each format recording the CRS in
// its own way, so that the result loads in place in any GIS.

#include "gisexport/GisFormats.h"

#include <string>
#include <vector>

// Writes `request` and returns the paths of the files made (a Shapefile is several). Every
// file appears whole or not at all.
// Each layer's source is rewound and read once, one segment at a time; a path without the
// format's extension is given it; files of an earlier export to the same name that this one
// does not make (a .prj, a Shapefile of a geometry type now absent) are removed. Raises DigitizerError with a message that says what to do:
// a GeoJSON or KML file without a CRS, units that do not suit the CRS, a file that cannot be
// written ("Unable to export to <path> (<reason>)"); errors of the segment source pass
// unchanged. Nothing is left behind on failure. A layer whose Names ask for them carries each
// segment's name and code (not in DXF, which has no fields).
std::vector<std::string> WriteGisFile(const GisExportRequest &request);
