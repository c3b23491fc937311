#pragma once
// A scan that carries its own georeferencing (GeoTIFF tags, or a world file with a .prj or
// .aux.xml beside it) is offered as the calibration when it is opened, so a sheet georeferenced
// once is never calibrated by hand again.

#include "georeferencing/GeoTransformCalibration.h"

struct DigitizerContext;
struct DigitizerState;

// Makes `calibration` the state's accepted calibration, its figures as they are (never worked
// out again from its corners, which would lose a turn of the picture).
void InstallGeoreferencedCalibration(DigitizerState &state, const GeoreferencedCalibration &calibration);

// Run by Open once the picture is in. Asks "This picture carries its own georeferencing (...).
// Use it as the calibration?"; Yes makes the calibration from it and completes it as a clicked
// one is completed (statistics, header lines, units, recovery record). Nothing is asked when
// the picture carries none. Raises DigitizerError when its georeferencing cannot be expressed
// as a calibration (a quarter turn, a shear too steep), saying so.
void OfferPictureGeoreferencing(DigitizerContext &ctx);
