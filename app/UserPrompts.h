#pragma once
// Every question a command puts to the user passes through this one interface: message
// boxes, file dialogs, the co-ordinate and statistics dialogs, the Follow Lines settings, the
// About box and help.
// The real windows implement it; tests script the answers and read the questions.

#include "crs/CoordinateSystemChoice.h"
#include "gisexport/GisFormats.h"
#include "tracing/FollowSettings.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

enum class MessageKind { Information, Error, Confirmation };

enum class ModalResult { None, OK, Cancel, Yes, No };

// Buttons of a message box, as a set.
enum MessageButton : unsigned {
    ButtonOK = 1u << 0,
    ButtonCancel = 1u << 1,
    ButtonYes = 1u << 2,
    ButtonNo = 1u << 3,
};
using MessageButtons = unsigned;

// What the co-ordinate dialog is asked to show for one showing.
struct CoordinateRequest {
    std::string Caption;        // "Calibrate SW point" or "Calibrate NE point"
    bool UnitsEnabled = true;   // the units choice is offered only at SW
    bool KeepTexts = false;     // shown again after an invalid entry: the typed texts stay
    std::string PixelXText;     // Label6: the pressed pixel's column
    std::string PixelYText;     // Label7: its upright row
    // Below the documented controls: the coordinate system of the typed co-ordinates (a
    // definition, none for an unknown grid), which can be chosen where the units are, and the
    // recently used ones to offer first.
    std::optional<std::string> CoordinateSystem;
    std::vector<std::string> RecentCoordinateSystems;
};

// How the co-ordinate dialog was closed and what it held.
struct CoordinateAnswer {
    bool Accepted = false;      // OK; false for Cancel, Escape or the close box
    std::string EastingText;    // Edit1
    std::string NorthingText;   // Edit2
    bool Degrees = false;       // RadioGroup1 shows its second item, "Degrees"
    // Whether the user chose another coordinate system in the dialog, and which (none: an
    // unknown grid); when not, the request's stands.
    bool CoordinateSystemChanged = false;
    std::optional<std::string> CoordinateSystem;
};

// The twelve figure labels of the statistics dialog, Label12 to Label23 in order.
using StatisticsTexts = std::array<std::string, 12>;

// The check of the calibration shown below the statistics: for the NW corner, the SE corner
// and their root mean square, the misfit east (or in longitude), north (or in latitude) and in
// pixels; and the warning when a click is far off, else empty.
struct CalibrationCheckTexts {
    std::string EastHeading;
    std::string NorthHeading;
    std::array<std::array<std::string, 3>, 3> Rows;
    std::string Warning;
};

// One session kept aside, as the Recover Kept Session dialog lists it.
struct KeptSessionRow {
    std::string Name;   // the journal's copy: "digtemp.$$$.2"
    std::string Ended;  // when the session last recorded a point: "2026-12-15 14:30"
    std::string Map;    // the map with its folder
    std::string Points; // "26 points, 3 of them not saved"
};

struct ExportChoice {
    std::string Path;
    GisFormat Format = GisFormat::GeoPackage;
};

// What the Coordinate System dialog offers: the kind that suits the units (geographic systems
// for degrees, projected ones for kilometres), the one chosen now and the recently used ones.
struct CoordinateSystemRequest {
    bool Degrees = false;
    std::optional<std::string> Current; // a definition ("EPSG:27700"); none for an unknown grid
    std::vector<std::string> Recent;    // definitions, most recent first
};

// The scan's georeferencing written out: a world file with its .prj, or a GeoTIFF copy.
enum class ScanExport { WorldFile, GeoTiffCopy };

class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    virtual ModalResult MessageDlg(const std::string &text, MessageKind kind,
                                   MessageButtons buttons) = 0;
    // The error box of a raised error: caption "QORN Digitizer", error icon, OK.
    virtual void ShowErrorBox(const std::string &text) = 0;

    // The Open dialog ("Windows Bitmap (BMP)"), starting from the name last chosen in it.
    virtual std::optional<std::string> ExecuteOpenDialog(const std::string &lastFileName) = 0;
    // The Save As dialog ("QORN Boundary (BDY)", default suffix BDY, overwrite prompt).
    virtual std::optional<std::string> ExecuteSaveDialog(const std::string &lastFileName) = 0;

    // The Export dialog: a file name and its GIS format, starting from `suggestedName` without
    // an extension; nothing when cancelled.
    virtual std::optional<ExportChoice> ExecuteExportDialog(const std::string &suggestedName) = 0;
    // Where to write the scan's world file or GeoTIFF copy, starting from `suggestedPath`;
    // nothing when cancelled.
    virtual std::optional<std::string> ExecuteScanExportDialog(ScanExport kind, const std::string &suggestedPath) = 0;
    // Calibrate > Coordinate System: the coordinate system of the typed map co-ordinates.
    virtual CoordinateSystemChoice ExecuteCoordinateSystemDlg(const CoordinateSystemRequest &request) = 0;

    // The Recover Kept Session dialog: the sessions kept aside, newest first; the index of the
    // one chosen, or nothing when cancelled.
    virtual std::optional<std::size_t> ExecuteKeptSessionsDlg(const std::vector<KeptSessionRow> &sessions) = 0;

    virtual CoordinateAnswer ExecuteCalibrateDlg(const CoordinateRequest &request) = 0;
    // The statistics, with the check of the calibration below them when there is one, and
    // below that `origin`: the coordinate system and where the calibration came from.
    virtual void ExecuteStatisticsDlg(const StatisticsTexts &texts,
                                      const std::optional<CalibrationCheckTexts> &check,
                                      const std::string &origin) = 0;

    // Digitize > Follow Lines Settings: how far journalled points may stray from the traced
    // centre and the longest gap jumped, starting from `current`, within the ranges the settings
    // file keeps; the values chosen, or nothing when cancelled.
    virtual std::optional<FollowSettings> ExecuteFollowSettingsDlg(const FollowSettings &current) = 0;

    virtual void ExecuteAboutBox() = 0;
    // The text of the About box's Version label.
    virtual std::string VersionText() const = 0;
    // Asks the application for help at a context number.
    virtual void HelpContext(int context) = 0;

    // Long work, such as opening a large scan: BeginBusy names it, Progress reports the
    // fraction done (0 to 1) now and then, or a negative one that only says the work goes on,
    // and EndBusy ends it. Once it lasts more than a moment the user sees a wait cursor and,
    // where fractions come, a progress indication, and the window keeps painting meanwhile.
    // Use BusyScope rather than calling these directly.
    virtual void BeginBusy(const std::string &what) = 0;
    virtual void Progress(double fraction) = 0;
    virtual void EndBusy() = 0;
};

// Brackets long work with BeginBusy and EndBusy, also when the work raises an error.
class BusyScope {
public:
    BusyScope(UserPrompts &prompts, const std::string &what)
        : prompts_(prompts)
    {
        prompts_.BeginBusy(what);
    }
    ~BusyScope() { prompts_.EndBusy(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

    void Progress(double fraction) { prompts_.Progress(fraction); }

private:
    UserPrompts &prompts_;
};
