#pragma once
// How near a line a press must come for Follow Lines to take it as pressed on the line: about
// the same distance on screen whatever the zoom, in image pixels.

#include "view/Zoom.h"

// About 8 screen pixels in image pixels: 8 at 1:1, 32 zoomed out to 1/4 (at most 64), 2 zoomed
// in four times but never under 3, so a line is still found by a hand that shakes a little.
int SnapRadius(const Zoom &zoom);
