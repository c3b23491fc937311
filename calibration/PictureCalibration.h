#pragma once
// A scan that carries its own georeferencing (GeoTIFF tags, or a world file with a .prj or
// .aux.xml beside it) is offered as the calibration when it is opened, so a sheet georeferenced
// once is never calibrated by hand again.

struct DigitizerContext;

// Run by Open once the picture is in. Asks "This picture carries its own georeferencing (...).
// Use it as the calibration?"; Yes makes the calibration from it and completes it as a clicked
// one is completed (statistics, header lines, units, recovery record). Nothing is asked when
// the picture carries none. Raises DigitizerError when its georeferencing cannot be expressed
// as a calibration (a quarter turn, a shear too steep), saying so.
void OfferPictureGeoreferencing(DigitizerContext &ctx);
