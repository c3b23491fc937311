/*
 * Writes the text world file, and a .prj when a CRS is given, that place a picture in GIS
 * programs. WorldFileNameFor picks the conventional name. WorldFileText turns a GDAL geotransform
 * into the file's six lines. WriteWorldFile checks that neither file lands on the picture and
 * builds both texts, then writes the world file and after it the .prj.
 */
#include "georeferencing/WorldFile.h"

#include "errors/Errors.h"
#include "files/FileNames.h"
#include "files/ReplacingFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <sys/stat.h>

namespace {

// Fixed notation reads best and every GIS parses it; a figure that would take more characters
// than this in fixed notation is written in scientific notation instead.
constexpr std::size_t FixedNotationLimit = 40;

std::string Figure(double value)
{
    char text[400];
    auto written = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::fixed);
    // Fixed notation of a huge figure runs long: 1e300 needs over 300 digits, past the limit, so
    // it becomes "1e+300", while 0.25 stays "0.25". Either form is the shortest text that reads
    // back as the same double.
    if (written.ec != std::errc() || static_cast<std::size_t>(written.ptr - text) > FixedNotationLimit)
        written = std::to_chars(std::begin(text), std::end(text), value, std::chars_format::scientific);
    return std::string(text, written.ptr);
}

// The extension of the file name (not of a folder), and where it begins; npos when none.
std::size_t ExtensionDot(const std::string &path)
{
    // nameStart is where the file name begins. A dot before it lies in a folder ("maps.v2/scan"
    // has no extension), and a dot at it starts a hidden name (".scan" has none).
    const std::size_t nameStart = path.size() - FileNameOf(path).size();
    const std::size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot <= nameStart ? std::string::npos : dot;
}

std::string WithExtension(const std::string &path, const std::string &lowerCaseExtension)
{
    const std::size_t dot = ExtensionDot(path);
    const std::string old = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    // An extension with no lower-case letters makes the new one upper case: "SCAN.TIF" gives
    // "SCAN.TFW", "Scan.Tif" gives "Scan.tfw".
    const bool upper = !old.empty() && std::none_of(old.begin(), old.end(), [](unsigned char c) {
        return std::islower(c);
    });
    std::string extension = lowerCaseExtension;
    if (upper)
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return (dot == std::string::npos ? path : path.substr(0, dot)) + "." + extension;
}

bool SameFile(const std::string &one, const std::string &other)
{
    struct stat first {}, second {};
    // Comparing device and inode catches the same file reached through another spelling or a link;
    // a file that does not exist yet matches nothing.
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void WriteWhole(const std::string &path, const std::string &text)
{
    ReplacingFile file;
    file.Create(path);
    file.Write(text);
    file.Commit();
}

} // namespace

std::string WorldFileNameFor(const std::string &picturePath)
{
    const std::size_t dot = ExtensionDot(picturePath);
    std::string extension = dot == std::string::npos ? std::string() : picturePath.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "tif" || extension == "tiff")
        return WithExtension(picturePath, "tfw");
    if (extension == "png")
        return WithExtension(picturePath, "pgw");
    if (extension == "jpg" || extension == "jpeg")
        return WithExtension(picturePath, "jgw");
    if (extension == "bmp")
        return WithExtension(picturePath, "bpw");
    return WithExtension(picturePath, "wld");
}

std::string WorldFileText(const std::array<double, 6> &gt)
{
    for (const double value : gt)
        if (!std::isfinite(value))
            throw DigitizerError("The calibration gives a figure that is not a number for the world file");
    // A world file's last two lines are the centre of the top-left pixel, while gt[0] and gt[3]
    // are its outer corner, so half a pixel is added along both axes: gt {500000, 2, 0, 6000000,
    // 0, -2} gives 500001 and 5999999.
    const long double centreEast = gt[0] + 0.5L * gt[1] + 0.5L * gt[2];
    const long double centreNorth = gt[3] + 0.5L * gt[4] + 0.5L * gt[5];
    std::string text;
    const double centre[] = {StoreChecked(centreEast), StoreChecked(centreNorth)};
    // The lines run x per column, y per column, x per row and y per row, then the centre, the
    // order world files use.
    for (const double value : {gt[1], gt[4], gt[2], gt[5], centre[0], centre[1]})
        text += Figure(value) + "\n";
    return text;
}

std::vector<std::string> WriteWorldFile(const std::string &picturePath,
                                        const std::string &worldFilePath,
                                        const std::array<double, 6> &geoTransform,
                                        const std::optional<CoordinateSystem> &crs)
{
    // The .prj keeps the world file's stem and letter case, so "SCAN.TFW" pairs with "SCAN.PRJ".
    const std::string projectionPath = WithExtension(worldFilePath, "prj");
    if (crs && projectionPath == worldFilePath)
        throw DigitizerError("A world file named .prj would be replaced by the coordinate system "
                             "written beside it; choose another name");
    if (worldFilePath == picturePath || SameFile(worldFilePath, picturePath)
        || projectionPath == picturePath || SameFile(projectionPath, picturePath))
        throw DigitizerError("The world file would replace the picture " + FileNameOf(picturePath)
                             + "; choose another name");
    // Both texts are made before either file is touched, so a CRS that cannot be written
    // leaves the old files as they were.
    const std::string worldText = WorldFileText(geoTransform);
    const std::string projectionText = crs ? crs->EsriWkt() + "\n" : std::string();

    WriteWhole(worldFilePath, worldText);
    std::vector<std::string> written {worldFilePath};
    // Without a CRS no .prj is written, and the returned list holds the world file alone.
    if (crs) {
        WriteWhole(projectionPath, projectionText);
        written.push_back(projectionPath);
    }
    return written;
}
