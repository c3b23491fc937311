/*
 * Resets the shared state for a new calibration or a new document, and reads the journal's current
 * position. ResetDocument begins with ResetCalibration, so both sets of flags and menus fall. It
 * then clears the file name, coordinate system and calibration source, and disables Save, Save As,
 * Edit and Calibrate.
 */
#include "app/DigitizerState.h"

#include "app/DigitizerView.h"

void ResetCalibration(DigitizerState &state, DigitizerView &view)
{
    state.Calibrated = false;
    state.Digitizing = false;
    state.SWSet = false;
    state.NESet = false;
    state.NWSet = false;
    state.SESet = false;
    view.SetMenuEnabled(MenuItem::Digitize1, false);
    view.SetPanelText(StatusPanel::Units, "Pixels");
}

void ResetDocument(DigitizerState &state, DigitizerView &view)
{
    ResetCalibration(state, view);
    state.Calibrating = false;
    state.SegmentStart = true;
    // An empty document counts as saved, so nothing prompts to save it.
    state.Saved = true;
    state.HeaderPending = false;
    state.BoundaryFileName.clear();
    state.MapCoordinateSystem.reset();
    state.CalibrationSource.clear();
    view.SetMenuEnabled(MenuItem::SaveAs1, false);
    view.SetMenuEnabled(MenuItem::Save1, false);
    view.SetMenuEnabled(MenuItem::Edit2, false);
    view.SetMenuEnabled(MenuItem::Calibrate1, false);
}

Moment JournalMoment(DigitizerState &state)
{
    // A closed journal or removal log leaves its count at Moment's default.
    Moment moment;
    if (state.JournalFile.IsOpen())
        moment.JournalRecords = static_cast<std::uint64_t>(state.JournalFile.CountPoints());
    if (state.JournalRemovals.IsOpen())
        moment.RemovalEntries = static_cast<std::uint64_t>(state.JournalRemovals.Count());
    return moment;
}
