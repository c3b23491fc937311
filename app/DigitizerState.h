#pragma once
// All state the commands of the main window share: one record, one instance for the run.
// The record, the point journal on disk, the document of segments with its edit log, and the
// drawing on the image are the whole document.

#include "calibration/Positions.h"
#include "crs/CoordinateSystem.h"
#include "digitizing/JournalRecord.h"
#include "digitizing/PointJournal.h"
#include "document/DurableDocument.h"
#include "export/BoundaryFile.h"
#include "recovery/RecoveryRecord.h"
#include "recovery/RemovalLog.h"

#include <cstdint>
#include <optional>
#include <string>

class DigitizerView;

struct DigitizerState {
    bool Calibrating = false;
    bool Calibrated = false;
    bool SWSet = false;
    bool NESet = false;
    bool Digitizing = false;
    bool NWSet = false;
    bool SESet = false;
    bool Upright = false;
    bool SegmentStart = false;
    bool Saved = false;
    bool DegreeUnits = false;
    bool HeaderPending = false;
    PixelPosition SegmentFirstPixel;
    PixelPosition SWPixel; // corners in upright form (Y = image height - screen row)
    PixelPosition NEPixel;
    PixelPosition NWPixel;
    PixelPosition SEPixel;
    std::int32_t CalibStep = 0;
    std::int32_t WidthSum = 0;
    std::int32_t HeightSum = 0;
    MapPosition CurrentMap;
    MapPosition SegmentFirstMap;
    MapSWPosition MapSW;
    MapNEPosition MapNE;
    double XScale = 0;
    double YScale = 0;
    double dXdY = 0;
    double dYdX = 0;
    std::string WorkDir;
    std::string BitmapHeaderLine;
    std::string MapHeaderLine;
    std::string BoundaryFileName;
    ::JournalRecord JournalRecord; // the journal's transfer buffer
    PointJournal JournalFile;
    RemovalLog JournalRemovals; // what Undo took from the journal, for redrawing after a crash
    RecoveryRecord Recovery;    // as last written beside the journal
    BoundaryFile BoundaryText;
    std::uint8_t PenSize = 2;
    // The coordinate system of the typed map co-ordinates; none for an unknown grid. A new
    // document starts without one; a new calibration keeps it when its units suit it.
    std::optional<CoordinateSystem> MapCoordinateSystem;
    // Where the calibration came from when it was not clicked: the picture's own georeferencing
    // ("GeoTIFF tags"); empty for the four corners.
    std::string CalibrationSource;
    // The segments as they stand, with their undo history and the edit log beside the journal:
    // every click goes to the journal and here, every other change only here.
    DurableDocument Document;
};

// Where the journal and its removal log stand now, for the edit log's entries.
Moment JournalMoment(DigitizerState &state);

// Clears the calibration flags, disables the Digitize menu and shows "Pixels".
void ResetCalibration(DigitizerState &state, DigitizerView &view);
// A new document: ResetCalibration, then the document flags and the menus of an empty document.
void ResetDocument(DigitizerState &state, DigitizerView &view);
