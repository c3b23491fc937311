#pragma once
// How well the four clicks of an accepted calibration agree. The calibration is fixed by the
// typed SW and NE co-ordinates; the NW and SE clicks should then land on the rectangle's other
// corners, (E0, N1) and (E1, N0). Where PixelToMap puts them instead is their misfit: a
// misplaced click shows there, in map units and in pixels.

#include "app/DigitizerState.h"
#include "app/UserPrompts.h"

#include <optional>
#include <string>

// A misfit larger than this many pixels earns a warning.
inline constexpr double MisfitWarningPixels = 2;

struct CornerMisfit {
    double East = 0;   // map units: easting or longitude
    double North = 0;  // northing or latitude
    double Pixels = 0; // the same as a distance in image pixels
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

// "The NW corner is 2.8 pixels from where the SW and NE corners put it: check the clicks", one
// sentence per corner beyond MisfitWarningPixels, separated by `separator`; empty when both fit.
std::string MisfitWarning(const CalibrationCheck &check, const std::string &separator = " ");

// The texts of the check group of the statistics dialog.
CalibrationCheckTexts CalibrationCheckFigureTexts(const CalibrationCheck &check, bool degrees);
