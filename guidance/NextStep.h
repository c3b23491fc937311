#pragma once
// The texts of the main window's guidance panel: what is going on and what the user does next.

#include "app/DigitizerState.h"
#include "guidance/SegmentTally.h"

#include <string>

// The guidance for the state after a command or a move. `tally` has followed the journal.
std::string NextStepText(const DigitizerState &state, bool pictureOpen, const SegmentTally &tally);

// The guidance after a press on the map that did nothing: neither calibrating nor digitizing.
std::string IgnoredClickText(const DigitizerState &state, bool pictureOpen);
