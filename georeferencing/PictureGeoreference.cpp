#include "georeferencing/PictureGeoreference.h"

#include "crs/GdalLibrary.h"
#include "errors/Errors.h"
#include "files/FileNames.h"
#include "georeferencing/GdalDataset.h"
#include "georeferencing/SystemFromReference.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace {

// A .prj is a line or two of WKT; anything far larger is not one.
constexpr std::streamsize ProjectionTextLimit = 1 << 20;

struct FoundWorldFile {
    std::array<double, 6> GeoTransform {};
    std::string Path;
};

struct FoundSystem {
    std::optional<CoordinateSystem> Crs;
    std::string Source; // where it came from, or why a file beside the picture gave none
    bool Understood = true;
};

bool IsRegularFile(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ExtensionOf(const std::string &path)
{
    const std::string name = FileNameOf(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : LowerCase(name.substr(dot + 1));
}

// Every world file name in use for a picture of this kind, the conventional one first. GDAL's
// drivers look for only some of them ("Scan.jpeg" finds no .jpgw, "Scan.tiff" no .tifw).
std::vector<std::string> WorldFileExtensions(const std::string &extension)
{
    if (extension == "tif" || extension == "tiff")
        return {"tfw", "tifw", "tiffw", "wld"};
    if (extension == "png")
        return {"pgw", "pngw", "wld"};
    if (extension == "jpg" || extension == "jpeg")
        return {"jgw", "jpgw", "jpegw", "wld"};
    if (extension == "bmp")
        return {"bpw", "bmpw", "wld"};
    if (extension.size() >= 2)
        return {std::string{extension.front(), extension.back(), 'w'}, extension + "w", "wld"};
    return {"wld"};
}

// A transform that places the picture: finite, and not flattening it onto a line.
bool PlacesPicture(const std::array<double, 6> &gt)
{
    if (!std::all_of(gt.begin(), gt.end(), [](double value) { return std::isfinite(value); }))
        return false;
    const long double determinant = static_cast<long double>(gt[1]) * gt[5]
                                  - static_cast<long double>(gt[2]) * gt[4];
    return determinant != 0 && std::isfinite(static_cast<double>(determinant));
}

std::optional<FoundWorldFile> FindWorldFile(const std::string &picturePath)
{
    for (const std::string &extension : WorldFileExtensions(ExtensionOf(picturePath))) {
        FoundWorldFile found;
        char *name = nullptr;
        // Tries the extension as given, then upper and lower case.
        const bool read = GDALReadWorldFile2(picturePath.c_str(), extension.c_str(),
                                             found.GeoTransform.data(), nullptr, &name) != 0;
        if (name != nullptr)
            found.Path = name;
        CPLFree(name);
        if (read && PlacesPicture(found.GeoTransform))
            return found;
    }
    CPLErrorReset();
    return std::nullopt;
}

// The files GDAL read beside the picture: its own notes (Scan.png.aux.xml), and any other
// sidecar a driver takes a transform from (a MapInfo Scan.tab).
struct Sidecars {
    std::optional<std::string> Notes;
    std::optional<std::string> Other;
};

Sidecars SidecarsOf(GDALDatasetH dataset, const std::string &picturePath,
                    const std::optional<FoundWorldFile> &worldFile)
{
    Sidecars found;
    char **files = GDALGetFileList(dataset);
    for (char **file = files; file != nullptr && *file != nullptr; ++file) {
        const std::string name = LowerCase(*file);
        if (EndsWith(name, ".aux.xml") || EndsWith(name, ".aux")) {
            if (!found.Notes)
                found.Notes = *file;
        } else if (*file != picturePath && !(worldFile && *file == worldFile->Path) && !found.Other) {
            found.Other = *file;
        }
    }
    CSLDestroy(files);
    return found;
}

std::optional<std::string> SmallTextFile(const std::string &path)
{
    if (!IsRegularFile(path))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string text(static_cast<std::size_t>(ProjectionTextLimit), '\0');
    file.read(text.data(), ProjectionTextLimit);
    if (file.bad())
        return std::nullopt;
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

// A .prj named after the picture, or after its world file when that is named otherwise.
std::optional<FoundSystem> SystemFromProjectionFile(const std::string &picturePath,
                                                    const std::optional<FoundWorldFile> &worldFile)
{
    std::vector<std::string> stems {WithoutExtension(picturePath)};
    if (worldFile && WithoutExtension(worldFile->Path) != stems.front())
        stems.push_back(WithoutExtension(worldFile->Path));
    for (const std::string &stem : stems) {
        for (const char *extension : {".prj", ".PRJ"}) {
            const std::string path = stem + extension;
            const std::optional<std::string> text = SmallTextFile(path);
            if (!text)
                continue;
            try {
                return FoundSystem {SystemFromProjectionText(*text), FileNameOf(path)};
            } catch (const DigitizerError &) {
                return FoundSystem {std::nullopt,
                                    FileNameOf(path) + " names no coordinate system this program knows",
                                    false};
            }
        }
    }
    return std::nullopt;
}

std::optional<FoundSystem> SystemOfDataset(GDALDatasetH dataset, const std::string &source)
{
    const OGRSpatialReferenceH handle = GDALGetSpatialRef(dataset);
    if (handle == nullptr)
        return std::nullopt;
    try {
        return FoundSystem {SystemFromReference(*OGRSpatialReference::FromHandle(handle)), source};
    } catch (const DigitizerError &) {
        return FoundSystem {std::nullopt, "its coordinate system is one this program cannot describe",
                            false};
    }
}

std::string SourceText(const std::string &transformSource, const std::optional<FoundSystem> &system)
{
    if (!system || system->Source == transformSource)
        return transformSource;
    if (!system->Understood)
        return transformSource + " (" + system->Source + ")";
    return transformSource + " with " + system->Source;
}

} // namespace

std::optional<PictureGeoreference> ReadPictureGeoreference(const std::string &picturePath)
{
    if (!IsRegularFile(picturePath))
        return std::nullopt;
    EnsureGdal();

    const std::optional<FoundWorldFile> worldFile = FindWorldFile(picturePath);
    const GdalDataset dataset(
        GDALOpenEx(picturePath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    CPLErrorReset();

    PictureGeoreference georeference;
    std::string transformSource;
    Sidecars sidecars;
    bool geoTiff = false;
    bool fromDataset = false;
    if (dataset) {
        sidecars = SidecarsOf(dataset.get(), picturePath, worldFile);
        geoTiff = EQUAL(GDALGetDriverShortName(GDALGetDatasetDriver(dataset.get())), "GTiff");
        fromDataset = GDALGetGeoTransform(dataset.get(), georeference.GeoTransform.data()) == CE_None
                   && PlacesPicture(georeference.GeoTransform);
        CPLErrorReset();
    }
    // What GDAL's driver takes first is what GIS programs see; the order is the driver's (JPEG and
    // GeoTIFF take their notes and tags before a world file, PNG and BMP the world file first).
    // A world file under a name only our own search knows comes after all of them.
    if (fromDataset) {
        if (worldFile && worldFile->GeoTransform == georeference.GeoTransform)
            transformSource = "world file " + FileNameOf(worldFile->Path);
        else if (sidecars.Notes)
            transformSource = FileNameOf(*sidecars.Notes);
        else if (geoTiff)
            transformSource = "GeoTIFF tags";
        else if (sidecars.Other)
            transformSource = FileNameOf(*sidecars.Other);
        else
            transformSource = "the picture file";
    } else if (worldFile) {
        georeference.GeoTransform = worldFile->GeoTransform;
        transformSource = "world file " + FileNameOf(worldFile->Path);
    } else {
        return std::nullopt;
    }

    std::optional<FoundSystem> system;
    if (dataset) {
        // A GeoTIFF's notes may hold a system too, but its keys are what other programs read.
        std::string systemSource = "the picture file";
        if (sidecars.Notes && (!geoTiff || transformSource == FileNameOf(*sidecars.Notes)))
            systemSource = FileNameOf(*sidecars.Notes);
        else if (geoTiff)
            systemSource = "GeoTIFF tags";
        else if (sidecars.Other)
            systemSource = FileNameOf(*sidecars.Other);
        system = SystemOfDataset(dataset.get(), systemSource);
    }
    if (!system || !system->Crs) {
        std::optional<FoundSystem> projectionFile = SystemFromProjectionFile(picturePath, worldFile);
        if (projectionFile)
            system = std::move(projectionFile);
    }
    CPLErrorReset();
    if (system)
        georeference.Crs = system->Crs;
    georeference.Source = SourceText(transformSource, system);
    return georeference;
}

std::string GeoreferenceQuestion(const PictureGeoreference &georeference)
{
    const std::string named =
        georeference.Crs ? georeference.Crs->Identifier() : std::string("no coordinate system named");
    return "This picture carries its own georeferencing (" + named + "). Use it as the calibration?";
}
