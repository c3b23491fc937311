#pragma once
// The documents the document benchmarks edit: segments digitized over an A0 sheet scanned at
// 600 dpi (20000 x 28000 pixels), every second one a meandering line of 8 to 14 pixel steps as
// contours are digitized, the others closed wobbly rings 200 to 1200 pixels across, as a wood
// or a lake is. Given as the point journal Save would find, and as the clicks that made it.

#include "digitizing/JournalRecord.h"
#include "document/Edit.h"
#include "document/SegmentDocument.h"

#include <functional>
#include <random>
#include <vector>

inline constexpr int SheetWidth = 20000;
inline constexpr int SheetHeight = 28000;

// The vertex at pixel (x, y), rounded and kept on the sheet: 2.5 m pixels, in kilometres of a
// national grid, northing up.
Vertex SheetVertexAt(double x, double y);

// A line wandering as a contour does, turning a little at every step.
std::vector<Vertex> Meander(std::mt19937 &random, int points, double step);

// `segments` segments of `points` points, open lines and closed rings by turns, as journal
// records: a closed one's first point once more at its end.
std::vector<JournalRecord> SheetJournal(std::mt19937 &random, int segments, int points);

// The journal's records clicked in order: `apply` gets the edits of each press (and of Close
// Polygon for a closing copy), as the digitizing commands make them from the document as it
// stands, which `document` gives.
void ClickJournal(const std::vector<JournalRecord> &records, const std::function<const SegmentDocument &()> &document,
                  const std::function<void(const std::vector<Edit> &)> &apply);
