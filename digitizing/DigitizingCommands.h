#pragma once
// The digitizing commands of the main window: New Segment, a digitizing press on the image,
// Close Polygon and Undo. Every point goes to the point journal at once and is drawn on the
// picture; the journal is the only store of points.

#include "app/DigitizerContext.h"

#include <cstdint>

// Digitize > New Segment: digitizing on, the next point begins a segment, pen red, width PenSize.
void Points1Click(DigitizerContext &ctx);

// The digitizing branch of MapMouseDown: the press at screen pixel (x, y) while Digitizing is
// set and Calibrating is not. Any button; the caller has already made those tests.
void DigitizingPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y);

// Digitize > Close Polygon: joins the segment back to its first point with a copy of it.
void ClosePolygon1Click(DigitizerContext &ctx);

// Edit > Undo: removes the last journal record and marks its drawing in yellow.
void Undo1Click(DigitizerContext &ctx);
