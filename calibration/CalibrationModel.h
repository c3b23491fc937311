#pragma once
// The arithmetic of calibration: from four upright corner pixels and the typed map positions
// of SW and NE, the edge sums, slopes and scales; and PixelToMap, the one conversion from an
// image pixel to map co-ordinates. Extended precision throughout, rounded where stored.

#include "app/DigitizerState.h"

#include <cstdint>

enum class CalibrationOutcome {
    Incomplete, // not all four corners captured: Calibrated is false, nothing else computed
    Poor,       // rejected: Calibrated and Calibrating false, scales untouched
    Accepted,   // Calibrated true, all seven derived quantities set
};

// Runs after each captured corner. Does not talk to the user: the caller shows the
// "Poor calibration" box for CalibrationOutcome::Poor.
CalibrationOutcome ComputeCalibration(DigitizerState &state);

// Makes `figures` the accepted calibration's derived quantities as they are, for a calibration
// not clicked (taken from a picture's georeferencing), whose corners alone do not give them back.
void InstallDerivedFigures(DigitizerState &state, const DerivedFigures &figures);

// Converts a screen pixel (Y counted down from the top row) into map co-ordinates, with the
// image height read now. Raises FloatingPointError on overflow or an invalid result.
void PixelToMap(const DigitizerState &state, std::int32_t imageHeight, std::int32_t x,
                std::int32_t y, double &mapX, double &mapY);
