#include "georeferencing/GeoTiffCopy.h"

#include "crs/GdalLibrary.h"
#include "errors/Errors.h"
#include "files/FileNames.h"
#include "files/FileWriting.h"
#include "georeferencing/GdalDataset.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A JPEG-compressed TIFF cannot be moved over as it is; encoded again, it loses little at this.
constexpr const char *ReencodedJpegQuality = "95";

std::string DriverOf(GDALDatasetH dataset)
{
    return GDALGetDriverShortName(GDALGetDatasetDriver(dataset));
}

std::string ReadFailure(const std::string &path)
{
    const std::string reason = TakeGdalMessage();
    return "Unable to read " + FileNameOf(path) + (reason.empty() ? "" : " (" + reason + ")");
}

[[noreturn]] void FailWriting(const std::string &path, std::string reason = TakeGdalMessage())
{
    throw DigitizerError("Unable to write " + path + (reason.empty() ? "" : " (" + reason + ")"));
}

// A BMP's bits per pixel from its header: GDAL shows a 1 or 4-bit bitmap as bytes and says
// nothing of its depth. 0 when the header cannot be read.
int BitmapBitCount(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[30] {};
    if (!file.read(reinterpret_cast<char *>(header), sizeof header))
        return 0;
    const unsigned long infoSize =
        header[14] | header[15] << 8 | header[16] << 16 | static_cast<unsigned long>(header[17]) << 24;
    const int at = infoSize == 12 ? 24 : 28; // the old OS/2 header has 16-bit sizes before it
    return header[at] | header[at + 1] << 8;
}

// The depth below a byte to keep (1, 2 or 4), or 0 for pictures of whole bytes.
int SubByteDepth(GDALDatasetH source, const std::string &driver, const std::string &path)
{
    GDALRasterBandH band = GDALGetRasterBand(source, 1);
    if (GDALGetRasterDataType(band) != GDT_Byte)
        return 0;
    int bits = 0;
    if (const char *nbits = GDALGetMetadataItem(band, "NBITS", "IMAGE_STRUCTURE"))
        bits = std::atoi(nbits);
    else if (driver == "BMP" && GDALGetRasterCount(source) == 1)
        bits = BitmapBitCount(path);
    return bits == 1 || bits == 2 || bits == 4 ? bits : 0;
}

bool IsColour(const GDALColorEntry *entry, short value)
{
    return entry != nullptr && entry->c1 == value && entry->c2 == value && entry->c3 == value;
}

// A black-and-white picture is written as fax readers expect bilevel ones, with 0 black or 0
// white, rather than as a two-colour palette; other palettes stay palettes.
const char *BilevelPhotometric(GDALDatasetH source)
{
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(source, 1));
    if (table == nullptr)
        return "MINISBLACK";
    if (GDALGetColorEntryCount(table) > 2)
        return nullptr;
    const GDALColorEntry *zero = GDALGetColorEntry(table, 0);
    const GDALColorEntry *one = GDALGetColorEntryCount(table) > 1 ? GDALGetColorEntry(table, 1) : nullptr;
    if (IsColour(zero, 0) && (one == nullptr || IsColour(one, 255)))
        return "MINISBLACK";
    if (IsColour(zero, 255) && (one == nullptr || IsColour(one, 0)))
        return "MINISWHITE";
    return nullptr;
}

bool GeoTiffWrites(const std::string &compression)
{
    const char *list =
        GDALGetMetadataItem(GDALGetDriverByName("GTiff"), GDAL_DMD_CREATIONOPTIONLIST, nullptr);
    return list != nullptr
        && std::string(list).find("<Value>" + compression + "</Value>") != std::string::npos;
}

bool IsCcitt(const std::string &compression)
{
    return compression.rfind("CCITT", 0) == 0;
}

// GDAL moves a JPEG's data into the TIFF untouched when it can: 8-bit samples, not CMYK.
bool JpegMovesAsItIs(GDALDatasetH source)
{
    const char *space = GDALGetMetadataItem(source, "SOURCE_COLOR_SPACE", "IMAGE_STRUCTURE");
    const bool cmyk = space != nullptr && (EQUAL(space, "CMYK") || EQUAL(space, "YCbCrK"));
    return !cmyk && GDALGetRasterDataType(GDALGetRasterBand(source, 1)) == GDT_Byte;
}

CPLStringList CreationOptions(GDALDatasetH source, const std::string &sourcePath)
{
    const std::string driver = DriverOf(source);
    const int depth = SubByteDepth(source, driver, sourcePath);
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BIGTIFF", "IF_SAFER");
    // The copy is a new file made beside the target; nothing of an older one is to be deleted.
    options.SetNameValue("QUIET_DELETE_ON_CREATE_COPY", "NO");
    if (depth != 0)
        options.SetNameValue("NBITS", std::to_string(depth).c_str());
    if (depth == 1)
        if (const char *photometric = BilevelPhotometric(source))
            options.SetNameValue("PHOTOMETRIC", photometric);

    std::string compression = depth == 1 ? "CCITTFAX4" : "LZW";
    if (driver == "GTiff") {
        const char *kept = GDALGetMetadataItem(source, "COMPRESSION", "IMAGE_STRUCTURE");
        const std::string was = kept != nullptr ? kept : "NONE";
        if (was.find("JPEG") != std::string::npos) {
            compression = "JPEG";
            options.SetNameValue("JPEG_QUALITY", ReencodedJpegQuality);
            if (was.find("YCbCr") != std::string::npos && GDALGetRasterCount(source) == 3)
                options.SetNameValue("PHOTOMETRIC", "YCBCR");
        } else if (GeoTiffWrites(was) && (!IsCcitt(was) || depth == 1)) {
            compression = was;
            if (const char *predictor = GDALGetMetadataItem(source, "PREDICTOR", "IMAGE_STRUCTURE"))
                options.SetNameValue("PREDICTOR", predictor);
        }
        if (const char *interleave = GDALGetMetadataItem(source, "INTERLEAVE", "IMAGE_STRUCTURE"))
            if (GDALGetRasterCount(source) > 1)
                options.SetNameValue("INTERLEAVE", interleave);
    } else if (driver == "PNG") {
        compression = "DEFLATE";
    } else if (driver == "JPEG") {
        // Without a quality named, GDAL copies the JPEG's own data; with one it would encode again.
        compression = JpegMovesAsItIs(source) ? "JPEG" : "DEFLATE";
    }
    options.SetNameValue("COMPRESS", compression.c_str());
    return options;
}

// The source as GDAL sees it, with the calibration's georeferencing in place of its own: a
// virtual dataset over it, so the pixels stream from the source while the copy is written.
GdalDataset Described(GDALDatasetH source, const std::string &sourcePath, std::array<double, 6> geoTransform,
                      const std::optional<CoordinateSystem> &crs)
{
    GdalDataset described(
        GDALCreateCopy(GDALGetDriverByName("VRT"), "", source, FALSE, nullptr, nullptr, nullptr));
    if (!described)
        throw DigitizerError(ReadFailure(sourcePath));
    OGRSpatialReferenceH reference =
        crs ? OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference *>(&crs->Reference())) : nullptr;
    if (GDALSetGeoTransform(described.get(), geoTransform.data()) != CE_None
        || GDALSetSpatialRef(described.get(), reference) != CE_None)
        throw DigitizerError(ReadFailure(sourcePath));
    GDALSetGCPs2(described.get(), 0, nullptr, nullptr);
    // The geotransform is of pixel areas; a source GeoTIFF of points would shift it half a pixel.
    GDALSetMetadataItem(described.get(), GDALMD_AREA_OR_POINT, GDALMD_AOP_AREA, nullptr);
    CPLErrorReset();
    return described;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Where the copy goes: the file a link names, so the link stays; a folder or a device is
// refused as a replaced file is.
std::string TargetOf(const std::string &outputPath, mode_t &mode)
{
    mode = 0666 & ~CurrentUmask();
    struct stat info {};
    if (::stat(outputPath.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throw InOutError::FromErrno(errno, outputPath);
        return outputPath;
    }
    if (S_ISDIR(info.st_mode))
        throw InOutError(InOut::AccessDenied);
    if (!S_ISREG(info.st_mode))
        throw NotRegularFileError(FileNameOf(outputPath));
    if (::access(outputPath.c_str(), W_OK) != 0)
        throw InOutError::FromErrno(errno, outputPath);
    mode = info.st_mode & 07777;
    char resolved[PATH_MAX];
    return ::realpath(outputPath.c_str(), resolved) != nullptr ? std::string(resolved) : outputPath;
}

// The file GDAL writes, beside the target, removed unless it is put in the target's place.
class TemporaryCopy {
public:
    TemporaryCopy(const std::string &target, mode_t mode) : target_(target)
    {
        std::string pattern = FolderOf(target) + "/." + FileNameOf(target).substr(0, 200) + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw InOutError::FromErrno(errno, target);
        path_.assign(name.data());
        const bool moded = ::fchmod(fd, mode) == 0;
        const int error = errno;
        ::close(fd);
        if (!moded) {
            Remove();
            throw InOutError::FromErrno(error, target);
        }
    }
    ~TemporaryCopy() { Remove(); }
    TemporaryCopy(const TemporaryCopy &) = delete;
    TemporaryCopy &operator=(const TemporaryCopy &) = delete;

    const std::string &Path() const { return path_; }

    // Syncs the finished copy and renames it over the target. Notes GDAL kept beside an older
    // file of that name go: they would override the new file's georeferencing.
    void Commit()
    {
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw InOutError::FromErrno(errno, target_);
        CommitReplacement(fd, path_, target_);
        path_.clear();
        ::unlink((target_ + ".aux.xml").c_str());
    }

private:
    void Remove() noexcept
    {
        if (path_.empty())
            return;
        ::unlink(path_.c_str());
        ::unlink((path_ + ".aux.xml").c_str());
        path_.clear();
    }

    std::string target_;
    std::string path_;
};

// GDAL's notes beside a file (its .aux.xml) hold what the format cannot; a GeoTIFF holds all a
// georeferenced scan needs, and a sidecar the user did not ask for would only be left behind.
class NoNotesWritten {
public:
    NoNotesWritten()
    {
        if (const char *old = CPLGetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr))
            old_ = old;
        CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
    }
    ~NoNotesWritten() { CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", old_ ? old_->c_str() : nullptr); }
    NoNotesWritten(const NoNotesWritten &) = delete;
    NoNotesWritten &operator=(const NoNotesWritten &) = delete;

private:
    std::optional<std::string> old_;
};

// GDAL keeps every block it reads or writes until its cache (a twentieth of the memory) is full,
// which for an A0 sheet is the whole sheet, twice over. A copy streams from start to end and
// reads each block once, so a cache of a few rows of tiles serves it as well.
class ModestBlockCache {
public:
    ModestBlockCache() : old_(GDALGetCacheMax64())
    {
        if (old_ > CopyCacheBytes)
            GDALSetCacheMax64(CopyCacheBytes);
    }
    ~ModestBlockCache()
    {
        if (old_ > CopyCacheBytes)
            GDALSetCacheMax64(old_);
    }
    ModestBlockCache(const ModestBlockCache &) = delete;
    ModestBlockCache &operator=(const ModestBlockCache &) = delete;

private:
    static constexpr GIntBig CopyCacheBytes = 64 << 20;
    GIntBig old_;
};

// Carries GDAL's progress to the caller's function; an exception from it is kept to be raised
// again once GDAL has returned, never thrown through GDAL's C code.
struct ProgressRelay {
    const CopyProgress *Callback = nullptr;
    bool Stopped = false;
    std::exception_ptr Failure;
};

int CPL_STDCALL RelayProgress(double fraction, const char *, void *data)
{
    auto *relay = static_cast<ProgressRelay *>(data);
    if (!*relay->Callback)
        return TRUE;
    try {
        if ((*relay->Callback)(std::clamp(fraction, 0.0, 1.0)))
            return TRUE;
        relay->Stopped = true;
    } catch (...) {
        relay->Failure = std::current_exception();
    }
    return FALSE;
}

} // namespace

bool WriteGeoTiffCopy(const std::string &sourcePicturePath, const std::string &outputPath,
                      const std::array<double, 6> &geoTransform, const std::optional<CoordinateSystem> &crs,
                      const CopyProgress &progress)
{
    for (const double value : geoTransform)
        if (!std::isfinite(value))
            FailWriting(outputPath, "the calibration gives a figure that is not a number");
    EnsureGdal();
    const GdalDataset source(
        GDALOpenEx(sourcePicturePath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!source || GDALGetRasterCount(source.get()) < 1)
        throw DigitizerError(ReadFailure(sourcePicturePath));

    mode_t mode = 0;
    const std::string target = TargetOf(outputPath, mode);
    const CPLStringList options = CreationOptions(source.get(), sourcePicturePath);
    const GdalDataset described = Described(source.get(), sourcePicturePath, geoTransform, crs);

    TemporaryCopy temporary(target, mode);
    ProgressRelay relay;
    relay.Callback = &progress;
    {
        const NoNotesWritten noNotes;
        const ModestBlockCache modestCache;
        CPLErrorReset();
        GdalDataset written(GDALCreateCopy(GDALGetDriverByName("GTiff"), temporary.Path().c_str(),
                                           described.get(), FALSE, options.List(), RelayProgress, &relay));
        if (relay.Failure)
            std::rethrow_exception(relay.Failure);
        if (relay.Stopped)
            return false;
        if (!written)
            FailWriting(outputPath);
        // Closing writes the last tiles and the directory; a failure there is a failed copy.
        written.reset();
        if (CPLGetLastErrorType() == CE_Failure)
            FailWriting(outputPath);
    }
    temporary.Commit();
    return true;
}
