#include "georeferencing/SystemFromReference.h"

#include "crs/GdalLibrary.h"
#include "errors/Errors.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_spatialref.h>

#include <memory>

namespace {

struct ReferenceReleaser {
    void operator()(OGRSpatialReference *reference) const
    {
        if (reference != nullptr)
            reference->Release();
    }
};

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
        // Only a match PROJ calls the same system stands for it: a near match (another datum
        // realisation, another axis unit) would move the map.
        const std::unique_ptr<OGRSpatialReference, ReferenceReleaser> match(reference.FindBestMatch());
        CPLErrorReset();
        if (match && HasAuthorityCode(*match)) {
            const CoordinateSystem named = CoordinateSystem::FromDefinition(
                std::string(match->GetAuthorityName(nullptr)) + ":" + match->GetAuthorityCode(nullptr));
            if (named.SameAs(CoordinateSystem::FromDefinition(Wkt2Of(reference))))
                return named;
        }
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
