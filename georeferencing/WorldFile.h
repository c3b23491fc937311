#pragma once
// A world file beside a scan: the six figures every GIS reads to place a picture, and a .prj
// naming the coordinate system, which the world file cannot hold.

#include "crs/CoordinateSystem.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// The conventional world file of a picture: Scan.tif -> Scan.tfw, .png -> .pgw, .jpg and
// .jpeg -> .jgw, .bmp -> .bpw, anything else .wld; upper case for an upper-case extension.
std::string WorldFileNameFor(const std::string &picturePath);

// The six lines of a world file: A (gt[1]), D (gt[4]), B (gt[2]), E (gt[5]), then C and F, the
// centre of the top-left pixel (a geotransform holds its corner). Each figure in full, with
// '.' for the decimal point whatever the locale; lines end in LF.
std::string WorldFileText(const std::array<double, 6> &geoTransform);

// Writes `worldFilePath` and, with a CRS, its .prj (ESRI's WKT) under the same name, each whole or
// not at all, and returns the paths written. Raises InOutError when a file cannot be written
// and DigitizerError when the world file would replace the picture or a figure is not finite.
// The world file is all a GIS reads only when the picture itself carries no georeferencing
// of its own (GeoTIFF tags or a Scan.png.aux.xml take precedence in GDAL).
std::vector<std::string> WriteWorldFile(const std::string &picturePath,
                                        const std::string &worldFilePath,
                                        const std::array<double, 6> &geoTransform,
                                        const std::optional<CoordinateSystem> &crs);
