#pragma once
// The texts of the main window's guidance panel: what is going on and what the user does next.
// They never suggest a command the user cannot choose at that moment.

#include "app/DigitizerState.h"
#include "decoders/PictureNotes.h"
#include "guidance/SegmentTally.h"

#include <string>

// What the main window shows and offers, beside the shared state.
struct WindowSituation {
    bool PictureShown = false;
    // The name of the picture Open is reading, while it reads it; empty otherwise.
    std::string Opening;
    // The Calibrate and Digitize menus as they stand.
    bool CalibrateOffered = false;
    bool DigitizeOffered = false;
    // Digitize > Follow Lines is on, and Escape has hidden its preview until the next press.
    bool FollowingLines = false;
    bool PreviewHidden = false;
    // Edit > Edit Points is on, and whether a vertex is taken up in it.
    bool EditingPoints = false;
    bool HoldingVertex = false;
};

// The guidance for the state after a command or a move. `tally` has followed the journal.
std::string NextStepText(const DigitizerState &state, const WindowSituation &window, const SegmentTally &tally);

// What the user should know of the picture just opened, as a sentence to put before the
// guidance ("Showing the first page of 3. "); empty for an ordinary picture.
std::string PictureNotesText(const PictureNotes &notes);

// The whole status line after a command: the guidance, preceded until the calibration begins
// by what the decoder noted of the picture.
std::string StatusLineText(const DigitizerState &state, const WindowSituation &window, const SegmentTally &tally,
                           const PictureNotes &notes);

// The guidance after a press on the map that did nothing: neither calibrating nor digitizing.
std::string IgnoredClickText(const DigitizerState &state, const WindowSituation &window);
