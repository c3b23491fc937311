/*
 * Turns a picture's own georeferencing into the accepted calibration. OfferPictureGeoreferencing
 * reads the georeferencing from the opened file and asks the user. It then works out the whole
 * calibration, which can raise before any state is touched. Only after that does it write the
 * calibration into the shared state through InstallGeoreferencedCalibration, add the coordinate
 * system and source, and hand over to CompleteCalibration.
 */
#include "calibration/PictureCalibration.h"

#include "app/DigitizerContext.h"
#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationProcedure.h"
#include "georeferencing/PictureGeoreference.h"

void InstallGeoreferencedCalibration(DigitizerState &state, const GeoreferencedCalibration &calibration)
{
    state.SWPixel = calibration.SWPixel;
    state.NEPixel = calibration.NEPixel;
    state.NWPixel = calibration.NWPixel;
    state.SEPixel = calibration.SEPixel;
    state.MapSW = {calibration.E0, calibration.N0};
    state.MapNE = {calibration.E1, calibration.N1};
    state.DegreeUnits = calibration.DegreeUnits;
    // All four corners are marked set and Calibrating is cleared, so the state no longer counts as
    // a calibration in progress.
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.CalibStep = 4;
    state.Calibrating = false;
    InstallDerivedFigures(state, {calibration.WidthSum, calibration.HeightSum, calibration.Upright, calibration.dXdY,
                                  calibration.dYdX, calibration.XScale, calibration.YScale});
}

void OfferPictureGeoreferencing(DigitizerContext &ctx)
{
    const auto georeference = ReadPictureGeoreference(ctx.OpenDialogFileName);
    if (!georeference)
        return;
    if (ctx.Prompts.MessageDlg(GeoreferenceQuestion(*georeference), MessageKind::Confirmation, ButtonYes | ButtonNo)
        != ModalResult::Yes)
        return;
    // Worked out in full before anything changes, so a refusal leaves the document as it was.
    const GeoreferencedCalibration calibration =
        CalibrationFromGeoTransform(*georeference, ctx.Picture.Width(), ctx.Picture.Height());
    DigitizerState &state = ctx.State;
    InstallGeoreferencedCalibration(state, calibration);
    // Set after the install and before CompleteCalibration, so both are already in the state when
    // the completion runs.
    state.MapCoordinateSystem = georeference->Crs;
    state.CalibrationSource = georeference->Source;
    CompleteCalibration(ctx);
}
