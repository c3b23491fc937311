#pragma once
// The interactive calibration: the Calibrate command arms it, then each press on the picture
// captures the next corner (SW, NE, NW, SE), asking for the map co-ordinates of SW and NE.

#include <cstdint>

struct DigitizerContext;

// Calibrate > Calibrate...: asks before throwing away an accepted calibration, resets the
// calibration and waits for the SW corner.
void CalibrateClick(DigitizerContext &ctx);

// The calibration branch of MapMouseDown, for a press at screen position (x, y) while
// Calibrating. Raises FloatingPointError when a typed co-ordinate overflows; the press is then
// abandoned with Calibrating still true, so the next press captures the same corner again.
void CalibrationPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y);

// What follows every accepted calibration, clicked or taken from the picture: the Digitize
// menu, the statistics with the header lines composed from them, the units panel and the
// recovery record.
void CompleteCalibration(DigitizerContext &ctx);
