#include "export/ScanGeoreferenceExport.h"

#include "app/DigitizerContext.h"
#include "errors/Errors.h"
#include "files/FileNames.h"
#include "georeferencing/GeoTiffCopy.h"
#include "georeferencing/GeoTransformCalibration.h"
#include "georeferencing/ScanSystemNote.h"
#include "georeferencing/WorldFile.h"

#include <array>
#include <string>

namespace {

// The calibration as a geotransform in the units of its coordinate system.
std::array<double, 6> GeoTransformOf(const DigitizerContext &ctx, const CoordinateSystem &crs)
{
    const DigitizerState &state = ctx.State;
    CalibrationFigures figures;
    figures.SWPixel = state.SWPixel;
    figures.E0 = state.MapSW.E0;
    figures.N0 = state.MapSW.N0;
    figures.dXdY = state.dXdY;
    figures.dYdX = state.dYdX;
    figures.XScale = state.XScale;
    figures.YScale = state.YScale;
    figures.Upright = state.Upright;
    return GeoTransformOfCalibration(figures, ctx.Picture.Height(), crs.FromMapUnits());
}

// The calibration's coordinate system; a scan placed on an unknown grid would land nowhere.
const CoordinateSystem &RequiredSystem(const DigitizerContext &ctx, const char *what)
{
    if (!ctx.State.Calibrated)
        throw DigitizerError("Not calibrated");
    if (!ctx.State.MapCoordinateSystem)
        throw DigitizerError(std::string(what)
                             + " places the scan in a coordinate system, and this calibration has none. Choose "
                               "one with Calibrate > Coordinate System... and export again");
    return *ctx.State.MapCoordinateSystem;
}

} // namespace

void ExportWorldFile1Click(DigitizerContext &ctx)
{
    const CoordinateSystem &crs = RequiredSystem(ctx, "A world file");
    const auto path = ctx.Prompts.ExecuteScanExportDialog(ScanExport::WorldFile, WorldFileNameFor(ctx.OpenDialogFileName));
    if (!path)
        return;
    WriteWorldFile(ctx.OpenDialogFileName, *path, GeoTransformOf(ctx, crs), crs);
    // Beside the scan under its own name, GDAL finds the world file, and finds the system in its
    // note; where chosen elsewhere, the world file and its .prj are for the user to place.
    if (*path == WorldFileNameFor(ctx.OpenDialogFileName))
        NoteSystemForGdal(ctx.OpenDialogFileName, crs);
}

void ExportGeoTiff1Click(DigitizerContext &ctx)
{
    const CoordinateSystem &crs = RequiredSystem(ctx, "A GeoTIFF copy");
    const std::string suggested = WithoutExtension(ctx.OpenDialogFileName) + ".geo.tif";
    const auto path = ctx.Prompts.ExecuteScanExportDialog(ScanExport::GeoTiffCopy, suggested);
    if (!path)
        return;
    BusyScope busy(ctx.Prompts, "Writing the GeoTIFF copy");
    // Never stopped from here, so it always completes or raises.
    (void)WriteGeoTiffCopy(ctx.OpenDialogFileName, *path, GeoTransformOf(ctx, crs), crs,
                           [&busy](double fraction) {
                               busy.Progress(fraction);
                               return true;
                           });
}
