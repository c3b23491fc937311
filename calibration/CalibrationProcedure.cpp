#include "calibration/CalibrationProcedure.h"

#include "app/DigitizerContext.h"
#include "calibration/CalibrationMarker.h"
#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationStatistics.h"
#include "calibration/MapCoordinateText.h"
#include "crs/RecentCoordinateSystems.h"
#include "errors/Errors.h"
#include "recovery/DocumentRecord.h"
#include "settings/IniFile.h"

#include <string>

namespace {

constexpr const char *RecalibrateQuestion = "Already calibrated. Do you really wish to re-calibrate?";
constexpr const char *ClickSWText = "Now click on the SW corner of the calibration rectangle";
constexpr const char *ClickNEText = "Now click on the NE corner of the calibration rectangle";
constexpr const char *ClickNWText = "Now click on the NW corner of the calibration rectangle";
constexpr const char *ClickSEText = "Now click on the SE corner of the calibration rectangle";
constexpr const char *InvalidCoordinateText = "Invalid map co-ordinate";
constexpr const char *PoorCalibrationText = "Poor calibration - try again with new calibration points";

// Names the next corner; false when the user cancels, which ends the calibration.
bool AskForNextCorner(DigitizerContext &ctx, const char *text)
{
    const ModalResult answer =
        ctx.Prompts.MessageDlg(text, MessageKind::Information, ButtonOK | ButtonCancel);
    if (answer == ModalResult::Cancel) {
        ctx.State.Calibrating = false;
        return false;
    }
    return true;
}

// Shows the co-ordinate dialog until both texts are numbers or the user cancels. Both texts are
// converted every time, each straight into its field, so a failed northing never hides a
// failed easting. An overflow raises out of here with the dialog already closed.
bool EnterCoordinates(DigitizerContext &ctx, CoordinateRequest request, double &easting,
                      double &northing, CoordinateAnswer &answer)
{
    for (;;) {
        answer = ctx.Prompts.ExecuteCalibrateDlg(request);
        if (!answer.Accepted)
            return false;
        const bool eastingValid = ReadMapCoordinate(answer.EastingText, easting);
        const bool northingValid = ReadMapCoordinate(answer.NorthingText, northing);
        if (eastingValid && northingValid)
            return true;
        ctx.Prompts.MessageDlg(InvalidCoordinateText, MessageKind::Error, ButtonOK);
        request.KeepTexts = true;
        // The system chosen before the retry is what the dialog shows again.
        if (answer.CoordinateSystemChanged)
            request.CoordinateSystem = answer.CoordinateSystem;
    }
}

// The coordinate system chosen beside the units at SW becomes the document's and the most
// recent one in the settings file.
void TakeCoordinateSystem(DigitizerContext &ctx, const CoordinateAnswer &answer)
{
    if (!answer.CoordinateSystemChanged)
        return;
    ctx.State.MapCoordinateSystem.reset();
    if (!answer.CoordinateSystem)
        return;
    ctx.State.MapCoordinateSystem = CoordinateSystem::FromDefinition(*answer.CoordinateSystem);
    // The recent list only saves a search next time: a settings file that cannot be written
    // must not end the calibration at its first corner.
    try {
        IniFile settings(SettingsFilePath());
        RememberCoordinateSystem(settings, ctx.State.MapCoordinateSystem->Definition());
    } catch (const DigitizerError &) {
    }
}

} // namespace

void CalibrateClick(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    if (state.Calibrated) {
        const ModalResult answer = ctx.Prompts.MessageDlg(
            RecalibrateQuestion, MessageKind::Confirmation, ButtonYes | ButtonNo);
        if (answer == ModalResult::No)
            return;
    }
    ResetCalibration(state, ctx.View);
    state.Calibrating = true;
    if (!AskForNextCorner(ctx, ClickSWText))
        return;
    state.CalibStep = 1;
}

void CalibrationPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y)
{
    DigitizerState &state = ctx.State;
    DrawCalibrationMarker(ctx.Picture.Canvas(), x, y);

    // Corners are held upright: the bottom row is 1 and the top row is the image height.
    // Worked in 64 bits and wrapped back to 32, as the stored form demands.
    const auto uprightY = static_cast<std::int32_t>(std::int64_t{ctx.Picture.Height()} - y);
    const PixelPosition corner{x, uprightY};

    CoordinateRequest request;
    request.PixelXText = std::to_string(x);
    request.PixelYText = std::to_string(uprightY);

    switch (state.CalibStep) {
    case 1: {
        request.Caption = "Calibrate SW point";
        request.UnitsEnabled = true;
        if (state.MapCoordinateSystem)
            request.CoordinateSystem = state.MapCoordinateSystem->Definition();
        request.RecentCoordinateSystems = ReadRecentCoordinateSystems(IniFile(SettingsFilePath()));
        CoordinateAnswer answer;
        if (!EnterCoordinates(ctx, request, state.MapSW.E0, state.MapSW.N0, answer)) {
            state.Calibrating = false;
            return;
        }
        state.DegreeUnits = answer.Degrees;
        state.SWPixel = corner;
        state.SWSet = true;
        TakeCoordinateSystem(ctx, answer);
        state.CalibStep = 2;
        if (!AskForNextCorner(ctx, ClickNEText))
            return;
        break;
    }
    case 2: {
        request.Caption = "Calibrate NE point";
        request.UnitsEnabled = false;
        if (state.MapCoordinateSystem)
            request.CoordinateSystem = state.MapCoordinateSystem->Definition();
        CoordinateAnswer answer; // the units and the system chosen at SW stand
        if (!EnterCoordinates(ctx, request, state.MapNE.E1, state.MapNE.N1, answer)) {
            state.Calibrating = false;
            return;
        }
        state.NEPixel = corner;
        state.NESet = true;
        state.CalibStep = 3;
        if (!AskForNextCorner(ctx, ClickNWText))
            return;
        break;
    }
    case 3:
        state.NWPixel = corner;
        state.NWSet = true;
        state.CalibStep = 4;
        if (!AskForNextCorner(ctx, ClickSEText))
            return;
        break;
    case 4:
        state.SEPixel = corner;
        state.SESet = true;
        state.Calibrating = false;
        break;
    default:
        break;
    }

    switch (ComputeCalibration(state)) {
    case CalibrationOutcome::Incomplete:
        break;
    case CalibrationOutcome::Poor:
        ctx.Prompts.MessageDlg(PoorCalibrationText, MessageKind::Error, ButtonOK);
        break;
    case CalibrationOutcome::Accepted:
        // Clicked, not taken from the picture; a coordinate system named before keeps only if
        // it suits the units typed, and the statistics then say "unknown grid".
        ctx.State.CalibrationSource.clear();
        if (ctx.State.MapCoordinateSystem && UnitsMismatch(*ctx.State.MapCoordinateSystem, ctx.State.DegreeUnits))
            ctx.State.MapCoordinateSystem.reset();
        CompleteCalibration(ctx);
        break;
    }
}

void CompleteCalibration(DigitizerContext &ctx)
{
    ctx.View.SetMenuEnabled(MenuItem::Digitize1, true);
    ctx.State.HeaderPending = true;
    Statistics1Click(ctx);
    ctx.View.SetPanelText(StatusPanel::Units, ctx.State.DegreeUnits ? "Degrees" : "Kilometres");
    RecordCalibration(ctx);
}
