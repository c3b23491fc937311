#pragma once
// File > Open of a boundary file: with its companion beside it (CompanionFile.h) the scan, the
// calibration and every point come back, drawn as they were digitized, ready to go on; a Save
// then writes the very boundary file an uninterrupted session would have written.

#include <string>

struct DigitizerContext;

// Whether Open was given a boundary file ("name.bdy") or its companion ("name.bdy.gpkg").
bool IsBoundaryFilePath(const std::string &path);

// Reopens the document the boundary file at `path` (or its companion) was saved from. Without a
// companion, or with one that holds no calibration, it says what is missing and changes
// nothing. When the scan has moved or changed, the user is asked to choose it, as recovery does.
// Raises the companion's DigitizerError for a damaged one, before anything changes.
void ReopenBoundaryFile(DigitizerContext &ctx, const std::string &path);
