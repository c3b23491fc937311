/*
 * Turns boundary files into one GIS file by checking, in order, the output's extension, the number
 * of inputs against the format's layer rule, and whether the format needs a CRS. It then opens
 * every input through BoundaryFileReader, which checks each whole, and makes the inputs' units
 * agree with each other and with the CRS. It refuses a companion's path and hands the readers to
 * WriteGisFile as layers. The readers stay owned by the vector here while the request holds plain
 * pointers to them, so they must outlive that call.
 */
#include "conversion/BoundaryConversion.h"

#include "companion/CompanionFile.h"
#include "conversion/BoundaryFileReader.h"
#include "crs/CoordinateSystem.h"
#include "errors/Errors.h"
#include "files/FileNames.h"
#include "gisexport/GisExport.h"
#include "gisexport/GisFormatRules.h"
#include "gisexport/GisFormats.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

// This order is the order GisExtensionList gives.
constexpr GisFormat AllFormats[] = {GisFormat::GeoPackage, GisFormat::Shapefile, GisFormat::Kml,
                                    GisFormat::GeoJson,    GisFormat::Dxf,       GisFormat::Csv};

std::string Stem(const std::string &path)
{
    // A path whose name is empty once its extension is gone still gets a layer name.
    const std::string stem = FileNameOf(WithoutExtension(path));
    return stem.empty() ? std::string("boundary") : stem;
}

// Only A to Z are lowered; every other byte, UTF-8 included, is kept, and the cast keeps bytes
// above 127 from comparing as negative.
std::string Folded(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
    });
    return text;
}

const char *UnitsName(BoundaryUnits units)
{
    return units == BoundaryUnits::Degrees ? "degrees" : "kilometres";
}

// Among several inputs, the message names the one that cannot be read.
std::unique_ptr<BoundaryFileReader> OpenInput(const std::string &path)
{
    // Only InOutError gains the path. Other errors pass through as they are, such as
    // BoundaryFileError, which already names its file and line.
    try {
        return std::make_unique<BoundaryFileReader>(path);
    } catch (const InOutError &error) {
        throw DigitizerError(path + ": " + error.what());
    }
}

} // namespace

std::string GisExtensionList()
{
    std::string list;
    for (const GisFormat format : AllFormats)
        list += (list.empty() ? "" : ", ") + std::string(GisFormatExtension(format));
    return list;
}

std::vector<std::string> LayerNamesFor(const std::vector<std::string> &inputPaths)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string &path : inputPaths) {
        const std::string stem = Stem(path);
        std::string name = stem;
        // For "a/Scan.bdy", "b/scan.bdy" and "c/Scan.bdy": "Scan", then "scan" is taken so
        // "scan_2", then "Scan" and "Scan_2" are both taken so "Scan_3". Generated names are
        // checked as well, so a later input named "Scan_2" also moves on.
        for (int suffix = 2; taken.count(Folded(name)) != 0; ++suffix)
            name = stem + "_" + std::to_string(suffix);
        taken.insert(Folded(name));
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> ConvertBoundaryFiles(const ConvertRequest &request)
{
    // The output's format is checked before anything about the inputs, so a bad extension is
    // reported even when there are no inputs.
    const auto format = GisFormatOfPath(request.OutputPath);
    if (!format)
        throw DigitizerError("No format is known by the extension of " + request.OutputPath
                             + "; it must end in one of " + GisExtensionList());
    if (request.InputPaths.empty())
        throw DigitizerError("No boundary file to convert");
    const GisFormatRules &rules = RulesOf(*format);
    const std::string formatName = GisFormatName(*format);
    // A single input is allowed in every format; only more than one needs ManyLayers.
    if (request.InputPaths.size() > 1 && !rules.ManyLayers)
        throw DigitizerError("Only a GeoPackage takes several boundary files; write a .gpkg, or one "
                             + formatName + " for each boundary file");
    // The writer would say so too, but in the window's words; here the way out is --crs.
    if (!request.CrsDefinition && rules.Crs == CrsRecord::WorldLonLat)
        throw DigitizerError(formatName + " holds WGS 84 longitude and latitude, so it needs the"
                             " boundary files' coordinate system: give it with --crs (such as"
                             " --crs EPSG:27700)");

    std::optional<CoordinateSystem> crs;
    if (request.CrsDefinition)
        crs = CoordinateSystem::FromDefinition(*request.CrsDefinition);

    // Every input is checked whole before the writer starts, so a bad line anywhere writes nothing.
    std::vector<std::unique_ptr<BoundaryFileReader>> readers;
    // The first reader that has points. Readers without points have no units and are skipped, so
    // they never conflict.
    const BoundaryFileReader *unitsSetBy = nullptr;
    for (const std::string &path : request.InputPaths) {
        // Every input is opened, and so checked, before any units are compared. A file that cannot
        // be read stops the loop with its own error.
        auto &reader = readers.emplace_back(OpenInput(path));
        if (!reader->Units())
            continue;
        if (unitsSetBy == nullptr)
            unitsSetBy = reader.get();
        else if (reader->Units() != unitsSetBy->Units())
            throw DigitizerError(path + " holds points in " + UnitsName(*reader->Units()) + ", "
                                 + unitsSetBy->Path() + " in " + UnitsName(*unitsSetBy->Units())
                                 + "; the files of one conversion must share their units");
    }

    // Tested only when a CRS is given and at least one input has points.
    if (crs && unitsSetBy != nullptr && UnitsMismatch(*crs, unitsSetBy->DegreeUnits())) {
        const bool degrees = unitsSetBy->DegreeUnits();
        throw DigitizerError(unitsSetBy->Path() + " holds points in "
                             + UnitsName(*unitsSetBy->Units()) + ", which go with a "
                             + (degrees ? "geographic" : "projected") + " coordinate system; "
                             + crs->Identifier() + " is not one: give "
                             + (degrees ? "a geographic one with --crs (such as --crs EPSG:4326)"
                                        : "a projected one with --crs (such as --crs EPSG:27700)"));
    }

    // Never over the companion a Save keeps beside a boundary file.
    const std::string written = GisTargetPath(request.OutputPath, *format);
    // The test is on the path the writer will produce, GisTargetPath's result, and not on the
    // request's path.
    if (IsCompanionPath(written))
        throw DigitizerError(FileNameOf(written) + " is the companion of a boundary file, which Save keeps; "
                                                   "convert to another name");

    GisExportRequest exportRequest;
    exportRequest.Path = request.OutputPath;
    exportRequest.Format = *format;
    // With no --crs this stays empty, which the earlier check allows only for formats that do not
    // record WGS 84 longitude and latitude.
    exportRequest.Crs = crs;
    // Files without points have no units of their own: they take the CRS's.
    exportRequest.DegreeUnits = unitsSetBy != nullptr ? unitsSetBy->DegreeUnits()
                                                      : crs && crs->IsGeographic();
    // The names come from InputPaths in the same order the readers were opened, so names[i]
    // belongs to readers[i].
    const std::vector<std::string> names = LayerNamesFor(request.InputPaths);
    for (std::size_t i = 0; i < readers.size(); ++i)
        exportRequest.Layers.push_back(GisLayer {names[i], readers[i].get()});
    // The file list is WriteGisFile's; its errors pass to the caller unchanged.
    return WriteGisFile(exportRequest);
}
