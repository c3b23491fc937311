/*
 * Runs the coordinate-system dialog with the document's units, its current system and the recent
 * list from the settings file, then applies the choice. An accepted choice without a definition
 * means an unknown grid and clears the system. A definition is parsed and checked against the
 * units before any state changes. The recovery record and the recent list are then updated.
 */
#include "calibration/CoordinateSystemCommand.h"

#include "app/DigitizerContext.h"
#include "crs/RecentCoordinateSystems.h"
#include "errors/Errors.h"
#include "recovery/DocumentRecord.h"
#include "settings/IniFile.h"

void CoordinateSystem1Click(DigitizerContext &ctx)
{
    DigitizerState &state = ctx.State;
    IniFile settings(SettingsFilePath());
    CoordinateSystemRequest request;
    request.Degrees = state.DegreeUnits;
    if (state.MapCoordinateSystem)
        request.Current = state.MapCoordinateSystem->Definition();
    request.Recent = ReadRecentCoordinateSystems(settings);
    const CoordinateSystemChoice choice = ctx.Prompts.ExecuteCoordinateSystemDlg(request);
    if (!choice.Accepted)
        return;
    std::optional<CoordinateSystem> chosen;
    if (choice.Definition) {
        chosen = CoordinateSystem::FromDefinition(*choice.Definition);
        // Throwing here leaves MapCoordinateSystem, the recovery record and the settings file as
        // they were.
        if (const auto mismatch = UnitsMismatch(*chosen, state.DegreeUnits))
            throw DigitizerError(*mismatch);
    }
    state.MapCoordinateSystem = std::move(chosen);
    RecordCoordinateSystem(state);
    if (state.MapCoordinateSystem)
        RememberCoordinateSystem(settings, state.MapCoordinateSystem->Definition());
}
