#pragma once
// What the companion of a boundary file holds: everything needed to go on with the work another
// day that the boundary file's fixed text cannot carry. Plain data: Save fills it from the
// document and the calibration, Open takes them back from it (CompanionFile.h).

#include "calibration/Positions.h"
#include "document/Segment.h"
#include "picture/PictureIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The newest layout this program writes and reads (CompanionFile.h describes it).
inline constexpr std::int64_t CompanionFormatVersion = 1;

struct CompanionCalibration {
    bool Calibrated = false;
    bool DegreeUnits = false; // map units: degrees, else kilometres
    // Upright form, as the calibration holds them.
    PixelPosition SWPixel;
    PixelPosition NEPixel;
    PixelPosition NWPixel;
    PixelPosition SEPixel;
    MapSWPosition MapSW;
    MapNEPosition MapNE;
    // Given only for a calibration not clicked: a clicked one's corners and typed co-ordinates
    // give them again exactly.
    std::optional<DerivedFigures> Figures;
    std::string Source;                     // where a calibration not clicked came from; empty for clicked
    std::string CoordinateSystemDefinition; // as CoordinateSystem::Definition(); empty for an unknown grid
    // The boundary file's lines 4 and 5 exactly as Save composed them.
    std::string BitmapHeaderLine;
    std::string MapHeaderLine;
};

struct CompanionContents {
    std::string ScanPath; // as the boundary file's line 3 gives it
    std::optional<PictureIdentity> Picture;
    CompanionCalibration Calibration;
    std::uint8_t PenSize = 2;
    std::vector<Segment> Segments;
    // The edit log's entries, opaque to the companion: stored and given back byte for byte.
    std::vector<std::string> History;
    // The layout the file was written in, as read; a file is always written in the newest.
    std::int64_t FormatVersion = CompanionFormatVersion;
};
