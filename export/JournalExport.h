#pragma once
// File > Export: the digitized segments in a GIS format (GeoPackage, Shapefile, KML, GeoJSON,
// DXF, CSV), written from the document through the GIS writers, in the calibration's
// coordinate system, each with the name and code the user gave it. The point journal stands in
// for the document while none follows it (its edit log not open), as for Save.

struct DigitizerContext;

// Asks for the file and its format, then writes it. The writers' refusals (GeoJSON and KML
// without a coordinate system) and failures raise their DigitizerError; a journal that cannot
// be read, where the journal is read, raises its InOutError as Save does.
void Export1Click(DigitizerContext &ctx);
