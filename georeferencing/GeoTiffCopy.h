#pragma once
// A georeferenced copy of a scan: a GeoTIFF that any GIS places where the calibration puts it,
// with the pixels, depth and palette of the scan unchanged.

#include "crs/CoordinateSystem.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

// Hears the fraction written now and then; returning false stops the copy.
using CopyProgress = std::function<bool(double fraction)>;

// Writes `outputPath` as a tiled GeoTIFF of the picture in `sourcePicturePath` (any picture GDAL
// reads: BMP, PNG, JPEG, TIFF), georeferenced by `geoTransform` (GDAL's, in CRS units) and `crs`
// (none: no CRS is written). Compressed as the scan was, or as near as TIFF allows:
//  - a TIFF keeps its compression (CCITT G4 stays G4, LZW stays LZW, none stays none; a
//    JPEG-compressed one is encoded again, at quality 95);
//  - a PNG becomes Deflate, PNG's own compression;
//  - a JPEG keeps its JPEG data as it is, moved into the TIFF without being decoded and encoded
//    again, so nothing is lost a second time (one GDAL cannot move, a CMYK or 12-bit one, is
//    written losslessly with Deflate);
//  - a BMP becomes CCITT G4 when 1-bit, LZW otherwise.
// 1, 2 and 4-bit pictures keep their depth and palettes their colours; a black-and-white one is
// written as the bilevel picture fax readers expect. The pixels are streamed block by block,
// never held whole. The file appears whole or not at all; an .aux.xml left beside an older file
// of that name, which would override the new file's georeferencing in GIS programs, is removed.
// Returns false, having written nothing, when `progress` stopped the copy. Raises
// DigitizerError "Unable to read <picture> (<reason>)" or "Unable to write <output> (<reason>)",
// and InOutError when the finished file cannot be put in place.
[[nodiscard]] bool WriteGeoTiffCopy(const std::string &sourcePicturePath, const std::string &outputPath,
                                    const std::array<double, 6> &geoTransform,
                                    const std::optional<CoordinateSystem> &crs,
                                    const CopyProgress &progress = {});
