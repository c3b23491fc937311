#pragma once
// A scan that already knows where it lies: GeoTIFF keys in the file, or a world file, a .prj and
// an .aux.xml beside it, as GIS programs write them. Read through GDAL, which GIS programs read
// them with too, so the program sees what they see.

#include "crs/CoordinateSystem.h"

#include <array>
#include <optional>
#include <string>

struct PictureGeoreference {
    // GDAL's geotransform: x = gt[0] + col*gt[1] + row*gt[2], y = gt[3] + col*gt[4] + row*gt[5],
    // with (col, row) continuous and (0, 0) the top-left corner of the top-left pixel, in the
    // units of the CRS (x easting or longitude).
    std::array<double, 6> GeoTransform {};
    std::optional<CoordinateSystem> Crs; // none when nothing beside the picture names one
    // Where it was read, for the user: "GeoTIFF tags", "world file Scan.tfw with Scan.prj"...
    std::string Source;
};

// The georeferencing a picture carries, or nothing when it carries none: no GeoTIFF transform,
// no world file, no .aux.xml transform (control points alone are no transform). The picture is
// opened, never decoded. World files are looked for under every name in use for the picture's
// kind, in either case (Scan.tif: .tfw, .tifw, .tiffw, .wld; .png: .pgw, .pngw; .jpg, .jpeg:
// .jgw, .jpgw, .jpegw; .bmp: .bpw, .bmpw; each kind also .wld). The CRS comes from the file or
// its .aux.xml, else from a .prj named after the picture or its world file. A .prj that names
// no system PROJ knows leaves Crs empty and Source says so. Never raises for what the files
// hold; a path that is no regular file carries nothing.
std::optional<PictureGeoreference> ReadPictureGeoreference(const std::string &picturePath);

// "This picture carries its own georeferencing (EPSG:32633). Use it as the calibration?"
std::string GeoreferenceQuestion(const PictureGeoreference &georeference);
