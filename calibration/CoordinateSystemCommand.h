#pragma once
// Calibrate > Coordinate System: names the coordinate system of the typed map co-ordinates,
// before or after calibrating, so that every output says where the points lie.

struct DigitizerContext;

// Offers the systems that suit the calibration's units, the recently used ones first. The
// one chosen (or an unknown grid) becomes the document's, goes to the front of the recent ones
// in the settings file and into the recovery record. Raises DigitizerError for a definition
// PROJ does not know or one that does not suit the units.
void CoordinateSystem1Click(DigitizerContext &ctx);
