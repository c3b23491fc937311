#pragma once
// How well the four clicks of an accepted calibration agree. A rectangle on the map shows on
// the scan as a parallelogram, so any three corners put the fourth: NW where SW + NE - SE lands,
// SE where SW + NE - NW lands. How far each of NW and SE lies from where the other three put it
// is its misfit, in pixels and converted to map units through the calibration. One click off by
// d pixels, whichever corner it is, makes both misfits d: four clicks cannot tell which of them
// is off, only by how much they disagree.

#include "app/DigitizerState.h"
#include "app/UserPrompts.h"

#include <optional>
#include <string>

// A misfit larger than this many pixels earns a warning.
inline constexpr double MisfitWarningPixels = 2;

struct CornerMisfit {
    double East = 0;   // map units: easting or longitude
    double North = 0;  // northing or latitude
    double Pixels = 0; // the distance in image pixels
};

struct CalibrationCheck {
    CornerMisfit NW;
    CornerMisfit SE;
    // Root mean squares over the two corners, each component on its own.
    CornerMisfit RootMeanSquare;
};

// The misfits of the current calibration; none when it is not calibrated or the figures
// overflow.
std::optional<CalibrationCheck> CheckCalibration(const DigitizerState &state);

// "The four corner clicks disagree by 3.6 pixels: one of them is off. Check the clicks" when
// the misfit is beyond MisfitWarningPixels as shown (to a tenth of a pixel); empty when the
// clicks fit.
std::string MisfitWarning(const CalibrationCheck &check);

// The texts of the check group of the statistics dialog.
CalibrationCheckTexts CalibrationCheckFigureTexts(const CalibrationCheck &check, bool degrees);
