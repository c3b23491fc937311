#pragma once
// The rows of the companion's table qorn_document: the document's own fields as key and value
// texts, and how many rows the other tables hold, so that a table cut short is known.
//
// Keys and their values, in this order (numbers in the C locale's form, whatever the user's):
//     format               QORN Digitizer companion of a boundary file
//     format version       1
//     scan path            the scan's path, as the boundary file's line 3 gives it
//     picture              <width> <height> <fingerprint, 16 lower-case hex digits>, or nothing
//     calibrated           0 or 1
//     units                kilometres or degrees
//     SW pixel, NE pixel, NW pixel, SE pixel
//                          <x> <y>, decimal (upright form)
//     map SW               <E0> <N0>
//     map NE               <E1> <N1>
//     figures              nothing, or <WidthSum> <HeightSum> <Upright 0 or 1> <dXdY> <dYdX>
//                          <XScale> <YScale>
//     calibration source   where a calibration not clicked came from, or nothing
//     coordinate system    the CRS's definition ("EPSG:27700"), or nothing for an unknown grid
//     bitmap header line   the boundary file's line 4, as Save composed it
//     map header line      its line 5
//     pen size             0 to 255
//     segments             the rows of qorn_segments
//     vertices             the vertices of all the segments together
//     history entries      the entries of qorn_history, all its rows together
// Map co-ordinates and figures are the shortest decimals that read back as the very same
// double ("530.25", "-0", "1e-300"): exact, and readable in a GIS's table view.

#include "companion/CompanionContents.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using DocumentRows = std::vector<std::pair<std::string, std::string>>;

struct CompanionCounts {
    std::int64_t Segments = 0;
    std::int64_t Vertices = 0;
    std::int64_t HistoryEntries = 0;
};

// Every row of the table for `contents`, in the newest format version, its counts taken from
// the contents.
DocumentRows DocumentRowsOf(const CompanionContents &contents);

// The format version the rows give, or nothing when they are not those of a companion (no
// format row with the mark). Raises CompanionDamage for a version that is not a number.
std::optional<std::int64_t> FormatVersionOf(const DocumentRows &rows);

// Fills the document's fields of `contents` (not its segments or history) and `counts` from
// the rows of a companion of a version this program reads. Raises CompanionDamage naming the
// row that is missing, given twice or malformed.
void TakeDocumentRows(const DocumentRows &rows, CompanionContents &contents, CompanionCounts &counts);
