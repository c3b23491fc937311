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

std::string PointsText(std::int32_t points)
{
    return std::to_string(points) + (points == 1 ? " point" : " points");
}

std::string DigitizingText(const DigitizerState &state, const SegmentTally &tally)
{
    // With no segment begun, the next press opens the first one whatever its flag.
    if (state.SegmentStart || tally.Segments() == 0)
        return "Segment " + std::to_string(tally.Segments() + 1) + ": click its first point";
    return "Segment " + std::to_string(tally.Segments()) + ": " + PointsText(tally.PointsInLastSegment())
        + ". Click to add, Close Polygon to close it";
}

// Digitizing with Follow Lines on: a press lands on the line, and after the first point the
// preview shows what it journals.
std::string FollowingText(const DigitizerState &state, const WindowSituation &window, const SegmentTally &tally)
{
    const std::string following = "Following lines. ";
    if (state.SegmentStart || tally.Segments() == 0)
        return following + "Segment " + std::to_string(tally.Segments() + 1) + ": press on a line for its first point";
    return following + "Segment " + std::to_string(tally.Segments()) + ": " + PointsText(tally.PointsInLastSegment())
        + (window.PreviewHidden ? ". Preview hidden: the next press places one point"
                                : ". The preview shows the way a press will journal");
}

// Why no point can be journalled, and what the user can do about it; empty while the journal
// is open. File > Open tries the journal again.
std::string JournalText(const PointJournal &journal)
{
    if (journal.IsOpen())
        return {};
    if (journal.InUseElsewhere())
        return "Another copy of QORN Digitizer is using the point journal of this folder: close that copy, "
               "then choose File > Open, or start this one in another folder";
    return "The point journal could not be opened, so no point can be digitized: put right what the "
           "message said, then choose File > Open";
}

// A picture stays on screen when opening another failed, but its document was closed.
constexpr const char *ClosedMapText =
    "The map shown is closed: another could not be opened. Open a scanned map with File > Open";

} // namespace

std::string NextStepText(const DigitizerState &state, const WindowSituation &window, const SegmentTally &tally)
{
    if (!window.Opening.empty())
        return "Opening " + window.Opening + "...";
    if (const std::string journal = JournalText(state.JournalFile); !journal.empty())
        return journal;
    if (!window.PictureShown)
        return "Open a scanned map with File > Open";
    // A re-calibration started while digitizing is what the next press serves.
    if (state.Calibrating)
        return CalibratingText(state.CalibStep);
    if (window.EditingPoints)
        return window.HoldingVertex
                   ? "Moving a vertex: let go or click where it goes (the arrow keys move by a pixel), "
                     "Escape puts it back"
                   : "Edit Points: drag a vertex, click a line to add one, Delete removes the vertex "
                     "chosen; E ends editing";
    if (state.Digitizing && window.DigitizeOffered)
        return window.FollowingLines ? FollowingText(state, window, tally) : DigitizingText(state, tally);
    if (state.Calibrated && window.DigitizeOffered) {
        // A click far off is worth redoing before any point depends on it.
        if (const auto check = CheckCalibration(state)) {
            const std::string warning = MisfitWarning(*check);
            if (!warning.empty())
                return warning;
        }
        return "Calibrated. Choose Digitize > New Segment to start digitizing";
    }
    if (!window.CalibrateOffered)
        return ClosedMapText;
    return "Calibrate the map: choose Calibrate > Calibrate";
}

std::string IgnoredClickText(const DigitizerState &state, const WindowSituation &window)
{
    const std::string nothing = "The click did nothing: ";
    if (const std::string journal = JournalText(state.JournalFile); !journal.empty())
        return nothing + journal;
    if (!window.PictureShown)
        return nothing + "no map is open. Open one with File > Open";
    if (!window.CalibrateOffered)
        return nothing + ClosedMapText;
    if (!state.Calibrated || !window.DigitizeOffered)
        return nothing + "the map is not calibrated. Choose Calibrate > Calibrate";
    return nothing + "choose Digitize > New Segment to start digitizing";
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

std::string StatusLineText(const DigitizerState &state, const WindowSituation &window, const SegmentTally &tally,
                           const PictureNotes &notes)
{
    const bool justOpened = window.PictureShown && window.Opening.empty() && window.CalibrateOffered
                            && !state.Calibrated && !state.Calibrating;
    return (justOpened ? PictureNotesText(notes) : std::string()) + NextStepText(state, window, tally);
}
