#pragma once
// The red marker left in the picture by every calibration press.

class DrawingSurface;

// Draws a 9 x 9 white square outlined in red, covering columns x - 5 to x + 3 and rows y - 4
// to y + 4, crossed by a red horizontal line through row y and a red vertical line through
// column x - 1. The pen is left red, one pixel wide, at (x - 1, y + 4).
void DrawCalibrationMarker(DrawingSurface &canvas, int x, int y);
