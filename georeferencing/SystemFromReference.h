#pragma once
// A coordinate system from what GDAL read out of a file: GeoTIFF keys, an .aux.xml, a .prj.
// Files written by other programs often describe a well-known system in full without its code
// (an ESRI .prj never carries one); the system is then named by the authority code it matches
// exactly, so the user is asked about "EPSG:32633" rather than a long name.

#include "crs/CoordinateSystem.h"

#include <string>

class OGRSpatialReference;

// Raises DigitizerError when PROJ cannot describe `reference`.
CoordinateSystem SystemFromReference(const OGRSpatialReference &reference);

// The system a .prj file's text describes: WKT of either dialect, or the older ESRI lines
// ("Projection UTM", "Zone 33"...). Raises DigitizerError when it describes none.
CoordinateSystem SystemFromProjectionText(const std::string &text);
