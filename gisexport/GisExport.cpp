/*
 * Carries an export request from its plan to files in place. WriteFiles stages every file in a
 * hidden folder beside the target and picks one of three writers by the rules' layout. It then
 * adds the .prj and commits the files the staging folder holds. Failed writes kept by the checked
 * files are forgotten before writing and raised afterwards, taking precedence over a driver's
 * message. WriteGisFile wraps every ExportFailure into a DigitizerError naming the target path.
 */
#include "gisexport/GisExport.h"

#include "crs/GdalLibrary.h"
#include "files/FileNames.h"
#include "gisexport/CheckedFiles.h"
#include "gisexport/ExportStaging.h"
#include "gisexport/GdalWriting.h"
#include "gisexport/GisExportPlan.h"
#include "gisexport/PointRows.h"
#include "gisexport/SegmentLayer.h"
#include "gisexport/ShapefileSet.h"

#include <functional>

namespace {

// The names of an export's files: "roads.gpkg", and "roads" that its companions and the
// Shapefiles of each type are named after. A name without the format's extension gets it.
struct TargetNames {
    std::string Main;
    std::string Stem;
};

TargetNames TargetNamesOf(const GisExportRequest &request)
{
    TargetNames names;
    names.Main = GisTargetPath(FileNameOf(request.Path), request.Format);
    // Everything before the last dot: "roads.gpkg" gives "roads"; with no dot, find_last_of
    // returns npos and substr keeps the whole name.
    names.Stem = names.Main.substr(0, names.Main.find_last_of('.'));
    return names;
}

std::string LayerNameOf(const GisLayer &layer, const TargetNames &names)
{
    // A layer with no name of its own takes the stem, so a single unnamed layer is named after the
    // file.
    return layer.Name.empty() ? names.Stem : layer.Name;
}

void WriteFeatures(const GisLayer &layer, const GisExportPlan &plan,
                   const std::function<void(int, const MapSegment &, FeatureShape, const SegmentMeasures &)> &write)
{
    ForEachSegment(*layer.Segments, [&](int number, const MapSegment &segment) {
        // The shape is worked out once, then both handed to the writer and used to ask the
        // measurer for an area only when it is one.
        const FeatureShape shape = FeatureShapeOf(segment);
        write(number, segment, shape, plan.Measurer.Measure(segment, shape == FeatureShape::Area));
    });
}

// GeoPackage, KML, GeoJSON, DXF: one file, a layer for each GisLayer.
void WriteDataset(const GisExportRequest &request, const GisExportPlan &plan,
                  const TargetNames &names, ExportStaging &staging)
{
    const GisFormatRules &rules = *plan.Rules;
    DatasetHandle dataset = CreateDataset(rules, staging.PathOf(names.Main));
    for (const GisLayer &layer : request.Layers) {
        const std::string name = LayerNameOf(layer, names);
        // wkbUnknown lets one layer hold features of differing geometry types.
        OGRLayer *ogrLayer = CreateLayer(*dataset, name, plan.LayerReference.get(), wkbUnknown,
                                         rules.LayerOptions);
        // One transaction for the whole layer: a commit for each feature would take a sync each.
        if (rules.Transaction && dataset->StartTransaction() != OGRERR_NONE)
            FailWithGdalMessage("the transaction could not be started");
        WriteSegmentFeatures(*ogrLayer, name, plan, *layer.Segments, layer.Names);
        if (rules.Transaction && dataset->CommitTransaction() != OGRERR_NONE)
            FailWithGdalMessage("the features could not be stored");
    }
    CloseDataset(dataset);
}

void WriteShapefiles(const GisExportRequest &request, const GisExportPlan &plan,
                     const TargetNames &names, ExportStaging &staging)
{
    // Only the request's first layer is written in this layout.
    const GisLayer &layer = request.Layers.front();
    // Field widths are measured over all segments beforehand only when names and codes are
    // written; otherwise the default NameWidths is used.
    const NameWidths widths = layer.Names == NameFields::NameAndCode ? ShapefileSet::NameWidthsOf(*layer.Segments)
                                                                      : NameWidths {};
    ShapefileSet set(staging, names.Stem, *plan.Rules, plan.LayerReference.get(), plan.Measurer.Units(),
                     layer.Names, widths);
    WriteFeatures(layer, plan, [&](int number, const MapSegment &segment,
                                                    FeatureShape shape, const SegmentMeasures &measures) {
        set.Write(number, segment, shape, plan.Scale, measures);
    });
    set.Close();
}

void WritePointRows(const GisExportRequest &request, const GisExportPlan &plan,
                    const TargetNames &names, ExportStaging &staging)
{
    const GisFormatRules &rules = *plan.Rules;
    DatasetHandle dataset = CreateDataset(rules, staging.PathOf(names.Main));
    OGRLayer *layer = CreateLayer(*dataset, names.Stem, nullptr, wkbNone, rules.LayerOptions);
    {
        // rows is given the layer, which the dataset owns, so the braces end its life before
        // CloseDataset destroys the dataset.
        PointRows rows(*layer, request.Layers.front().Names);
        ForEachSegment(*request.Layers.front().Segments, [&](int number, const MapSegment &segment) {
            rows.Write(number, segment, plan.Scale);
        });
    }
    CloseDataset(dataset);
}

// Every file name the export may make, main files first.
std::vector<std::string> FileNamesOf(const GisFormatRules &rules, const TargetNames &names)
{
    // The Shapefile layout's names come from ShapefileSet rather than from the main name and
    // companion extensions.
    if (rules.Layout == GisLayout::FilePerShape)
        return ShapefileSet::FileNamesOf(names.Stem, rules);
    std::vector<std::string> fileNames {names.Main};
    for (const std::string &extension : rules.CompanionExtensions)
        fileNames.push_back(names.Stem + extension);
    return fileNames;
}

std::vector<std::string> WriteFiles(const GisExportRequest &request, const GisExportPlan &plan)
{
    const GisFormatRules &rules = *plan.Rules;
    const TargetNames names = TargetNamesOf(request);
    // Made before anything is written; its destructor removes the folder on every way out, success
    // included, after Commit has moved the files.
    ExportStaging staging(request.Path);
    // Cleared before the writers run, so only this export's failed writes are raised.
    ForgetWriteFailures();
    try {
        // Both guards live only inside the try, so the locale and GDAL options are back as they
        // were before any failure is raised or the .prj is written.
        const CNumbers numbers;
        const ThreadConfig config(rules.ConfigOptions);
        switch (rules.Layout) {
        case GisLayout::Dataset:
            WriteDataset(request, plan, names, staging);
            break;
        case GisLayout::FilePerShape:
            WriteShapefiles(request, plan, names, staging);
            break;
        case GisLayout::PointRows:
            WritePointRows(request, plan, names, staging);
            break;
        }
    } catch (const ExportFailure &) {
        // The write that failed says why better than the driver that stopped after it.
        RaiseWriteFailure();
        throw;
    }
    // A write can fail without any driver noticing, so this check also runs after an export that
    // seemed to succeed.
    RaiseWriteFailure();
    if (!plan.ProjectionFileText.empty())
        staging.WriteText(names.Stem + ProjectionFileExtension, plan.ProjectionFileText);

    const std::vector<std::string> possible = FileNamesOf(rules, names);
    // Only names the staging folder holds as regular files are committed; the full list goes to
    // Commit as leftOver so an earlier export's files of the other names are removed.
    std::vector<std::string> made;
    for (const std::string &name : possible)
        if (staging.Holds(name))
            made.push_back(name);
    // For one-file layouts the main file, listed first in possible, must have been made; a
    // Shapefile export needs only some file.
    if (made.empty() || (rules.Layout != GisLayout::FilePerShape && made.front() != names.Main))
        throw ExportFailure("the " + std::string(rules.Driver) + " driver made no file");
    return staging.Commit(made, possible);
}

} // namespace

std::vector<std::string> WriteGisFile(const GisExportRequest &request)
{
    EnsureGdal();
    const GisExportPlan plan = PlanExport(request);
    try {
        return WriteFiles(request, plan);
    } catch (const ExportFailure &failure) {
        // Wraps each export failure with the target, for example "Unable to export to
        // /maps/roads.gpkg (Disk full)"; other errors pass through unchanged.
        throw DigitizerError("Unable to export to " + request.Path + " (" + failure.what() + ")");
    }
}
