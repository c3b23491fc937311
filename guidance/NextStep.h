#pragma once
// The texts of the main window's guidance panel: what is going on and what the user does next.

#include "app/DigitizerState.h"
#include "decoders/PictureNotes.h"
#include "guidance/SegmentTally.h"

#include <string>

// The guidance for the state after a command or a move. `tally` has followed the journal.
std::string NextStepText(const DigitizerState &state, bool pictureOpen, const SegmentTally &tally);

// What the user should know of the picture just opened, as a sentence to put before the
// guidance ("Showing the first page of 3. "); empty for an ordinary picture.
std::string PictureNotesText(const PictureNotes &notes);

// The whole status line after a command: the guidance, preceded until the calibration begins
// by what the decoder noted of the picture.
std::string StatusLineText(const DigitizerState &state, bool pictureOpen, const SegmentTally &tally,
                           const PictureNotes &notes);

// The guidance after a press on the map that did nothing: neither calibrating nor digitizing.
std::string IgnoredClickText(const DigitizerState &state, bool pictureOpen);
