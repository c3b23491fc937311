/*
 * Parses the arguments that follow "convert" into a ConvertRequest, passes it to
 * ConvertBoundaryFiles and prints each path that call returns, one to a line. ParseArguments
 * reports bad arguments by throwing UsageError. Only RunConvertCommand catches it, printing the
 * usage and returning 2. Any std::exception from the conversion becomes its message on `err` and
 * status 1. "--help" is answered before any operand is checked.
 */
#include "conversion/ConvertCommand.h"

#include "conversion/BoundaryConversion.h"
#include "gisexport/GisFormats.h"

#include <exception>
#include <ostream>

namespace {

constexpr const char *Prefix = "qorn-digitizer convert: ";

constexpr const char *Usage = "usage: qorn-digitizer convert [--crs CRS] OUT IN.bdy [IN2.bdy ...]\n";

constexpr const char *Description = R"(
Writes boundary files (.bdy, as File > Save writes them) to a GIS format, without opening a
window. Each boundary file becomes one layer, named after the file. Every file is checked
whole first: a malformed line anywhere is reported as FILE:LINE and nothing is written.

OUT's extension picks the format (in any case; .json is GeoJSON too):
  .gpkg      GeoPackage; the only format that takes several boundary files
  .shp       Shapefile, one per kind of geometry: OUT_polygons.shp, OUT_lines.shp and
             OUT_points.shp, each with its .shx, .dbf, .cpg and (with --crs) .prj
  .kml       KML, in WGS 84 (needs --crs)
  .geojson   GeoJSON (RFC 7946: WGS 84 longitude and latitude; needs --crs)
  .dxf       DXF, with a .prj beside it (with --crs)
  .csv       CSV, one row per point, with a .csvt of the column types and a .prj (with --crs)

Options:
  --crs CRS  the coordinate system of the map co-ordinates: any definition PROJ reads, such
             as EPSG:27700, a WKT or PROJJSON text, or a PROJ string. Without it the output
             says the grid is unknown, where the format can.
  --help     this text

Kilometres are written as the CRS's units (metres: figures times 1000); degrees as they are,
longitude first. All boundary files of one conversion must be in the same units.

Exit status: 0 when written (the files written are printed, one a line), 1 when the
conversion failed, 2 for arguments that make no conversion.
)";

struct Arguments {
    bool Help = false;
    ConvertRequest Request;
};

struct UsageError {
    std::string Message;
};

Arguments ParseArguments(const std::vector<std::string> &arguments)
{
    Arguments parsed;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // A lone "-" or an empty argument is an operand, and so is every argument after "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            parsed.Help = true;
        } else if (argument == "--crs" || argument.starts_with("--crs=")) {
            // A second --crs is refused whether either one was written "--crs X" or "--crs=X".
            if (parsed.Request.CrsDefinition)
                throw UsageError {"--crs given twice"};
            // "--crs=EPSG:27700" keeps what follows the six characters of "--crs=", here
            // "EPSG:27700". "--crs=" alone stores an empty text, which still counts as given.
            if (argument != "--crs")
                parsed.Request.CrsDefinition = argument.substr(6);
            else if (i + 1 < arguments.size())
                parsed.Request.CrsDefinition = arguments[++i];
            else
                throw UsageError {"--crs needs a coordinate system"};
        } else {
            throw UsageError {"unknown option " + argument};
        }
    }
    // Help wins over missing operands, but an unknown option or a repeated --crs has already
    // thrown inside the loop.
    if (parsed.Help)
        return parsed;
    if (operands.empty())
        throw UsageError {"no output file and no boundary file given"};
    if (operands.size() == 1)
        throw UsageError {"no boundary file given"};
    // "out.gpkg a.bdy b.bdy" gives OutputPath "out.gpkg" and InputPaths {"a.bdy", "b.bdy"}.
    parsed.Request.OutputPath = operands.front();
    parsed.Request.InputPaths.assign(operands.begin() + 1, operands.end());
    // Only the output's extension is checked here, and no file has been opened yet.
    if (!GisFormatOfPath(parsed.Request.OutputPath))
        throw UsageError {"the extension of " + parsed.Request.OutputPath
                          + " names no format; OUT must end in one of " + GisExtensionList()};
    return parsed;
}

} // namespace

int RunConvertCommand(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err)
{
    Arguments parsed;
    try {
        parsed = ParseArguments(arguments);
    } catch (const UsageError &error) {
        err << Prefix << error.Message << '\n' << Usage << "Try 'qorn-digitizer convert --help'.\n";
        return 2;
    }
    if (parsed.Help) {
        out << Usage << Description;
        return 0;
    }
    try {
        for (const std::string &written : ConvertBoundaryFiles(parsed.Request))
            out << written << '\n';
        // Flushed so the list of written files is out before 0 is returned.
        out.flush();
        return 0;
    } catch (const std::exception &error) {
        err << Prefix << error.what() << '\n';
        return 1;
    }
}
