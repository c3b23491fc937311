#pragma once
// The main window's own commands: start-up, Open, the pointer read-out, the routing of presses
// on the image, and closing.

#include "app/DigitizerContext.h"

#include <cstdint>
#include <string>

// Start-up after the settings are read and the cursor installed: the document reset, WorkDir
// (the current directory with a trailing '/') and the point journal there, emptied or, when
// the last session left unsaved points and the user wants them, recovered (StartupRecovery.h).
void StartDocument(DigitizerContext &ctx);

// The current directory, always ending in '/'.
std::string CurrentWorkDir();

void Open1Click(DigitizerContext &ctx);

// File > Recover Kept Session: offers to save unsaved points, as Open does, then lists the
// sessions kept aside and recovers the one chosen (KeptSessionRecovery.h).
void RecoverKeptSession1Click(DigitizerContext &ctx);

// The read-out of the pointer at screen pixel (x, y) of the image.
void MapMouseMove(DigitizerContext &ctx, std::int32_t x, std::int32_t y);

// A press on the image belongs to the calibration while Calibrating, else to digitizing
// while Digitizing; otherwise it is ignored.
void MapMouseDown(DigitizerContext &ctx, std::int32_t x, std::int32_t y);
