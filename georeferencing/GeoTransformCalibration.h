#pragma once
// The calibration and GDAL's geotransform are both affine maps from pixels to the map, so each
// can be written as the other. A journalled pixel (X, screen row Y) stands for the centre of
// that pixel: PixelToMap(X, Y) is the geotransform at (X + 0.5, Y + 0.5), in the calibration's
// units (kilometres, or degrees of a geographic CRS) rather than the CRS's own.

#include "calibration/Positions.h"
#include "georeferencing/PictureGeoreference.h"

#include <array>
#include <cstdint>

// The calibration's stored fields, as the shared state holds them, made from a picture's own
// georeferencing. Its slopes and scales are what PixelToMap needs and are stored as they are:
// working them out again from the corners would lose a turn of the picture.
struct GeoreferencedCalibration {
    PixelPosition SWPixel, NEPixel, NWPixel, SEPixel; // upright form (Y = height - screen row)
    double E0 = 0, N0 = 0, E1 = 0, N1 = 0;            // map positions of the SW and NE pixels
    std::int32_t WidthSum = 0, HeightSum = 0;
    bool Upright = true;
    double dXdY = 0, dYdX = 0, XScale = 0, YScale = 0;
    bool DegreeUnits = false;
};

// The calibration that puts every pixel where `georeference` puts it, on a picture of
// `width` x `height` pixels. The corners are the picture's corner pixels. Map units are the
// CRS's divided by CoordinateSystem::FromMapUnits(); a picture whose files name no CRS is taken
// to be in metres of a projected one, the common case of world files written without a .prj,
// and its figures are kilometres. Raises DigitizerError saying why when no calibration can hold
// it: rows running north-south (a quarter turn, which leaves a slope infinite), a picture
// flattened onto a line, edges leaning beyond 45 degrees the same way (what calibration refuses
// as poor), or figures that are not finite numbers.
GeoreferencedCalibration CalibrationFromGeoTransform(const PictureGeoreference &georeference,
                                                     std::int32_t width, std::int32_t height);

// What PixelToMap reads of a calibration, any calibration: corners typed by the user too.
struct CalibrationFigures {
    PixelPosition SWPixel; // upright form
    double E0 = 0, N0 = 0;
    double dXdY = 0, dYdX = 0, XScale = 0, YScale = 0;
    bool Upright = true;
};

// The geotransform that puts the picture where the calibration does, in CRS units:
// `toCrsUnits` is CoordinateSystem::FromMapUnits() (1000 for kilometres to metres).
// `imageHeight` is the picture's height in pixels, which PixelToMap reads too.
std::array<double, 6> GeoTransformOfCalibration(const CalibrationFigures &figures,
                                                std::int32_t imageHeight, double toCrsUnits);
