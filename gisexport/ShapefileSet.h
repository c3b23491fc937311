#pragma once
// A Shapefile holds one geometry type, so an export to "name.shp" is a set of Shapefiles, one
// for each type present: name_polygons.shp, name_lines.shp, name_points.shp (each with its
// .shx, .dbf, .prj and .cpg). Each is made when its first feature comes. A text field of a
// Shapefile has a fixed width of at most 254 bytes: the name and code fields are made as wide
// as the longest name and code (NameWidthsOf), a longer one cut by the driver with a warning.

#include "gisexport/GdalWriting.h"
#include "gisexport/GisFormatRules.h"
#include "gisexport/SegmentFeatures.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class ExportStaging;

class ShapefileSet {
public:
    // The files are made in `staging`, named after `stem` ("name" for "name.shp").
    ShapefileSet(ExportStaging &staging, std::string stem, const GisFormatRules &rules,
                 OGRSpatialReference *reference, std::string units,
                 NameFields names = NameFields::Without, NameWidths widths = {});
    ~ShapefileSet();

    void Write(int number, const MapSegment &segment, FeatureShape shape, double scale,
               const SegmentMeasures &measures);
    // Completes every file; an export without any segment still makes an empty file of lines.
    void Close();

    // The names of the files of each type there can be, main files first.
    static std::vector<std::string> FileNamesOf(const std::string &stem, const GisFormatRules &rules);
    // The widths the name and code fields need for every segment of `source` (read through
    // once), each at least 1 and at most the 254 bytes a Shapefile's text can have.
    static NameWidths NameWidthsOf(SegmentSource &source);

private:
    struct TypeFile {
        DatasetHandle Dataset;
        std::unique_ptr<SegmentFeatures> Features;
    };

    TypeFile &FileOf(FeatureShape shape);

    ExportStaging &staging_;
    std::string stem_;
    const GisFormatRules &rules_;
    OGRSpatialReference *reference_;
    std::string units_;
    NameFields names_;
    NameWidths widths_;
    std::array<TypeFile, 3> files_; // by FeatureShape
};
