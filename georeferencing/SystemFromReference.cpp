#include "georeferencing/SystemFromReference.h"

#include "crs/GdalLibrary.h"
#include "errors/Errors.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <memory>
#include <optional>

namespace {

std::string Wkt2Of(const OGRSpatialReference &reference)
{
    char *text = nullptr;
    const char *const options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    if (reference.exportToWkt(&text, options) != OGRERR_NONE || text == nullptr) {
        CPLFree(text);
        throw DigitizerError("Unable to describe the picture's coordinate system ("
                             + TakeGdalMessage() + ")");
    }
    std::string wkt = text;
    CPLFree(text);
    return wkt;
}

// The same system, with longitude first or latitude first: both are read with x east.
bool SameSystem(const OGRSpatialReference &one, const OGRSpatialReference &other)
{
    const char *const criteria[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS",
                                    "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return one.IsSame(&other, criteria) != 0;
}

bool HasAuthorityCode(const OGRSpatialReference &reference)
{
    return reference.GetAuthorityName(nullptr) != nullptr
        && reference.GetAuthorityCode(nullptr) != nullptr;
}

// Leading byte-order mark and white space, which PROJ's WKT parser refuses.
std::string Trimmed(const std::string &text)
{
    std::size_t first = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    const char *const space = " \t\r\n\f\v";
    first = text.find_first_not_of(space, first);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) + 1 - first);
}

} // namespace

CoordinateSystem SystemFromReference(const OGRSpatialReference &reference)
{
    EnsureGdal();
    if (!HasAuthorityCode(reference)) {
        // Only a system PROJ calls the same stands for it, however sure of a near one it is: a
        // near match (another datum realisation, another unit) would move the map. An unnamed
        // system may still be exactly a well-known one, which PROJ is less sure of.
        const CoordinateSystem described = CoordinateSystem::FromDefinition(Wkt2Of(reference));
        int count = 0;
        int *confidences = nullptr;
        OGRSpatialReferenceH *matches = reference.FindMatches(nullptr, &count, &confidences);
        std::optional<std::string> code;
        for (int i = 0; i < count && !code; ++i) {
            const OGRSpatialReference *match = OGRSpatialReference::FromHandle(matches[i]);
            if (HasAuthorityCode(*match) && SameSystem(reference, *match))
                code = std::string(match->GetAuthorityName(nullptr)) + ":" + match->GetAuthorityCode(nullptr);
        }
        OSRFreeSRSArray(matches);
        CPLFree(confidences);
        CPLErrorReset();
        if (code) {
            CoordinateSystem named = CoordinateSystem::FromDefinition(*code);
            if (SameSystem(named.Reference(), described.Reference()))
                return named;
        }
        return described;
    }
    return CoordinateSystem::FromDefinition(Wkt2Of(reference));
}

CoordinateSystem SystemFromProjectionText(const std::string &text)
{
    EnsureGdal();
    const std::string definition = Trimmed(text);
    std::string firstReason;
    try {
        return SystemFromReference(CoordinateSystem::FromDefinition(definition).Reference());
    } catch (const DigitizerError &error) {
        firstReason = error.what();
    }
    // The ESRI lines of old .prj files, one keyword and its value a line.
    const std::unique_ptr<char *, decltype(&CSLDestroy)> lines(
        CSLTokenizeStringComplex(definition.c_str(), "\r\n", FALSE, FALSE), CSLDestroy);
    OGRSpatialReference reference;
    if (lines && reference.importFromESRI(lines.get()) == OGRERR_NONE) {
        reference.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        return SystemFromReference(reference);
    }
    CPLErrorReset();
    throw DigitizerError(firstReason);
}
