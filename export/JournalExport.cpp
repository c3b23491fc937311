#include "export/JournalExport.h"

#include "app/DigitizerContext.h"
#include "app/UserPrompts.h"
#include "companion/CompanionFile.h"
#include "errors/Errors.h"
#include "export/JournalSegments.h"
#include "files/FileNames.h"
#include "gisexport/GisExport.h"

#include <string>

void Export1Click(DigitizerContext &ctx)
{
    // Named after the boundary file, else the scan: the dialog adds the format's extension.
    const std::string suggested = WithoutExtension(
        !ctx.State.BoundaryFileName.empty() ? ctx.State.BoundaryFileName : ctx.OpenDialogFileName);
    const auto choice = ctx.Prompts.ExecuteExportDialog(suggested);
    if (!choice)
        return;
    // "sheet.bdy" exported as a GeoPackage would be "sheet.bdy.gpkg": the boundary file's
    // companion, which Save keeps and Open reads.
    const std::string written = GisTargetPath(choice->Path, choice->Format);
    if (IsCompanionPath(written))
        throw DigitizerError(FileNameOf(written) + " is the companion of a boundary file, which Save keeps; export "
                                                   "under another name");
    BusyScope busy(ctx.Prompts, "Exporting");
    JournalSegments segments(ctx.State.JournalFile);
    GisExportRequest request;
    request.Path = choice->Path;
    request.Format = choice->Format;
    request.Crs = ctx.State.MapCoordinateSystem;
    request.DegreeUnits = ctx.State.DegreeUnits;
    request.Layers = {{WithoutExtension(FileNameOf(choice->Path)), &segments}};
    WriteGisFile(request);
}
