#pragma once
// The calibration statistics command: the figures of the current calibration as the dialog
// shows them, and the two calibration lines of the boundary file's header, composed from
// exactly those texts so the file repeats what the user saw.

#include "app/DigitizerState.h"
#include "app/UserPrompts.h"

#include <string>

struct DigitizerContext;

// Texts of Label12 to Label23: the SW and NE pixels, the typed co-ordinates, the scales per
// thousand pixels and the two edge slopes.
StatisticsTexts StatisticsFigureTexts(const DigitizerState &state);

// "{ BitMap calibration co-ordinates:    X0 Y0 X1 Y1 }" from the texts of Label12 to Label15.
std::string ComposeBitmapHeaderLine(const StatisticsTexts &texts);
// "{ Map calibration co-ordinates: E0 N0 E1 N1 }" from the texts of Label16 to Label19.
std::string ComposeMapHeaderLine(const StatisticsTexts &texts);

// What the statistics say below the figures: the coordinate system of the map co-ordinates
// ("unknown grid" when none is named) and, for a calibration not clicked, where it came from.
std::string CalibrationOriginText(const DigitizerState &state);

// Calibrate > Statistics, also run after every accepted calibration with HeaderPending set.
void Statistics1Click(DigitizerContext &context);
