#pragma once
// The recovery record: what the program needs, besides the point journal, to rebuild the
// document after a crash. It is the file "digtemp.rec" beside the journal, rewritten whole
// whenever what it holds changes (Open, an accepted calibration, Save), never per click.
//
// The format is text, one field a line, each line ending in LF, in this order:
//     QORN Digitizer recovery record 4
//     Bitmap=<path of the open bitmap>
//     Picture=<width> <height> <fingerprint, 16 lower-case hex digits>
//     Calibrated=<0 or 1>
//     Units=<Kilometres or Degrees>
//     Corners=<SW x> <SW y> <NE x> <NE y> <NW x> <NW y> <SE x> <SE y>
//     MapSW=<E0> <N0>
//     MapNE=<E1> <N1>
//     CalibratedAt=<removals> <records>
//     PenSize=<0 to 255>
//     BoundaryFile=<path of the boundary file, or nothing>
//     Saved=<0 or 1> <removals> <records>
//     View=<screen pixels per image pixel> <image pixels per screen pixel> <left x> <top y>
//     CoordinateSystem=<the definition of the map co-ordinates' CRS, or nothing>
//     Source=<where a calibration not clicked came from, or nothing>
//     Figures=<nothing, or: WidthSum HeightSum Upright dXdY dYdX XScale YScale>
//     Checksum=<CRC-32 of every byte before this line, 8 lower-case hex digits>
// Pixels are decimal (upright form, as the calibration holds them); map co-ordinates are the
// 16 lower-case hex digits of the IEEE double's bits, so they come back exactly. In paths,
// bytes below 32, 127 and '%' are written as '%' and two upper-case hex digits. The moments
// ("removals records") place the calibration and the last Save in the journal's history.
// Picture is the identity of the bitmap as Open loaded it (PictureIdentity.h), so that recovery
// knows the very picture again; it is empty when not known.
//
// View is where the user was looking: the zoom and the image pixel (screen form) at the view's
// top left corner; it is rewritten a moment after the view stops moving.
//
// CoordinateSystem is as CoordinateSystem::Definition() gives it ("EPSG:27700"), escaped as paths
// are. Figures hold the derived quantities of a calibration taken from the picture's own
// georeferencing, which its corners alone do not give back; a clicked calibration leaves them
// empty, since its corners and typed co-ordinates give them again exactly.
//
// Records of earlier versions are still read: version 1 has no Picture line, versions 1 and 2
// no View line, versions 1 to 3 none of the calibration's CoordinateSystem, Source and Figures. A line a version
// lacks leaves its field as a new RecoveryRecord has it. Records are always written in the
// latest version.

#include "calibration/Positions.h"
#include "picture/PictureIdentity.h"
#include "recovery/JournalHistory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The zoom as the view holds it (one of the two is 1) and the image pixel at the top left corner.
struct RecordedView {
    std::int32_t ScreenPixelsPerImagePixel = 1;
    std::int32_t ImagePixelsPerScreenPixel = 1;
    PixelPosition TopLeft;
    friend bool operator==(const RecordedView &, const RecordedView &) = default;
};

struct RecoveryRecord {
    std::string BitmapPath; // as the Open dialog gave it; the boundary file repeats it
    std::optional<PictureIdentity> Picture; // of the bitmap loaded; not known to version 1
    bool Calibrated = false;
    bool DegreeUnits = false;
    PixelPosition SWPixel;
    PixelPosition NEPixel;
    PixelPosition NWPixel;
    PixelPosition SEPixel;
    MapSWPosition MapSW;
    MapNEPosition MapNE;
    HistoryMoment CalibratedAt; // when the calibration was accepted: its markers go there
    std::uint8_t PenSize = 2;
    std::string BoundaryFileName;
    bool Saved = true;
    HistoryMoment SavedAt; // the journal as the last Save wrote it
    RecordedView View;
    std::string CoordinateSystemDefinition; // empty for an unknown grid
    std::string CalibrationSource;          // empty for a clicked calibration
    std::optional<DerivedFigures> Figures;
    // The edit log's entries when the last Save wrote the document (0 before version 5).
    std::int64_t SavedEdits = 0;
};

std::string SerialiseRecoveryRecord(const RecoveryRecord &record);

// The record `bytes` hold, or nothing when they are not exactly one whole record of a version
// this program reads, with a matching checksum. Any bytes at all may be given.
std::optional<RecoveryRecord> ParseRecoveryRecord(std::string_view bytes);
