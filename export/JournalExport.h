#pragma once
// File > Export: the digitized points in a GIS format (GeoPackage, Shapefile, KML, GeoJSON, DXF,
// CSV), written from the point journal through the GIS writers, in the calibration's
// coordinate system.

struct DigitizerContext;

// Asks for the file and its format, then writes it. The writers' refusals (GeoJSON and KML
// without a coordinate system) and failures raise their DigitizerError; a journal that cannot
// be read raises its InOutError as Save does.
void Export1Click(DigitizerContext &ctx);
