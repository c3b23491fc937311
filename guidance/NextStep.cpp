#include "guidance/NextStep.h"

#include "calibration/CalibrationCheck.h"

namespace {

std::string CalibratingText(std::int32_t calibStep)
{
    const char *corner = "SW"; // also while the first corner's prompt is still showing (step 0)
    switch (calibStep) {
    case 2: corner = "NE"; break;
    case 3: corner = "NW"; break;
    case 4: corner = "SE"; break;
    default: break;
    }
    return std::string("Calibrating: click the ") + corner + " corner of the calibration rectangle";
}

std::string DigitizingText(const DigitizerState &state, const SegmentTally &tally)
{
    // With no segment begun, the next press opens the first one whatever its flag.
    if (state.SegmentStart || tally.Segments() == 0)
        return "Segment " + std::to_string(tally.Segments() + 1) + ": click its first point";
    const std::int32_t points = tally.PointsInLastSegment();
    return "Segment " + std::to_string(tally.Segments()) + ": " + std::to_string(points)
        + (points == 1 ? " point" : " points") + ". Click to add, Close Polygon to close it";
}

} // namespace

std::string NextStepText(const DigitizerState &state, bool pictureOpen, const SegmentTally &tally)
{
    if (!pictureOpen)
        return "Open a scanned map with File > Open";
    // A re-calibration started while digitizing is what the next press serves.
    if (state.Calibrating)
        return CalibratingText(state.CalibStep);
    if (state.Digitizing)
        return DigitizingText(state, tally);
    if (state.Calibrated) {
        // A click far off is worth redoing before any point depends on it.
        if (const auto check = CheckCalibration(state)) {
            const std::string warning = MisfitWarning(*check);
            if (!warning.empty())
                return warning;
        }
        return "Calibrated. Choose Digitize > New Segment to start digitizing";
    }
    return "Calibrate the map: choose Calibrate > Calibrate";
}

std::string IgnoredClickText(const DigitizerState &state, bool pictureOpen)
{
    if (!pictureOpen)
        return "The click did nothing: no map is open. Open one with File > Open";
    if (!state.Calibrated)
        return "The click did nothing: the map is not calibrated. Choose Calibrate > Calibrate";
    return "The click did nothing: choose Digitize > New Segment to start digitizing";
}

std::string PictureNotesText(const PictureNotes &notes)
{
    std::string text;
    if (notes.Pages > 1)
        text += "Showing the first page of " + std::to_string(notes.Pages) + ". ";
    if (notes.AlphaOnWhite)
        text += "Transparent parts are shown on white. ";
    return text;
}

std::string StatusLineText(const DigitizerState &state, bool pictureOpen, const SegmentTally &tally,
                           const PictureNotes &notes)
{
    const bool justOpened = pictureOpen && !state.Calibrated && !state.Calibrating;
    return (justOpened ? PictureNotesText(notes) : std::string()) + NextStepText(state, pictureOpen, tally);
}
