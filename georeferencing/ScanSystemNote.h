#pragma once
// GDAL reads a world file beside a BMP, PNG or JPEG but no .prj, so QGIS and gdalinfo would show
// such a scan in place on an unknown system. GDAL's own note beside the picture
// (Scan.png.aux.xml) is where they look for it.

#include "crs/CoordinateSystem.h"

#include <optional>
#include <string>

// Records `crs` in the GDAL note of the picture at `picturePath`, keeping what the note held,
// and returns its path; nothing when GDAL cannot open the picture or write the note (the .prj
// beside the world file still names the system then).
std::optional<std::string> NoteSystemForGdal(const std::string &picturePath, const CoordinateSystem &crs);
