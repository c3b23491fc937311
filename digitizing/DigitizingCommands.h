#pragma once
// The digitizing commands of the main window: New Segment, a digitizing press on the image,
// Close Polygon and Undo. Every point goes to the point journal at once and is drawn on the
// picture, and goes into the document of segments and its edit log as well.

#include "app/DigitizerContext.h"

#include <cstdint>
#include <optional>

// Digitize > New Segment: digitizing on, the next point begins a segment, pen red, width PenSize.
void Points1Click(DigitizerContext &ctx);

// The digitizing branch of MapMouseDown: the press at screen pixel (x, y) while Digitizing is
// set and Calibrating is not. Any button; the caller has already made those tests. The map
// position is PixelToMap's, or `exactMap` for a point that takes an existing vertex's.
void DigitizingPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y,
                     const std::optional<MapPosition> &exactMap = std::nullopt);

// Digitize > Close Polygon: joins the segment back to its first point with a copy of it.
void ClosePolygon1Click(DigitizerContext &ctx);

// Edit > Redo: the latest step undone, done again. A click taken back by the documented Undo
// while digitizing comes back as it was made: into the journal, drawn as the command drew it;
// any other step comes back in the document alone.
void Redo1Click(DigitizerContext &ctx);

// Edit > Undo: removes the last journal record and marks its drawing in yellow. When an edit
// was made since (or the last point came back by Redo), that is what is taken back.
void Undo1Click(DigitizerContext &ctx);
