#pragma once
// File > Export World File for the Scan and Export GeoTIFF Copy of the Scan: the calibration
// written out as the scan's own georeferencing, so QGIS and GDAL show the scan in place.
// A journalled pixel stands for its centre, so the world file's top-left position is
// PixelToMap of pixel (0, 0) and GDAL's corner lies half a pixel beyond it.

struct DigitizerContext;

// Both need a calibration with a coordinate system: without one they raise DigitizerError
// saying to choose it first. A file that cannot be written raises "Unable to export to ...".
void ExportWorldFile1Click(DigitizerContext &ctx);
void ExportGeoTiff1Click(DigitizerContext &ctx);
