#pragma once
// Digitizing with snapping on: a press near an existing vertex takes that very vertex's pixel,
// and so its map position to the bit (a re-calibration since gives the new one, as every record
// of the journal has), one near an existing segment's line takes the pixel of the line and puts
// it into that segment too, so that neighbouring polygons meet exactly. From a point shared with another segment, pointing
// at another vertex of that segment traces along it: the press adds the segment's vertices
// between the two, in order, so a shared edge is digitized once. Each press is one step of the
// history, the shared vertex and the traced vertices included.

#include "app/DigitizerContext.h"
#include "document/Segment.h"

#include <cstdint>
#include <vector>

// The vertices a press at image pixel (x, y) would add by tracing along the segment the
// segment under way last touched: empty when no trace is on offer there. `tolerance` is in
// image pixels.
std::vector<Vertex> TraceAlongOffer(DigitizerContext &ctx, std::int32_t x, std::int32_t y, double tolerance);

// Where a press at (x, y) lands with snapping: the pixel of the vertex or line within
// `tolerance`, or (x, y) itself.
QPoint SnappedPixel(DigitizerContext &ctx, std::int32_t x, std::int32_t y, double tolerance);

// The digitizing press at (x, y) with snapping: a trace along when one is on offer, else the
// press snapped to a vertex or a line, else the press as it is.
void SnappedDigitizingPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y, double tolerance);
