#include "export/JournalExport.h"

#include "app/DigitizerContext.h"
#include "app/UserPrompts.h"
#include "companion/CompanionFile.h"
#include "crs/GdalLibrary.h"
#include "errors/Errors.h"
#include "export/JournalSegments.h"
#include "files/FileNames.h"
#include "gisexport/DocumentSegments.h"
#include "gisexport/GisExport.h"
#include "gisexport/GisExportPlan.h"

#include <optional>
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
    GisExportRequest request;
    request.Path = choice->Path;
    request.Format = choice->Format;
    request.Crs = ctx.State.MapCoordinateSystem;
    request.DegreeUnits = ctx.State.DegreeUnits;
    // The document's segments as they stand, with the names and codes given them, as Save
    // writes them; the journal itself while no document follows it. Either way the file has
    // the name and code fields, empty where a segment has none.
    const DurableDocument &document = ctx.State.Document;
    std::optional<DocumentSegments> documentSegments;
    std::optional<JournalSegments> journalSegments;
    SegmentSource *segments = nullptr;
    if (document.LogOpen())
        segments = &documentSegments.emplace(document.Document().Segments());
    else
        segments = &journalSegments.emplace(ctx.State.JournalFile);
    request.Layers = {{WithoutExtension(FileNameOf(choice->Path)), segments, NameFields::NameAndCode}};
    if (documentSegments) {
        // A segment with a position the written units cannot hold is left out, as the companion
        // leaves it out; the plan is the one WriteGisFile makes again.
        EnsureGdal();
        documentSegments->WrittenScale(PlanExport(request).Scale);
    }
    WriteGisFile(request);
}
