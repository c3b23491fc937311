/*
 * Opens an exported file read-only through GDAL as a vector dataset and copies what it finds into
 * plain structs, so tests compare values without holding GDAL objects. Read walks every layer,
 * clones its spatial reference under a traditional x-before-y axis order, and turns each feature
 * into a Feature through FeatureOf. FeatureOf keeps the flattened geometry type, the points of a
 * point, line or polygon outer ring, and each field as a QVariant. Query runs SQL in GDAL's SQLite
 * dialect and returns text rows, with null written as the string NULL. Entries and Contents give a
 * folder's listing and a file's bytes for before-and-after comparisons.
 */
#pragma once
// What a GIS finds in an exported file: GDAL/OGR opens it as any reader would, and the
// features come back as plain values to compare with what was written.

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace GisReadBack {

struct Feature {
    // FeatureOf flattens it, so a 2.5D line compares equal to wkbLineString; wkbNone marks a
    // feature with no geometry, such as a CSV row, and other kinds keep their flattened type with
    // no points taken.
    OGRwkbGeometryType Type = wkbUnknown;
    std::vector<std::pair<double, double>> Points; // a polygon's outer ring
    // One plus the interior rings when the polygon has an outer ring, else 0; stays 0 for every
    // other type.
    int Rings = 0;                                  // of a polygon
    std::map<std::string, QVariant> Fields;         // a null field is an invalid QVariant
};

struct Layer {
    std::string Name;
    std::vector<Feature> Features;
    // A clone freed through Release, so it outlives the dataset that Read closes on return.
    std::shared_ptr<OGRSpatialReference> Reference; // null when the layer has none
};

// Datasets go back through GDALClose rather than delete, so the unique_ptr below closes them the
// way GDAL expects.
struct DatasetCloser {
    void operator()(GDALDataset *dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

inline Dataset Open(const std::string &path)
{
    // Read-only and vector drivers only; null when GDAL cannot open the path, which every caller
    // checks before use.
    return Dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
}

inline void TakePoints(const OGRSimpleCurve &curve, Feature &feature)
{
    // Appends to whatever Points already holds, so each caller passes a fresh Feature.
    for (int i = 0; i < curve.getNumPoints(); ++i)
        feature.Points.emplace_back(curve.getX(i), curve.getY(i));
}

inline Feature FeatureOf(OGRFeature &source)
{
    Feature feature;
    if (const OGRGeometry *geometry = source.GetGeometryRef()) {
        feature.Type = wkbFlatten(geometry->getGeometryType());
        if (feature.Type == wkbPoint) {
            const OGRPoint *point = geometry->toPoint();
            feature.Points.emplace_back(point->getX(), point->getY());
        } else if (feature.Type == wkbLineString) {
            TakePoints(*geometry->toLineString(), feature);
        } else if (feature.Type == wkbPolygon) {
            const OGRPolygon *polygon = geometry->toPolygon();
            feature.Rings = polygon->getExteriorRing() != nullptr ? 1 + polygon->getNumInteriorRings() : 0;
            if (polygon->getExteriorRing() != nullptr)
                TakePoints(*polygon->getExteriorRing(), feature);
        }
    } else {
        feature.Type = wkbNone;
    }
    OGRFeatureDefn *definition = source.GetDefnRef();
    for (int i = 0; i < definition->GetFieldCount(); ++i) {
        const OGRFieldDefn *field = definition->GetFieldDefn(i);
        QVariant value;
        // Unset and null fields both stay an invalid QVariant, so the two read alike.
        if (source.IsFieldSetAndNotNull(i)) {
            switch (field->GetType()) {
            case OFTInteger:
                value = source.GetFieldAsInteger(i);
                break;
            case OFTInteger64:
                // Cast to qlonglong, the 64-bit integer type QVariant carries.
                value = static_cast<qlonglong>(source.GetFieldAsInteger64(i));
                break;
            case OFTReal:
                value = source.GetFieldAsDouble(i);
                break;
            default:
                // Every other type, strings and dates among them, comes back as UTF-8 text.
                value = QString::fromUtf8(source.GetFieldAsString(i));
                break;
            }
        }
        // Keyed by field name, so the map orders fields by name, not by column.
        feature.Fields[field->GetNameRef()] = value;
    }
    return feature;
}

// Every layer of the file at `path`; nothing when GDAL cannot open it.
inline std::vector<Layer> Read(const std::string &path)
{
    std::vector<Layer> layers;
    Dataset dataset = Open(path);
    if (!dataset)
        return layers;
    for (int i = 0; i < dataset->GetLayerCount(); ++i) {
        OGRLayer *source = dataset->GetLayer(i);
        Layer layer;
        layer.Name = source->GetName();
        if (const OGRSpatialReference *reference = source->GetSpatialRef()) {
            // The layer's own reference dies with the dataset at the end of Read, so a clone is
            // kept, freed with Release because OGRSpatialReference is reference-counted.
            layer.Reference.reset(reference->Clone(), [](OGRSpatialReference *r) { r->Release(); });
            // Traditional GIS order, x before y, as the tests set up their own references, so
            // transforms through this one keep longitude or easting first.
            layer.Reference->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        }
        source->ResetReading();
        while (OGRFeature *feature = source->GetNextFeature()) {
            layer.Features.push_back(FeatureOf(*feature));
            // GetNextFeature hands the feature over to the caller; each is destroyed once copied.
            OGRFeature::DestroyFeature(feature);
        }
        layers.push_back(std::move(layer));
    }
    return layers;
}

// The rows an SQL statement of the SQLite dialect gives, each as its fields' texts.
inline std::vector<std::vector<std::string>> Query(const std::string &path, const std::string &sql)
{
    std::vector<std::vector<std::string>> rows;
    Dataset dataset = Open(path);
    if (!dataset)
        return rows;
    // The SQLite dialect reaches GeoPackage's own tables and functions such as ST_SRID; a failed
    // statement gives null and so the same empty result as a file that cannot be opened.
    OGRLayer *result = dataset->ExecuteSQL(sql.c_str(), nullptr, "SQLITE");
    if (result == nullptr)
        return rows;
    while (OGRFeature *feature = result->GetNextFeature()) {
        std::vector<std::string> row;
        for (int i = 0; i < feature->GetFieldCount(); ++i)
            row.emplace_back(feature->IsFieldSetAndNotNull(i) ? feature->GetFieldAsString(i) : "NULL");
        rows.push_back(std::move(row));
        OGRFeature::DestroyFeature(feature);
    }
    // The result layer belongs to the dataset and must go back through ReleaseResultSet before the
    // dataset closes on return.
    dataset->ReleaseResultSet(result);
    return rows;
}

// The entries of a folder, hidden ones included, sorted.
inline QStringList Entries(const QString &folder)
{
    // Hidden and system entries count too, so a stray temporary or lock file left by a writer
    // shows up in before-and-after comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

inline QByteArray Contents(const QString &path)
{
    QFile file(path);
    // Empty when the file cannot be opened, which reads the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace GisReadBack
