#pragma once
// The Follow Lines commands of the main window: Digitize > Follow Lines and Follow Lines
// Settings, kept in the settings file as they change; Escape on the map; Edit > Undo Traced Run.
// Presses and pointer moves reach LineFollowing through the shell's MapMouseDown and
// MapMouseMove.

#include "app/DigitizerContext.h"

class LineFollowing;

// Follow Lines turned on or off.
void FollowLines1Click(DigitizerContext &ctx, LineFollowing &following, bool on);

// Digitize > Follow Lines Settings: asks for the two values and applies them from the next move.
void FollowLinesSettings1Click(DigitizerContext &ctx, LineFollowing &following);

// Escape on the map: the preview is dropped until the next press.
void MapEscape(DigitizerContext &ctx, LineFollowing &following);

// Edit > Undo Traced Run: the records of the last traced run, one Undo each.
void UndoTracedRun1Click(DigitizerContext &ctx, LineFollowing &following);

// Follow Lines' settings as they now stand, written at once so that a crash keeps them too.
// Closing writes them again and reports a settings file that cannot be written; a change need
// not stop on it.
void KeepFollowLinesSettings(const LineFollowing &following);
