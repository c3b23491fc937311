/*
 * Writes exported segments into up to three Shapefiles, one for each geometry type, created in the
 * staging area only when the first feature of that type arrives. FileOf makes the dataset, its
 * layer and a SegmentFeatures writer on the layer; Write only picks the right file and hands the
 * feature on. Close must come last: it makes an empty lines file if nothing was written, then
 * releases each writer before closing its dataset. FileNamesOf lists every name the set can
 * produce, and NameWidthsOf reads a source once beforehand to size the text fields.
 */
#include "gisexport/ShapefileSet.h"

#include "gisexport/ExportStaging.h"
#include "gisexport/SegmentLayer.h"

#include <algorithm>

namespace {

struct TypeNaming {
    FeatureShape Shape;
    const char *Suffix;
    OGRwkbGeometryType Type;
};

// In the order of FeatureShape.
constexpr TypeNaming Namings[] = {
    {FeatureShape::Area, "_polygons", wkbPolygon},
    {FeatureShape::Line, "_lines", wkbLineString},
    {FeatureShape::Point, "_points", wkbPoint},
};

constexpr const char *MainExtension = ".shp";

// The widest text a dBase field holds.
constexpr int LongestText = 254;

// Indexes Namings by the enum's value, so a FeatureShape reordered without Namings would give a
// file the wrong suffix and geometry type.
const TypeNaming &NamingOf(FeatureShape shape) { return Namings[static_cast<std::size_t>(shape)]; }

} // namespace

ShapefileSet::ShapefileSet(ExportStaging &staging, std::string stem, const GisFormatRules &rules,
                           OGRSpatialReference *reference, std::string units, NameFields names,
                           NameWidths widths)
    : staging_(staging), stem_(std::move(stem)), rules_(rules), reference_(reference), units_(std::move(units))
    , names_(names), widths_(widths)
{
}

ShapefileSet::~ShapefileSet() = default;

ShapefileSet::TypeFile &ShapefileSet::FileOf(FeatureShape shape)
{
    TypeFile &file = files_[static_cast<std::size_t>(shape)];
    // Only the first Write of a shape creates its file; later ones reuse the same dataset and
    // layer.
    if (!file.Dataset) {
        const TypeNaming &naming = NamingOf(shape);
        const std::string name = stem_ + naming.Suffix;
        file.Dataset = CreateDataset(rules_, staging_.PathOf(name + MainExtension));
        OGRLayer *layer = CreateLayer(*file.Dataset, name, reference_, naming.Type, rules_.LayerOptions);
        file.Features = std::make_unique<SegmentFeatures>(*layer, rules_, name, units_, names_, widths_);
    }
    return file;
}

void ShapefileSet::Write(int number, const MapSegment &segment, FeatureShape shape, double scale,
                         const SegmentMeasures &measures)
{
    FileOf(shape).Features->Write(number, segment, shape, scale, measures);
}

void ShapefileSet::Close()
{
    bool any = false;
    for (const TypeFile &file : files_)
        any = any || file.Dataset != nullptr;
    if (!any)
        FileOf(FeatureShape::Line);
    for (TypeFile &file : files_) {
        // The writer was built on the dataset's layer, so it goes before that dataset is closed.
        file.Features.reset();
        if (file.Dataset)
            CloseDataset(file.Dataset);
    }
}

std::vector<std::string> ShapefileSet::FileNamesOf(const std::string &stem, const GisFormatRules &rules)
{
    std::vector<std::string> names;
    for (const TypeNaming &naming : Namings) {
        const std::string name = stem + naming.Suffix;
        names.push_back(name + MainExtension);
        for (const std::string &extension : rules.CompanionExtensions)
            names.push_back(name + extension);
    }
    return names;
}

NameWidths ShapefileSet::NameWidthsOf(SegmentSource &source)
{
    // Starting at 1 keeps a width valid when every name is empty; a source without segments gives
    // {1, 1}, and a longest name of 300 bytes gives 254.
    std::size_t name = 1, code = 1;
    ForEachSegment(source, [&](int, const MapSegment &segment) {
        name = std::max(name, segment.Name.size());
        code = std::max(code, segment.Code.size());
    });
    return {static_cast<int>(std::min<std::size_t>(name, LongestText)),
            static_cast<int>(std::min<std::size_t>(code, LongestText))};
}
