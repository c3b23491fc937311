/*
 * Wraps a GDAL OGRSpatialReference that is built once from a user's definition and held through a
 * shared pointer to const, so copies share one reference. FromDefinition parses the text, sets the
 * axis order to easting or longitude first, and keeps an authority code or else WKT2 as the
 * definition. The other methods read names, kind, units and WKT from that shared reference.
 * FromMapUnits scales kilometres or degrees into the system's own units, and UnitsMismatch checks
 * the calibration's units against the kind of system.
 */
#include "crs/CoordinateSystem.h"

#include "crs/GdalLibrary.h"
#include "errors/Errors.h"

#include <ogr_spatialref.h>

#include <cmath>

namespace {

constexpr double MetresPerKilometre = 1000;
// Pi divided by 180.
constexpr double RadiansPerDegree = 0.017453292519943295;

std::string AuthorityCode(const OGRSpatialReference &reference)
{
    const char *authority = reference.GetAuthorityName(nullptr);
    const char *code = reference.GetAuthorityCode(nullptr);
    // If either part is missing the result is empty, and callers then fall back to the name or to
    // WKT.
    if (authority == nullptr || code == nullptr)
        return {};
    return std::string(authority) + ":" + code;
}

std::string ExportedWkt(const OGRSpatialReference &reference, const char *format)
{
    char *text = nullptr;
    const char *const options[] = {format, "MULTILINE=NO", nullptr};
    // The text is freed even on failure, since the export may have allocated it.
    if (reference.exportToWkt(&text, options) != OGRERR_NONE || text == nullptr) {
        CPLFree(text);
        throw DigitizerError("Unable to describe the coordinate system " + AuthorityCode(reference)
                             + " (" + TakeGdalMessage() + ")");
    }
    std::string wkt = text;
    CPLFree(text);
    return wkt;
}

} // namespace

CoordinateSystem::CoordinateSystem(std::shared_ptr<const OGRSpatialReference> reference,
                                   std::string definition)
    : reference_(std::move(reference)), definition_(std::move(definition))
{
}

CoordinateSystem CoordinateSystem::FromDefinition(const std::string &definition)
{
    // GDAL is set up before any OGR call.
    EnsureGdal();
    auto reference = std::make_shared<OGRSpatialReference>();
    // Names alone are looked up in PROJ's database too; URLs are never fetched.
    const char *const options[] = {"ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO", nullptr};
    // An empty definition is refused without being parsed.
    if (definition.empty()
        || reference->SetFromUserInput(definition.c_str(), options) != OGRERR_NONE) {
        const std::string reason = TakeGdalMessage();
        throw DigitizerError("Unknown coordinate system: " + definition
                             + (reason.empty() ? "" : " (" + reason + ")"));
    }
    // Set after parsing, so EPSG:4326, whose authority gives latitude first, still has x as
    // longitude.
    reference->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::string stored = AuthorityCode(*reference);
    if (stored.empty())
        stored = ExportedWkt(*reference, "FORMAT=WKT2_2019");
    return CoordinateSystem(std::move(reference), std::move(stored));
}

std::string CoordinateSystem::Identifier() const
{
    const std::string code = AuthorityCode(*reference_);
    return code.empty() ? Name() : code;
}

std::string CoordinateSystem::Name() const
{
    const char *name = reference_->GetName();
    return name != nullptr ? name : "unnamed coordinate system";
}

std::string CoordinateSystem::Title() const
{
    const std::string code = AuthorityCode(*reference_);
    return code.empty() ? Name() : code + " " + Name();
}

bool CoordinateSystem::IsGeographic() const { return reference_->IsGeographic(); }

bool CoordinateSystem::IsProjected() const { return reference_->IsProjected(); }

std::string CoordinateSystem::UnitName() const
{
    const char *name = nullptr;
    if (IsGeographic())
        reference_->GetAngularUnits(&name);
    else
        reference_->GetLinearUnits(&name);
    return name != nullptr ? name : "unknown unit";
}

double CoordinateSystem::FromMapUnits() const
{
    // GetAngularUnits gives radians per unit. For degrees it is 0.0174533, so the factor is 1 and
    // degrees pass through unchanged.
    if (IsGeographic())
        return RadiansPerDegree / reference_->GetAngularUnits(nullptr);
    // GetLinearUnits gives metres per unit. For metres it is 1, so the factor is 1000; for the US
    // survey foot, about 0.3048006, the factor is about 3280.83.
    return MetresPerKilometre / reference_->GetLinearUnits(nullptr);
}

std::string CoordinateSystem::Wkt() const { return ExportedWkt(*reference_, "FORMAT=WKT2_2019"); }

std::string CoordinateSystem::EsriWkt() const { return ExportedWkt(*reference_, "FORMAT=WKT1_ESRI"); }

bool CoordinateSystem::SameAs(const CoordinateSystem &other) const
{
    // Any non-zero result of IsSame counts as the same system.
    return reference_->IsSame(other.reference_.get()) != 0;
}

std::optional<std::string> UnitsMismatch(const CoordinateSystem &crs, bool degreeUnits)
{
    // A system that is neither geographic nor projected fails whichever check applies, so it
    // matches neither unit.
    if (degreeUnits && !crs.IsGeographic())
        return "Degrees go with a geographic coordinate system; " + crs.Identifier()
               + " is not one. Choose a geographic one (such as EPSG:4326 WGS 84) or Km.";
    if (!degreeUnits && !crs.IsProjected())
        return "Kilometres go with a projected coordinate system; " + crs.Identifier()
               + " is not one. Choose a projected one (such as EPSG:27700) or Degrees.";
    return std::nullopt;
}
