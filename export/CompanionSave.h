#pragma once
// Every Save also writes the companion of the boundary file (name.bdy.gpkg, CompanionFile.h):
// what the boundary file cannot hold, so that File > Open of it goes on where the work stopped.

struct DigitizerContext;
struct CompanionContents;

// The document as it stands: the scan, the calibration with its coordinate system and header
// lines, the pen, and the journal's segments with their pixels.
CompanionContents CompanionOfDocument(DigitizerContext &ctx);

// Writes the companion beside BoundaryFileName after a complete Save. The boundary file stands
// whatever happens here, so a companion that cannot be written is shown in the error box
// rather than raised.
void SaveCompanion(DigitizerContext &ctx);
