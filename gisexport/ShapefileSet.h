#pragma once
// A Shapefile holds one geometry type, so an export to "name.shp" is a set of Shapefiles, one
// for each type present: name_polygons.shp, name_lines.shp, name_points.shp (each with its
// .shx, .dbf, .prj and .cpg). Each is made when its first feature comes.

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
                 OGRSpatialReference *reference, std::string units);
    ~ShapefileSet();

    void Write(int number, const MapSegment &segment, FeatureShape shape, double scale,
               const SegmentMeasures &measures);
    // Completes every file; an export without any segment still makes an empty file of lines.
    void Close();

    // The names of the files of each type there can be, main files first.
    static std::vector<std::string> FileNamesOf(const std::string &stem, const GisFormatRules &rules);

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
    std::array<TypeFile, 3> files_; // by FeatureShape
};
