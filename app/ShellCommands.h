#pragma once
// The main window's own commands: start-up, Open, the pointer read-out, the routing of presses
// on the image, and closing.

#include "app/DigitizerContext.h"

#include <QPoint>

#include <cstdint>
#include <string>

class LineFollowing;
class PreviewSlices;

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

// The same while Follow Lines may be on: a digitizing press then goes through `following`,
// which takes a line within `radius` image pixels as pressed. Calibration clicks never do.
void MapMouseDown(DigitizerContext &ctx, LineFollowing &following, std::int32_t x, std::int32_t y, int radius);

// The pointer on screen pixel (x, y) of the image while Follow Lines may be on: the preview is
// brought up to it (in slices, `previewSlices` says whether more are due) and the read-out
// shows where a press there would put its point, which is returned.
QPoint MapMouseMove(DigitizerContext &ctx, LineFollowing &following, PreviewSlices &previewSlices, std::int32_t x,
                    std::int32_t y, int radius);

// The read-out of where a press on (x, y) would put its point, the preview left as it is.
QPoint ShowWherePressLands(DigitizerContext &ctx, const LineFollowing &following, std::int32_t x, std::int32_t y,
                           int radius);
