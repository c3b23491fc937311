/*
 * Turns an export request into a plan before any file is touched. RefuseWhatCannotBeWritten runs
 * first and raises DigitizerError for requests that cannot be written. PlanExport then derives the
 * scale, the layer's spatial reference, the measurer and any .prj text from the request's CRS and
 * the format's rules. The measurer is built after the scale because a projected CRS measures in
 * the same scaled units.
 */
#include "gisexport/GisExportPlan.h"

#include "errors/Errors.h"

#include <ogr_spatialref.h>

namespace {

// GDAL's name for GeoPackage's srs_id -1: a layer given this system is recorded under it.
constexpr const char *UndefinedCartesianDefinition = "LOCAL_CS[\"Undefined cartesian SRS\"]";

// The checks run in order: no layers, too many layers, a layer without a source, then the CRS.
// Without a CRS, only formats that transform to WGS 84 longitude and latitude are refused. The
// units are checked only when a CRS is present.
void RefuseWhatCannotBeWritten(const GisExportRequest &request, const GisFormatRules &rules)
{
    const std::string format = GisFormatName(request.Format);
    if (request.Layers.empty())
        throw DigitizerError("Nothing to export: an export needs a layer of segments");
    if (request.Layers.size() > 1 && !rules.ManyLayers)
        throw DigitizerError(format + " holds one layer; only a GeoPackage holds several");
    for (const GisLayer &layer : request.Layers)
        if (layer.Segments == nullptr)
            throw DigitizerError("Nothing to export: the layer " + layer.Name + " has no segments");
    // Without a CRS, ByDriver and ProjectionFile formats still pass. They are written with no
    // reference, or with the undefined Cartesian system.
    if (!request.Crs) {
        if (rules.Crs == CrsRecord::WorldLonLat)
            throw DigitizerError(format + " holds WGS 84 longitude and latitude, and this calibration"
                                 " has no coordinate system. Choose one with Calibrate > Coordinate"
                                 " System... and export again.");
        return;
    }
    // Any message UnitsMismatch gives is raised as it stands.
    if (const auto mismatch = UnitsMismatch(*request.Crs, request.DegreeUnits))
        throw DigitizerError(*mismatch);
}

// Without a CRS, a format gets either nothing or GDAL's undefined Cartesian system, depending on
// its rules. With a CRS, the reference is cloned, so setting the axis order changes the clone and
// not the request's CRS.
ReferenceHandle LayerReferenceOf(const GisExportRequest &request, const GisFormatRules &rules)
{
    if (!request.Crs) {
        if (!rules.UndefinedCartesian)
            return nullptr;
        ReferenceHandle undefined(new OGRSpatialReference());
        undefined->importFromWkt(UndefinedCartesianDefinition);
        return undefined;
    }
    ReferenceHandle reference(request.Crs->Reference().Clone());
    // Co-ordinates go easting (longitude) first whatever order the authority gives.
    reference->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return reference;
}

// Without a CRS, lengths are planar with factor 1, in the segments' own units. A geographic CRS
// measures geodesically on its ellipsoid. A projected CRS measures planar lengths times the scale,
// in the CRS's unit.
SegmentMeasurer MeasurerOf(const GisExportRequest &request, double scale)
{
    if (!request.Crs)
        return SegmentMeasurer::Planar(1, request.DegreeUnits ? "degree" : "km");
    if (request.Crs->IsGeographic()) {
        const OGRSpatialReference &reference = request.Crs->Reference();
        const double inverseFlattening = reference.GetInvFlattening(nullptr);
        // The flattening is the reciprocal of the inverse flattening: 298.257223563 gives about
        // 0.0033528. An inverse flattening of 0 stands for a sphere, so the flattening is 0 rather
        // than a division by zero.
        return SegmentMeasurer::Geodesic(reference.GetSemiMajor(nullptr),
                                         inverseFlattening == 0 ? 0 : 1 / inverseFlattening);
    }
    return SegmentMeasurer::Planar(scale, request.Crs->UnitName());
}

} // namespace

GisExportPlan PlanExport(const GisExportRequest &request)
{
    const GisFormatRules &rules = RulesOf(request.Format);
    RefuseWhatCannotBeWritten(request, rules);

    GisExportPlan plan;
    plan.Rules = &rules;
    // Without a CRS, co-ordinates are written in the calibration's units as they are.
    plan.Scale = request.Crs ? request.Crs->FromMapUnits() : 1;
    plan.LayerReference = LayerReferenceOf(request, rules);
    plan.Measurer = MeasurerOf(request, plan.Scale);
    // Only a format that keeps its CRS in a .prj beside the file gets the text, and only when
    // there is a CRS.
    if (request.Crs && rules.Crs == CrsRecord::ProjectionFile)
        plan.ProjectionFileText = request.Crs->EsriWkt();
    return plan;
}
