// The GIS formats as a GIS reads them back through GDAL/OGR: geometry types, every co-ordinate
// against what was digitized (or PROJ's own transform of it, for WGS 84 formats), the CRS each
// records, GeoJSON's RFC 7946, the Shapefile's one file per type, the CSV table, refusals of
// what cannot be written honestly, and files that appear whole or not at all.

#include "crs/GdalLibrary.h"
#include "gisexport/DocumentSegments.h"
#include "gisexport/GisExport.h"
#include "gisexport/GisFormats.h"
#include "GisFixtures.h"
#include "GisReadBack.h"
#include "faults/ChildProcess.h"
#include "support/SmallDisk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <ogr_spatialref.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>

using namespace GisFixtures;
using namespace GisReadBack;

// Lets GisFormat be a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(GisFormat)

namespace {

using Points = std::vector<std::pair<double, double>>;

// Only GeoJSON and KML are expected to hold WGS 84 longitude and latitude; every other format
// keeps the CRS's own units.
bool WorldLonLat(GisFormat format) { return format == GisFormat::GeoJson || format == GisFormat::Kml; }

// The co-ordinates a format should hold for `segment`: in the CRS's units, or, for the WGS 84
// formats, PROJ's transform of those to longitude and latitude.
Points ExpectedPoints(const MapSegment &segment, const std::optional<CoordinateSystem> &crs, bool worldLonLat)
{
    // FromMapUnits turns the fixtures' map units into the CRS's; with no CRS the values are
    // expected exactly as digitized. For the kilometre fixtures in British National Grid the CSV
    // test expects 530.1 to become 530100.
    const double scale = crs ? crs->FromMapUnits() : 1;
    Points points;
    for (const MapPoint &point : segment.Points)
        points.emplace_back(point.X * scale, point.Y * scale);
    if (!worldLonLat)
        return points;
    // The target for GeoJSON and KML, longitude first so x stays x after the transform.
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&crs->Reference(), &wgs84));
    // A point PROJ cannot transform, or a transform that could not be made, becomes NaN; every
    // comparison with NaN is false, so Near fails and the test reports it instead of passing.
    for (auto &[x, y] : points)
        if (!transform || !transform->Transform(1, &x, &y))
            x = y = std::nan("");
    return points;
}

// Within `tolerance`, relative to the value (for CRS units) or absolute (degrees of WGS 84).
bool Near(double actual, double expected, double tolerance, bool relative)
{
    // For CRS units the allowance scales with the value but never drops below the tolerance
    // itself: with 1e-9, an expected 530100 allows about 0.00053, an expected 0.5 allows 1e-9.
    const double allowed = relative ? tolerance * std::max(1.0, std::fabs(expected)) : tolerance;
    return std::fabs(actual - expected) <= allowed;
}

bool SamePoints(const Points &actual, const Points &expected, double tolerance, bool relative)
{
    if (actual.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!Near(actual[i].first, expected[i].first, tolerance, relative)
            || !Near(actual[i].second, expected[i].second, tolerance, relative))
            return false;
    return true;
}

// A ring may come back the other way round: Shapefiles keep outer rings clockwise, RFC 7946
// counter-clockwise.
bool SameRing(const Points &actual, Points expected, double tolerance, bool relative)
{
    // Tried as given first, then reversed; this is used for every feature, lines and points as
    // well as rings.
    if (SamePoints(actual, expected, tolerance, relative))
        return true;
    // expected was taken by value, so reversing it leaves the caller's points alone.
    std::reverse(expected.begin(), expected.end());
    return SamePoints(actual, expected, tolerance, relative);
}

QString Describe(const Points &points)
{
    QStringList texts;
    for (const auto &[x, y] : points)
        texts << QString::number(x, 'g', 17) + " " + QString::number(y, 'g', 17);
    return texts.join(", ");
}

// Twice the signed area: positive for a counter-clockwise ring.
double TwiceSignedArea(const Points &ring)
{
    double sum = 0;
    // Each term is the cross product of two edges taken from the first point. For
    // (0,0),(1,0),(1,1),(0,1),(0,0) the terms are 0, 1, 1, 0: a sum of 2, twice the unit area,
    // positive as that ring runs counter-clockwise. The last point is expected to repeat the
    // first.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        sum += (ring[i].first - ring[0].first) * (ring[i + 1].second - ring[0].second)
             - (ring[i + 1].first - ring[0].first) * (ring[i].second - ring[0].second);
    return sum;
}

// Every feature of every file made, each with the number of the segment it came from.
std::vector<std::pair<int, Feature>> NumberedFeatures(const std::vector<std::string> &paths, bool numberedByOrder)
{
    std::vector<std::pair<int, Feature>> features;
    for (const std::string &path : paths) {
        for (const Layer &layer : Read(path)) {
            for (const Feature &feature : layer.Features) {
                const auto number = feature.Fields.find("segment");
                // By order, the number is the count so far plus one, continuing across every file
                // given; otherwise it is the feature's own segment field. A feature without that
                // field falls back to order.
                const int segment = numberedByOrder || number == feature.Fields.end()
                                        ? static_cast<int>(features.size()) + 1
                                        : number->second.toInt();
                features.emplace_back(segment, feature);
            }
        }
    }
    return features;
}

std::vector<std::string> WithExtension(const std::vector<std::string> &paths, const char *extension)
{
    std::vector<std::string> found;
    for (const std::string &path : paths)
        if (path.size() > std::strlen(extension)
            && path.compare(path.size() - std::strlen(extension), std::strlen(extension), extension) == 0)
            found.push_back(path);
    return found;
}

std::unique_ptr<OGRSpatialReference> ReferenceFromFile(const std::string &path)
{
    // A missing or empty file, or text GDAL cannot parse as WKT, gives null, which the tests treat
    // as a failure.
    const QByteArray text = Contents(QString::fromStdString(path));
    if (text.isEmpty())
        return nullptr;
    auto reference = std::make_unique<OGRSpatialReference>();
    if (reference->importFromWkt(text.constData()) != OGRERR_NONE)
        return nullptr;
    return reference;
}

// The document's segments in kilometres about London, named as the segment list names them: a
// closed square, an open line, a single point; a name of 100 bytes (50 two-byte letters, more
// than the 80 a Shapefile's text field is given unless told), a code with a comma and quotes.
std::vector<Segment> NamedDocumentSegments()
{
    // The same number for both pixel co-ordinates, then the map position in kilometres.
    const auto vertex = [](int pixel, double x, double y) { return Vertex {pixel, pixel, x, y}; };
    std::vector<Segment> segments(3);
    // Four vertices and no closing copy: the segment source adds that copy for a closed segment.
    segments[0].Vertices = {vertex(1, 530, 180), vertex(2, 530.5, 180), vertex(3, 530.5, 180.5), vertex(4, 530, 180.5)};
    segments[0].Closed = true;
    segments[0].Name = "Mühlteich";
    segments[0].Code = "W-3";
    // No name, so its name field must come back empty, not missing.
    segments[1].Vertices = {vertex(5, 531.25, 181.5), vertex(6, 531.75, 181.25)};
    segments[1].Code = "R, \"alt\"";
    segments[2].Vertices = {vertex(7, 532.125, 182.25)};
    for (int i = 0; i < 50; ++i)
        segments[2].Name += "ä";
    return segments;
}

QStringList FileNames(const std::vector<std::string> &paths)
{
    QStringList names;
    for (const std::string &path : paths)
        names << QFileInfo(QString::fromStdString(path)).fileName();
    // Sorted, so comparisons ignore the order the writer returns its files in.
    names.sort();
    return names;
}

} // namespace

class TestGisExport : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any test slot.
    void initTestCase() { EnsureGdal(); }

    void formatsOfPaths_data();
    void formatsOfPaths();

    void coordinatesReadBack_data();
    void coordinatesReadBack();
    void eachFormatRecordsTheCrs_data();
    void eachFormatRecordsTheCrs();
    void withoutCrsNothingClaimsOne_data();
    void withoutCrsNothingClaimsOne();
    void lonLatFormatsNeedACrs_data();
    void lonLatFormatsNeedACrs();
    void unitsMustSuitTheCrs_data();
    void unitsMustSuitTheCrs();

    void geoJsonIsRfc7946();
    void shapefileHasAFileForEachType();
    void shapefileOfNothingIsAnEmptyFileOfLines();
    void filesOfAnEarlierExportGo();
    void geoPackageHoldsEveryLayer();
    void otherFormatsHoldOneLayer();
    void emptySegmentsKeepTheNumbering();
    void namesAndCodesInEveryFormat_data();
    void namesAndCodesInEveryFormat();
    void shapefileTextsAsWideAsTheLongest_data();
    void shapefileTextsAsWideAsTheLongest();
    void documentSegmentsAsTheWritersTakeThem();
    void csvHasARowForEachPoint();
    void decimalPointInEveryLocale();

    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void sourceErrorsPassUnchanged_data();
    void sourceErrorsPassUnchanged();
    void fullDiskLeavesTheEarlierExport_data();
    void fullDiskLeavesTheEarlierExport();
};

void TestGisExport::formatsOfPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format"); // -1: none
    QTest::newRow("gpkg") << "maps/roads.gpkg" << int(GisFormat::GeoPackage);
    QTest::newRow("shp upper case") << "ROADS.SHP" << int(GisFormat::Shapefile);
    QTest::newRow("kml") << "a.b/roads.kml" << int(GisFormat::Kml);
    QTest::newRow("geojson") << "roads.geojson" << int(GisFormat::GeoJson);
    QTest::newRow("json") << "roads.Json" << int(GisFormat::GeoJson);
    QTest::newRow("dxf") << "roads.dxf" << int(GisFormat::Dxf);
    QTest::newRow("csv") << "roads.csv" << int(GisFormat::Csv);
    QTest::newRow("unknown") << "roads.txt" << -1;
    // A dot in a folder's name is no extension, but a name that is only the extension still
    // counts.
    QTest::newRow("no extension, dotted folder") << "maps.gpkg/roads" << -1;
    QTest::newRow("extension alone in the name") << "maps/.gpkg" << int(GisFormat::GeoPackage);
}

void TestGisExport::formatsOfPaths()
{
    QFETCH(QString, path);
    QFETCH(int, format);
    const std::optional<GisFormat> found = GisFormatOfPath(path.toStdString());
    // Compared as int, so the no-format case, -1, fits the same column.
    QCOMPARE(found ? int(*found) : -1, format);
    if (found) {
        // The extension the dialog offers leads back to the same format.
        QCOMPARE(GisFormatOfPath(std::string("x") + GisFormatExtension(*found)), found);
        QVERIFY(std::strlen(GisFormatName(*found)) > 0);
    }
}

void TestGisExport::coordinatesReadBack_data()
{
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<QString>("crs");
    QTest::addColumn<bool>("degrees");
    // Tolerances: CRS units are stored as doubles (GeoPackage, Shapefile) or with 15
    // significant digits (DXF): 1e-9 relative. WGS 84 formats: 1e-7 degree (GeoJSON has 7
    // decimals) against PROJ's transform of the input.
    const struct {
        const char *name;
        GisFormat format;
        const char *crs;
        bool degrees;
    } rows[] = {
        {"GeoPackage, British National Grid", GisFormat::GeoPackage, "EPSG:27700", false},
        {"Shapefile, British National Grid", GisFormat::Shapefile, "EPSG:27700", false},
        {"KML, British National Grid", GisFormat::Kml, "EPSG:27700", false},
        {"GeoJSON, British National Grid", GisFormat::GeoJson, "EPSG:27700", false},
        {"DXF, British National Grid", GisFormat::Dxf, "EPSG:27700", false},
        {"CSV's rows are checked on their own", GisFormat::Csv, "", false},
        {"GeoPackage, ED50 degrees", GisFormat::GeoPackage, "EPSG:4230", true},
        {"GeoJSON, ED50 degrees shifted to WGS 84", GisFormat::GeoJson, "EPSG:4230", true},
        {"KML, WGS 84 degrees", GisFormat::Kml, "EPSG:4326", true},
        {"Shapefile, US survey feet", GisFormat::Shapefile, "EPSG:2227", false},
        {"GeoPackage, no CRS", GisFormat::GeoPackage, "", false},
        {"Shapefile, no CRS, degrees", GisFormat::Shapefile, "", true},
        {"DXF, no CRS", GisFormat::Dxf, "", false},
    };
    // CSV holds no geometry to compare here; its rows are checked in csvHasARowForEachPoint.
    for (const auto &row : rows)
        if (row.format != GisFormat::Csv)
            QTest::newRow(row.name) << row.format << row.crs << row.degrees;
}

void TestGisExport::coordinatesReadBack()
{
    QFETCH(GisFormat, format);
    QFETCH(QString, crs);
    QFETCH(bool, degrees);
    QTemporaryDir folder;
    const std::optional<CoordinateSystem> system = CrsOf(crs);
    MemorySegments source(degrees ? DegreeSegments() : GridSegments());
    const QString path = folder.filePath(QString("out") + GisFormatExtension(format));
    const std::vector<std::string> paths = Write(format, path, system, degrees, source);

    const bool lonLat = WorldLonLat(format);
    // 1e-9 is relative for CRS units; 1e-7 is absolute degrees for the WGS 84 formats.
    const double tolerance = lonLat ? 1e-7 : 1e-9;
    // A Shapefile comes as one set per geometry type, so only its .shp files are read; every other
    // format's first path is the main file.
    const std::vector<std::string> mains = format == GisFormat::Shapefile ? WithExtension(paths, ".shp")
                                                                          : std::vector<std::string> {paths.front()};
    // DXF features are numbered in read order rather than by a segment field.
    const auto features = NumberedFeatures(mains, format == GisFormat::Dxf);
    const std::vector<MapSegment> &segments = source.Segments();
    QCOMPARE(features.size(), segments.size());
    for (const auto &[number, feature] : features) {
        QVERIFY(number >= 1 && number <= int(segments.size()));
        const MapSegment &segment = segments[std::size_t(number - 1)];
        // Closed with at least four points, the closing copy included: the fourth fixture, closed
        // after three points, stays a line.
        const bool area = segment.Closed && segment.Points.size() >= 4;
        const OGRwkbGeometryType expectedType = segment.Points.size() == 1 ? wkbPoint
                                                // DXF has no areas: a closed polyline
                                                : area && format != GisFormat::Dxf ? wkbPolygon
                                                                                   : wkbLineString;
        QCOMPARE(feature.Type, expectedType);
        if (expectedType == wkbPolygon)
            QCOMPARE(feature.Rings, 1);
        const Points expected = ExpectedPoints(segment, system, lonLat);
        // SameRing allows a ring stored the other way round; CRS units get the relative tolerance,
        // degrees the absolute one.
        QVERIFY2(SameRing(feature.Points, expected, tolerance, !lonLat),
                 qPrintable(QString("segment %1: %2, expected %3").arg(number).arg(Describe(feature.Points),
                                                                                    Describe(expected))));
    }
}

void TestGisExport::eachFormatRecordsTheCrs_data()
{
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<QString>("crs");
    QTest::addColumn<bool>("degrees");
    QTest::newRow("GeoPackage") << GisFormat::GeoPackage << "EPSG:27700" << false;
    QTest::newRow("GeoPackage, geographic") << GisFormat::GeoPackage << "EPSG:4230" << true;
    QTest::newRow("Shapefile") << GisFormat::Shapefile << "EPSG:27700" << false;
    QTest::newRow("Shapefile, feet") << GisFormat::Shapefile << "EPSG:2227" << false;
    QTest::newRow("KML") << GisFormat::Kml << "EPSG:27700" << false;
    QTest::newRow("GeoJSON") << GisFormat::GeoJson << "EPSG:4230" << true;
    QTest::newRow("DXF") << GisFormat::Dxf << "EPSG:27700" << false;
    QTest::newRow("CSV") << GisFormat::Csv << "EPSG:27700" << false;
}

void TestGisExport::eachFormatRecordsTheCrs()
{
    QFETCH(GisFormat, format);
    QFETCH(QString, crs);
    QFETCH(bool, degrees);
    QTemporaryDir folder;
    // Every row here names a CRS, so the optional is never empty.
    const CoordinateSystem system = *CrsOf(crs);
    MemorySegments source(degrees ? DegreeSegments() : GridSegments());
    const QString path = folder.filePath(QString("out") + GisFormatExtension(format));
    const std::vector<std::string> paths = Write(format, path, system, degrees, source);

    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    switch (format) {
    case GisFormat::GeoPackage: {
        const auto layers = Read(paths.front());
        QCOMPARE(layers.size(), std::size_t(1));
        QVERIFY(layers.front().Reference && layers.front().Reference->IsSame(&system.Reference()));
        // The authority's code in the srs table, for readers that go by the code.
        const auto rows = Query(paths.front(),
                                "SELECT s.organization, s.organization_coordsys_id FROM gpkg_spatial_ref_sys s"
                                " JOIN gpkg_geometry_columns g ON g.srs_id = s.srs_id");
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(rows[0][0] + ":" + rows[0][1]), crs);
        break;
    }
    case GisFormat::Shapefile: {
        const auto projections = WithExtension(paths, ".prj");
        // One .prj for each .shp: every geometry type's set carries its own.
        QCOMPARE(projections.size(), WithExtension(paths, ".shp").size());
        for (const std::string &projection : projections) {
            // Byte for byte the ESRI WKT the CoordinateSystem gives, and, parsed again, the same
            // reference.
            QCOMPARE(QString::fromUtf8(Contents(QString::fromStdString(projection))),
                     QString::fromStdString(system.EsriWkt()));
            const auto reference = ReferenceFromFile(projection);
            QVERIFY(reference && reference->IsSame(&system.Reference()));
        }
        for (const std::string &shapes : WithExtension(paths, ".shp")) {
            const auto layers = Read(shapes);
            // GDAL must also find the CRS when it opens each set as a reader would.
            QVERIFY(layers.front().Reference && layers.front().Reference->IsSame(&system.Reference()));
        }
        break;
    }
    case GisFormat::Kml:
    case GisFormat::GeoJson: {
        QCOMPARE(paths.size(), std::size_t(1));
        const auto layers = Read(paths.front());
        // Whatever CRS was given, these two record WGS 84.
        QVERIFY(layers.front().Reference && layers.front().Reference->IsSame(&wgs84));
        if (format == GisFormat::Kml) // the folder of the layer's name
            QCOMPARE(QString::fromStdString(layers.front().Name), QString("segments"));
        break;
    }
    case GisFormat::Dxf:
    case GisFormat::Csv: {
        // Neither can hold a CRS: a .prj in ESRI's WKT beside.
        const auto projections = WithExtension(paths, ".prj");
        // Exactly one sidecar, named after the output with .prj in place of its extension.
        QCOMPARE(projections.size(), std::size_t(1));
        QCOMPARE(QFileInfo(QString::fromStdString(projections.front())).fileName(), QString("out.prj"));
        QCOMPARE(QString::fromUtf8(Contents(QString::fromStdString(projections.front()))),
                 QString::fromStdString(system.EsriWkt()));
        const auto reference = ReferenceFromFile(projections.front());
        QVERIFY(reference && reference->IsSame(&system.Reference()));
        break;
    }
    }
}

void TestGisExport::withoutCrsNothingClaimsOne_data()
{
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<bool>("degrees");
    QTest::newRow("GeoPackage, km") << GisFormat::GeoPackage << false;
    QTest::newRow("GeoPackage, degrees") << GisFormat::GeoPackage << true;
    QTest::newRow("Shapefile") << GisFormat::Shapefile << false;
    QTest::newRow("DXF") << GisFormat::Dxf << false;
    QTest::newRow("CSV") << GisFormat::Csv << true;
}

void TestGisExport::withoutCrsNothingClaimsOne()
{
    QFETCH(GisFormat, format);
    QFETCH(bool, degrees);
    QTemporaryDir folder;
    MemorySegments source(degrees ? DegreeSegments() : GridSegments());
    const QString path = folder.filePath(QString("out") + GisFormatExtension(format));
    const std::vector<std::string> paths = Write(format, path, std::nullopt, degrees, source);

    // Neither among the paths returned nor anywhere in the folder, so no .prj from any source is
    // left to claim a CRS.
    QVERIFY2(WithExtension(paths, ".prj").empty(), qPrintable(FileNames(paths).join(" ")));
    QVERIFY(!Entries(folder.path()).join(" ").contains(".prj"));
    if (format == GisFormat::GeoPackage) {
        // GeoPackage's own "Undefined Cartesian SRS", srs_id -1, everywhere the srs_id is kept;
        // never the undefined geographic 0, and never WGS 84.
        const auto columns = Query(paths.front(), "SELECT srs_id FROM gpkg_geometry_columns");
        QCOMPARE(columns, (std::vector<std::vector<std::string>> {{"-1"}}));
        const auto contents = Query(paths.front(), "SELECT srs_id FROM gpkg_contents");
        QCOMPARE(contents, (std::vector<std::vector<std::string>> {{"-1"}}));
        const auto name = Query(paths.front(), "SELECT srs_name FROM gpkg_spatial_ref_sys WHERE srs_id = -1");
        QCOMPARE(name, (std::vector<std::vector<std::string>> {{"Undefined Cartesian SRS"}}));
        // ST_SRID reads the id stored inside each geometry blob; DISTINCT over all rows must leave
        // only -1.
        const auto blobs = Query(paths.front(), "SELECT DISTINCT ST_SRID(geom) FROM segments");
        QCOMPARE(blobs, (std::vector<std::vector<std::string>> {{"-1"}}));
        const auto layers = Read(paths.front());
        // GDAL may give the undefined SRS a reference or none, but never a geographic one.
        QVERIFY(!layers.front().Reference || !layers.front().Reference->IsGeographic());
    } else if (format == GisFormat::Shapefile) {
        // Each type's set must open with no spatial reference at all.
        for (const std::string &shapes : WithExtension(paths, ".shp"))
            QVERIFY(!Read(shapes).front().Reference);
    }
}

void TestGisExport::lonLatFormatsNeedACrs_data()
{
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<QString>("message");
    QTest::newRow("GeoJSON") << GisFormat::GeoJson
                             << "GeoJSON holds WGS 84 longitude and latitude, and this calibration has no"
                                " coordinate system. Choose one with Calibrate > Coordinate System... and"
                                " export again.";
    QTest::newRow("KML") << GisFormat::Kml
                         << "KML holds WGS 84 longitude and latitude, and this calibration has no"
                            " coordinate system. Choose one with Calibrate > Coordinate System... and"
                            " export again.";
}

void TestGisExport::lonLatFormatsNeedACrs()
{
    QFETCH(GisFormat, format);
    QFETCH(QString, message);
    QTemporaryDir folder;
    // Both units must be refused the same way, and the shared folder is checked empty after each
    // try.
    for (const bool degrees : {false, true}) {
        MemorySegments source(degrees ? DegreeSegments() : GridSegments());
        const QString path = folder.filePath(QString("out") + GisFormatExtension(format));
        const auto error = ErrorOf([&] { Write(format, path, std::nullopt, degrees, source); });
        // value_or turns no error into the text written, so a missing refusal fails as a readable
        // mismatch.
        QCOMPARE(QString::fromStdString(error.value_or("written")), message);
        QCOMPARE(Entries(folder.path()), QStringList());
    }
}

void TestGisExport::unitsMustSuitTheCrs_data()
{
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<QString>("crs");
    QTest::addColumn<bool>("degrees");
    QTest::newRow("km with a geographic CRS") << GisFormat::GeoPackage << "EPSG:4326" << false;
    QTest::newRow("degrees with a projected CRS") << GisFormat::Shapefile << "EPSG:27700" << true;
    QTest::newRow("degrees with a projected CRS, GeoJSON") << GisFormat::GeoJson << "EPSG:27700" << true;
}

void TestGisExport::unitsMustSuitTheCrs()
{
    QFETCH(GisFormat, format);
    QFETCH(QString, crs);
    QFETCH(bool, degrees);
    QTemporaryDir folder;
    const CoordinateSystem system = *CrsOf(crs);
    MemorySegments source(degrees ? DegreeSegments() : GridSegments());
    const QString path = folder.filePath(QString("out") + GisFormatExtension(format));
    const auto error = ErrorOf([&] { Write(format, path, system, degrees, source); });
    // UnitsMismatch must find a mismatch for each row, and the export must raise exactly its
    // message.
    QVERIFY(UnitsMismatch(system, degrees));
    QCOMPARE(QString::fromStdString(error.value_or("written")), QString::fromStdString(*UnitsMismatch(system, degrees)));
    // Refused before any file is made.
    QCOMPARE(Entries(folder.path()), QStringList());
}

void TestGisExport::geoJsonIsRfc7946()
{
    QTemporaryDir folder;
    MemorySegments source(GridSegments());
    const QString path = folder.filePath("out.geojson");
    // Grid input, so the checks below see PROJ's longitude and latitude rather than grid values.
    Write(GisFormat::GeoJson, path, CrsOf("EPSG:27700"), false, source);
    const QByteArray text = Contents(path);
    QJsonParseError parsing {};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parsing);
    QCOMPARE(parsing.error, QJsonParseError::NoError);
    const QJsonObject top = document.object();
    QCOMPARE(top.value("type").toString(), QString("FeatureCollection"));
    // Only the top-level members RFC 7946 allows.
    for (const QString &key : top.keys())
        QVERIFY2(key == "type" || key == "features" || key == "bbox", qPrintable("top-level member " + key));
    // Searched in the whole text, not only at the top level.
    QVERIFY(!text.contains("\"crs\""));

    const QJsonArray features = top.value("features").toArray();
    // One feature for each segment, the point and lines included.
    QCOMPARE(features.size(), qsizetype(source.Segments().size()));
    int polygons = 0;
    for (const QJsonValue &value : features) {
        const QJsonObject geometry = value.toObject().value("geometry").toObject();
        if (geometry.value("type").toString() != "Polygon")
            continue;
        ++polygons;
        const QJsonArray rings = geometry.value("coordinates").toArray();
        QCOMPARE(rings.size(), qsizetype(1));
        Points ring;
        for (const QJsonValue &position : rings.at(0).toArray())
            ring.emplace_back(position.toArray().at(0).toDouble(), position.toArray().at(1).toDouble());
        // A positive twice-area means counter-clockwise, as RFC 7946 asks of outer rings; both
        // squares must come out that way whichever way they went in. The range check after it
        // tells longitude and latitude about London from grid values.
        QVERIFY2(TwiceSignedArea(ring) > 0, "an outer ring clockwise");
        // Longitude and latitude, not grid metres.
        for (const auto &[longitude, latitude] : ring)
            QVERIFY(std::fabs(longitude) < 1 && latitude > 51 && latitude < 52);
    }
    // The input had one square clockwise and one counter-clockwise.
    QCOMPARE(polygons, 2);

    // Every co-ordinate with 7 decimals at most.
    const QRegularExpression coordinates(R"("coordinates": (\[[-0-9., \[\]eE]*\]))");
    // Eight or more digits after a decimal point inside any coordinates array fails. The outer
    // pattern expects the writer's spacing after the colon; the section count below catches a text
    // it fails to match.
    const QRegularExpression longDecimals(R"(\.\d{8,})");
    int sections = 0;
    for (auto match = coordinates.globalMatch(QString::fromUtf8(text)); match.hasNext();) {
        const QString numbers = match.next().captured(1);
        QVERIFY2(!longDecimals.match(numbers).hasMatch(), qPrintable(numbers));
        ++sections;
    }
    // One coordinates array per feature, so every geometry was scanned.
    QCOMPARE(sections, int(source.Segments().size()));
}

void TestGisExport::shapefileHasAFileForEachType()
{
    QTemporaryDir folder;
    MemorySegments source(GridSegments());
    const std::vector<std::string> paths =
        Write(GisFormat::Shapefile, folder.filePath("roads.shp"), CrsOf("EPSG:27700"), false, source);
    // Five files for each of the three types, a .prj in each since a CRS was given.
    QStringList expected;
    for (const char *type : {"polygons", "lines", "points"})
        for (const char *extension : {"shp", "shx", "dbf", "prj", "cpg"})
            expected << QString("roads_%1.%2").arg(type, extension);
    expected.sort();
    QCOMPARE(FileNames(paths), expected);
    // The folder holds nothing more, and every path lies in the folder of the requested one.
    QCOMPARE(Entries(folder.path()), expected);
    for (const std::string &path : paths)
        QCOMPARE(QFileInfo(QString::fromStdString(path)).absolutePath(), folder.path());

    // Which segments each set must hold, in order: the two closed squares are areas, the open line
    // and the three-point closed segment are lines, the single point is a point.
    const struct {
        const char *file;
        OGRwkbGeometryType type;
        std::vector<int> segments;
    } files[] = {
        {"roads_polygons.shp", wkbPolygon, {1, 5}},
        {"roads_lines.shp", wkbLineString, {2, 4}},
        {"roads_points.shp", wkbPoint, {3}},
    };
    for (const auto &file : files) {
        const std::string path = folder.filePath(file.file).toStdString();
        Dataset dataset = Open(path);
        QVERIFY(dataset);
        // The type recorded in the set's header, not only in each feature.
        QCOMPARE(wkbFlatten(dataset->GetLayer(0)->GetGeomType()), file.type);
        std::vector<int> numbers;
        const auto layers = Read(path);
        for (const Feature &feature : layers.front().Features) {
            QCOMPARE(feature.Type, file.type);
            numbers.push_back(feature.Fields.at("segment").toInt());
        }
        QCOMPARE(numbers, file.segments);
    }
    // The .cpg names the encoding of the .dbf's texts.
    QCOMPARE(Contents(folder.filePath("roads_lines.cpg")), QByteArray("UTF-8"));
}

void TestGisExport::shapefileOfNothingIsAnEmptyFileOfLines()
{
    QTemporaryDir folder;
    // A source with no segments at all.
    MemorySegments source;
    const std::vector<std::string> paths =
        Write(GisFormat::Shapefile, folder.filePath("empty.shp"), std::nullopt, false, source);
    // Still a set GDAL can open, of lines, with no .prj as no CRS was given.
    QCOMPARE(FileNames(paths), QStringList({"empty_lines.cpg", "empty_lines.dbf", "empty_lines.shp", "empty_lines.shx"}));
    Dataset dataset = Open(folder.filePath("empty_lines.shp").toStdString());
    QVERIFY(dataset);
    QCOMPARE(wkbFlatten(dataset->GetLayer(0)->GetGeomType()), wkbLineString);
    QCOMPARE(dataset->GetLayer(0)->GetFeatureCount(), GIntBig(0));
}

void TestGisExport::filesOfAnEarlierExportGo()
{
    QTemporaryDir folder;
    // A Shapefile set with every type and a .prj, then one of lines alone without a CRS.
    MemorySegments everything(GridSegments());
    Write(GisFormat::Shapefile, folder.filePath("roads.shp"), CrsOf("EPSG:27700"), false, everything);
    MemorySegments lines(std::vector<MapSegment> {GridSegments()[1]});
    // Same path, a single line and no CRS: the first export's polygon and point sets and every
    // .prj must go.
    const std::vector<std::string> paths = Write(GisFormat::Shapefile, folder.filePath("roads.shp"), std::nullopt, false, lines);
    const QStringList linesAlone = {"roads_lines.cpg", "roads_lines.dbf", "roads_lines.shp", "roads_lines.shx"};
    QCOMPARE(FileNames(paths), linesAlone);
    QCOMPARE(Entries(folder.path()), linesAlone);
    QCOMPARE(Read(paths.front()).front().Features.size(), std::size_t(1));

    // A DXF with a CRS, then without: the .prj beside would claim what the file is not.
    QTemporaryDir other;
    MemorySegments first(GridSegments());
    Write(GisFormat::Dxf, other.filePath("plan.dxf"), CrsOf("EPSG:27700"), false, first);
    QCOMPARE(Entries(other.path()), QStringList({"plan.dxf", "plan.prj"}));
    // A file sharing the base name with another extension, which the second export must leave
    // alone.
    QFile unrelated(other.filePath("plan.txt"));
    QVERIFY(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();
    MemorySegments second(GridSegments());
    Write(GisFormat::Dxf, other.filePath("plan.dxf"), std::nullopt, false, second);
    // plan.prj went with the CRS; plan.txt stays.
    QCOMPARE(Entries(other.path()), QStringList({"plan.dxf", "plan.txt"}));
}

void TestGisExport::geoPackageHoldsEveryLayer()
{
    QTemporaryDir folder;
    MemorySegments grid(GridSegments());
    // A point then a square, so this layer's numbers and types show that numbering restarts per
    // layer.
    MemorySegments two(std::vector<MapSegment> {GridSegments()[2], GridSegments()[0]});
    GisExportRequest request;
    request.Path = folder.filePath("sheet.gpkg").toStdString();
    request.Format = GisFormat::GeoPackage;
    request.Crs = CrsOf("EPSG:27700");
    request.Layers = {GisLayer {"roads", &grid}, GisLayer {"boundary posts", &two}};
    const std::vector<std::string> paths = WriteGisFile(request);
    QCOMPARE(FileNames(paths), QStringList({"sheet.gpkg"}));

    const auto layers = Read(paths.front());
    QCOMPARE(layers.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(layers[0].Name), QString("roads"));
    QCOMPARE(QString::fromStdString(layers[1].Name), QString("boundary posts"));
    QCOMPARE(layers[0].Features.size(), grid.Segments().size());
    // Numbered within each layer.
    QCOMPARE(layers[1].Features.size(), std::size_t(2));
    // Numbering restarts at 1 in the second layer.
    QCOMPARE(layers[1].Features[0].Fields.at("segment").toInt(), 1);
    QCOMPARE(layers[1].Features[0].Type, wkbPoint);
    QCOMPARE(layers[1].Features[1].Fields.at("segment").toInt(), 2);
    QCOMPARE(layers[1].Features[1].Type, wkbPolygon);
    // Mixed geometry types in each.
    Dataset dataset = Open(paths.front());
    // The first layer mixes polygons, lines and points, so its declared type is wkbUnknown.
    QCOMPARE(wkbFlatten(dataset->GetLayer(0)->GetGeomType()), wkbUnknown);
}

void TestGisExport::otherFormatsHoldOneLayer()
{
    QTemporaryDir folder;
    // One folder for all formats: a file left by one refusal also fails the checks of every later
    // format.
    for (const GisFormat format : {GisFormat::Shapefile, GisFormat::Kml, GisFormat::GeoJson, GisFormat::Dxf, GisFormat::Csv}) {
        MemorySegments a(GridSegments());
        MemorySegments b(GridSegments());
        GisExportRequest request;
        request.Path = folder.filePath(QString("out") + GisFormatExtension(format)).toStdString();
        request.Format = format;
        request.Crs = CrsOf("EPSG:27700");
        request.Layers = {GisLayer {"a", &a}, GisLayer {"b", &b}};
        const auto error = ErrorOf([&] { WriteGisFile(request); });
        QCOMPARE(QString::fromStdString(error.value_or("written")),
                 QString(GisFormatName(format)) + " holds one layer; only a GeoPackage holds several");
        QCOMPARE(Entries(folder.path()), QStringList());
    }
}

// A segment without points has nowhere to be; the others keep the numbers the journal gives them.
void TestGisExport::emptySegmentsKeepTheNumbering()
{
    QTemporaryDir folder;
    const std::vector<MapSegment> grid = GridSegments();
    // An empty segment between two whole ones.
    MemorySegments source(std::vector<MapSegment> {grid[0], MapSegment {}, grid[2]});
    const auto paths = Write(GisFormat::GeoPackage, folder.filePath("gaps.gpkg"), CrsOf("EPSG:27700"), false, source);
    std::vector<int> numbers;
    for (const auto &[number, feature] : NumberedFeatures(paths, false))
        numbers.push_back(number);
    // The empty second segment writes nothing, and the third keeps number 3.
    QCOMPARE(numbers, (std::vector<int> {1, 3}));
}

void TestGisExport::namesAndCodesInEveryFormat_data()
{
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("nameField");
    QTest::newRow("GeoPackage") << GisFormat::GeoPackage << "named.gpkg" << "name";
    QTest::newRow("Shapefile") << GisFormat::Shapefile << "named.shp" << "name";
    QTest::newRow("GeoJSON") << GisFormat::GeoJson << "named.geojson" << "name";
    // The placemark's own <name>, which GDAL reads as "Name".
    QTest::newRow("KML") << GisFormat::Kml << "named.kml" << "Name";
    QTest::newRow("CSV") << GisFormat::Csv << "named.csv" << "name";
}

// Every format with fields holds each segment's name and code, bytes for bytes, beside its
// number: the CSV on every row of the segment; an empty one is empty, not missing.
void TestGisExport::namesAndCodesInEveryFormat()
{
    QFETCH(GisFormat, format);
    QFETCH(QString, name);
    QFETCH(QString, nameField);
    QTemporaryDir folder;
    const std::vector<Segment> segments = NamedDocumentSegments();
    DocumentSegments source(segments);
    const auto paths = Write(format, folder.filePath(name), CrsOf("EPSG:27700"), false, source, "named",
                             NameFields::NameAndCode);
    // How many features or rows each segment gets, by its index.
    std::vector<int> rows(segments.size());
    for (const std::string &path : paths) {
        if (!GisFormatOfPath(path))
            continue; // a .prj, a .csvt...
        for (const Layer &layer : Read(path)) {
            for (const Feature &feature : layer.Features) {
                // The segment field ties each feature or row back to its source segment.
                const int number = feature.Fields.at("segment").toInt();
                QVERIFY(number >= 1 && number <= int(segments.size()));
                const Segment &segment = segments[std::size_t(number - 1)];
                ++rows[std::size_t(number - 1)];
                QVERIFY2(feature.Fields.count(nameField.toStdString()) == 1, "no name field");
                // Compared as UTF-8 bytes, so the two-byte letters, the comma and quotes, and the
                // empty name must all read back unchanged.
                QCOMPARE(feature.Fields.at(nameField.toStdString()).toString().toStdString(), segment.Name);
                QCOMPARE(feature.Fields.at("code").toString().toStdString(), segment.Code);
            }
        }
    }
    // A row for each point in the CSV (the square's closing copy too), a feature each elsewhere.
    const std::vector<int> expected = format == GisFormat::Csv ? std::vector<int> {5, 2, 1} : std::vector<int> {1, 1, 1};
    QCOMPARE(rows, expected);
}

void TestGisExport::shapefileTextsAsWideAsTheLongest_data()
{
    QTest::addColumn<QString>("longName");
    QTest::addColumn<int>("nameWidth");
    QTest::addColumn<int>("codeWidth");
    // Fixtures unchanged: the widest name is the 100-byte one, the widest code R, "alt" at 8
    // bytes.
    QTest::newRow("the 100 bytes of 50 two-byte letters") << "" << 100 << 8;
    // All names and codes emptied: width 1, the narrowest a text field is given.
    QTest::newRow("no names at all") << "none" << 1 << 1;
    // Beyond what a dBase text holds: cut, with the export going through.
    QTest::newRow("a name of 300 bytes") << QString(300, 'n') << 254 << 8;
}

// A Shapefile's texts have a fixed width: as wide as the longest name and code, so that none
// is cut and no row carries 80 blanks for a short one.
void TestGisExport::shapefileTextsAsWideAsTheLongest()
{
    QFETCH(QString, longName);
    QFETCH(int, nameWidth);
    QFETCH(int, codeWidth);
    QTemporaryDir folder;
    std::vector<Segment> segments = NamedDocumentSegments();
    if (longName == "none") {
        for (Segment &segment : segments)
            segment.Name = segment.Code = "";
    } else if (!longName.isEmpty()) {
        // The long name goes on the line, the second segment.
        segments[1].Name = longName.toStdString();
    }
    DocumentSegments source(segments);
    const auto paths = Write(GisFormat::Shapefile, folder.filePath("named.shp"), CrsOf("EPSG:27700"), false, source,
                             "named", NameFields::NameAndCode);
    // Every set gets the same widths, the longest across all segments, even a set that does not
    // hold the segment that sets them.
    for (const std::string &path : WithExtension(paths, ".shp")) {
        Dataset dataset = Open(path);
        QVERIFY(dataset);
        OGRFeatureDefn *definition = dataset->GetLayer(0)->GetLayerDefn();
        QCOMPARE(definition->GetFieldDefn(definition->GetFieldIndex("name"))->GetWidth(), nameWidth);
        QCOMPARE(definition->GetFieldDefn(definition->GetFieldIndex("code"))->GetWidth(), codeWidth);
    }
    // The lines set holds the second segment alone; its name must read back cut to 254 bytes, or
    // whole when shorter.
    const auto lines = Read(folder.filePath("named_lines.shp").toStdString());
    QCOMPARE(lines.front().Features.front().Fields.at("name").toString().toStdString(),
             segments[1].Name.substr(0, 254));
}

// The document's segments as the writers take them: a closed segment ends on a copy of its
// first vertex, every vertex has its pixel, names and codes come along, and a segment with a
// position that the written units cannot hold keeps its number but has no points.
void TestGisExport::documentSegmentsAsTheWritersTakeThem()
{
    std::vector<Segment> segments = NamedDocumentSegments();
    // A fourth segment, a copy of the line.
    segments.push_back(segments[1]);
    segments.back().Vertices[1].MapX = 1e306; // finite in kilometres, not in metres
    DocumentSegments source(segments);
    // Positions are written times 1000, so 1e306 km would be 1e309, beyond the largest double.
    source.WrittenScale(1000);
    // Twice, so Rewind must give the same segments again.
    for (int pass = 0; pass < 2; ++pass) {
        source.Rewind();
        MapSegment segment;
        std::vector<MapSegment> read;
        while (source.Next(segment))
            read.push_back(segment);
        QCOMPARE(read.size(), std::size_t(4));
        // Four vertices plus the closing copy.
        QCOMPARE(read[0].Points.size(), std::size_t(5));
        QVERIFY(read[0].Closed);
        QCOMPARE(read[0].Points.back().X, segments[0].Vertices.front().MapX);
        QCOMPARE(read[0].Points.back().PixelX, segments[0].Vertices.front().PixelX);
        QVERIFY(read[0].Points[2].HasPixel);
        QCOMPARE(read[0].Points[2].PixelY, 3);
        QCOMPARE(read[0].Name, segments[0].Name);
        QCOMPARE(read[1].Code, segments[1].Code);
        QCOMPARE(read[1].Points.size(), std::size_t(2));
        QVERIFY(!read[1].Closed);
        // The overflowing segment keeps its place and code but loses its points.
        QVERIFY(read[3].Points.empty());
        QCOMPARE(read[3].Code, segments[1].Code);
    }
}

void TestGisExport::csvHasARowForEachPoint()
{
    QTemporaryDir folder;
    MemorySegments source(GridSegments());
    const CoordinateSystem system = *CrsOf("EPSG:27700");
    const std::vector<std::string> paths = Write(GisFormat::Csv, folder.filePath("points.csv"), system, false, source);
    // The table, the .csvt of column types GDAL reads with it, and the .prj.
    QCOMPARE(FileNames(paths), QStringList({"points.csv", "points.csvt", "points.prj"}));
    QCOMPARE(Contents(folder.filePath("points.csvt")).trimmed(),
             QByteArray("Integer,Integer,Integer,Real,Real,Integer,Integer"));

    const QList<QByteArray> lines = Contents(folder.filePath("points.csv")).split('\n');
    // Lines end in CRLF, so splitting on the newline leaves a carriage return on each.
    QCOMPARE(lines.front(), QByteArray("segment,point,closing,x,y,pixel_x,pixel_y\r"));
    // The line's first point has no pixel: its columns are empty.
    const QByteArray lineStart = lines.at(1 + 5);
    QVERIFY2(lineStart.startsWith("2,1,0,530100,180200,,"), lineStart.constData());

    // Read back as a GIS reads it, the .csvt giving the types.
    const auto layers = Read(paths.front());
    QCOMPARE(layers.size(), std::size_t(1));
    const std::vector<Feature> &rows = layers.front().Features;
    std::size_t row = 0;
    int number = 0;
    for (const MapSegment &segment : source.Segments()) {
        ++number;
        for (std::size_t i = 0; i < segment.Points.size(); ++i, ++row) {
            QVERIFY(row < rows.size());
            const auto &fields = rows[row].Fields;
            const MapPoint &point = segment.Points[i];
            QCOMPARE(fields.at("segment"), QVariant(number));
            QCOMPARE(fields.at("point"), QVariant(int(i + 1)));
            // Closing is 1 only on a closed segment's last point, the copy of its first.
            QCOMPARE(fields.at("closing"), QVariant(segment.Closed && i + 1 == segment.Points.size() ? 1 : 0));
            // The driver's 15 significant digits: well within 1e-12 relative.
            QVERIFY(Near(fields.at("x").toDouble(), point.X * 1000, 1e-12, true));
            QVERIFY(Near(fields.at("y").toDouble(), point.Y * 1000, 1e-12, true));
            // A point without a pixel reads back null, an invalid QVariant.
            QCOMPARE(fields.at("pixel_x"), point.HasPixel ? QVariant(point.PixelX) : QVariant());
            QCOMPARE(fields.at("pixel_y"), point.HasPixel ? QVariant(point.PixelY) : QVariant());
            // CSV rows carry no geometry.
            QCOMPARE(rows[row].Type, wkbNone);
        }
    }
    // No rows beyond the points.
    QCOMPARE(rows.size(), row);
}

// The user's locale may write numbers with a decimal comma; the files never do.
void TestGisExport::decimalPointInEveryLocale()
{
    QTemporaryDir locales;
    const char *const commaLocale = "de_DE.UTF-8";
    // Kept so LOCPATH can be put back after a locale is made here.
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    if (std::setlocale(LC_ALL, commaLocale) == nullptr) {
        // None installed: make one where only this test looks.
        const QString command = QString("localedef -i de_DE -f UTF-8 %1/%2 >/dev/null 2>&1")
                                    .arg(locales.path(), commaLocale);
        // Built in the temporary folder and found through LOCPATH, so the system's locales are
        // left alone.
        if (std::system(command.toLocal8Bit().constData()) != 0)
            QSKIP("no decimal-comma locale installed, and localedef cannot make one");
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        if (std::setlocale(LC_ALL, commaLocale) == nullptr) {
            qputenv("LOCPATH", oldLocPath);
            QSKIP("the decimal-comma locale made by localedef does not load");
        }
    }
    // Proves the locale really writes a decimal comma before any export relies on it; C is
    // restored before the check, so a failure there does not leave the comma locale set.
    char formatted[16];
    std::snprintf(formatted, sizeof formatted, "%.1f", 1.5);
    std::setlocale(LC_ALL, "C");
    QCOMPARE(QByteArray(formatted), QByteArray("1,5"));

    for (const GisFormat format : {GisFormat::GeoPackage, GisFormat::Shapefile, GisFormat::Kml,
                                   GisFormat::GeoJson, GisFormat::Dxf, GisFormat::Csv}) {
        QTemporaryDir inC;
        QTemporaryDir inGerman;
        const QString name = QString("out") + GisFormatExtension(format);
        MemorySegments first(GridSegments());
        // Each format is written once in C and once in the comma locale, into separate folders,
        // then the two are compared.
        const auto pathsInC = Write(format, inC.filePath(name), CrsOf("EPSG:27700"), false, first);
        std::setlocale(LC_ALL, commaLocale);
        MemorySegments second(GridSegments());
        const auto error = ErrorOf([&] { Write(format, inGerman.filePath(name), CrsOf("EPSG:27700"), false, second); });
        // Back to C straight after the write, before any check can return.
        std::setlocale(LC_ALL, "C");
        QCOMPARE(QString::fromStdString(error.value_or("")), QString());
        // The same file names in both folders.
        QCOMPARE(Entries(inGerman.path()), Entries(inC.path()));
        for (const QString &file : Entries(inC.path())) {
            if (format == GisFormat::GeoPackage) {
                // Binary doubles and a time of writing: compared as read back.
                const auto a = NumberedFeatures({inC.filePath(file).toStdString()}, false);
                const auto b = NumberedFeatures({inGerman.filePath(file).toStdString()}, false);
                QCOMPARE(a.size(), b.size());
                for (std::size_t i = 0; i < a.size(); ++i) {
                    QVERIFY(a[i].second.Points == b[i].second.Points);
                    QCOMPARE(a[i].second.Fields, b[i].second.Fields);
                }
                continue;
            }
            // Every other format must match byte for byte.
            QVERIFY2(Contents(inGerman.filePath(file)) == Contents(inC.filePath(file)), qPrintable(file));
        }
    }
    qputenv("LOCPATH", oldLocPath);
}

void TestGisExport::failureLeavesNothing_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file in place of the folder") << "file as folder" << GisFormat::GeoPackage << "Invalid filename";
    QTest::newRow("a folder that does not exist") << "no folder" << GisFormat::Shapefile << "Invalid filename";
    QTest::newRow("a folder in place of the file") << "folder as file" << GisFormat::GeoPackage << "File access denied";
    QTest::newRow("a folder in place of a Shapefile's .dbf") << "folder as companion" << GisFormat::Shapefile
                                                             << "File access denied";
    // A FIFO is not a regular file, so the writer must refuse it rather than open it.
    QTest::newRow("a pipe in place of the CSV's .csvt") << "pipe as companion" << GisFormat::Csv
                                                        << "out.csvt is not a regular file";
}

void TestGisExport::failureLeavesNothing()
{
    QFETCH(QString, place);
    QFETCH(GisFormat, format);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString name = QString("out") + GisFormatExtension(format);
    QString path = folder.filePath(name);
    if (place == "file as folder") {
        QFile file(folder.filePath("sheet"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A regular file named sheet stands where the folder should be.
        path = folder.filePath("sheet/" + name);
    } else if (place == "no folder") {
        path = folder.filePath("missing/" + name);
    } else if (place == "folder as file") {
        // A folder named exactly like the output.
        QVERIFY(QDir(folder.path()).mkdir(name));
    } else if (place == "folder as companion") {
        // A folder named like the .dbf of the lines set this export would write.
        QVERIFY(QDir(folder.path()).mkdir("out_lines.dbf"));
    } else if (place == "pipe as companion") {
        QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath("out.csvt")).constData(), 0600), 0);
    }
    // The folder as prepared, which the failed export must leave exactly as it was.
    const QStringList before = Entries(folder.path());
    MemorySegments source(GridSegments());
    const auto error = ErrorOf([&] { Write(format, path, CrsOf("EPSG:27700"), false, source); });
    // The path as given, then the driver's reason in brackets.
    QCOMPARE(QString::fromStdString(error.value_or("written")), "Unable to export to " + path + " (" + reason + ")");
    QCOMPARE(Entries(folder.path()), before);
}

void TestGisExport::sourceErrorsPassUnchanged_data()
{
    QTest::addColumn<GisFormat>("format");
    for (const GisFormat format : {GisFormat::GeoPackage, GisFormat::Shapefile, GisFormat::Kml,
                                   GisFormat::GeoJson, GisFormat::Dxf, GisFormat::Csv})
        QTest::newRow(GisFormatName(format)) << format;
}

// A journal that cannot be read part-way: its own error, and the earlier export untouched.
void TestGisExport::sourceErrorsPassUnchanged()
{
    QFETCH(GisFormat, format);
    QTemporaryDir folder;
    const QString path = folder.filePath(QString("out") + GisFormatExtension(format));
    MemorySegments earlier(GridSegments());
    const std::vector<std::string> paths = Write(format, path, CrsOf("EPSG:27700"), false, earlier);
    std::vector<QByteArray> before;
    for (const std::string &made : paths)
        before.push_back(Contents(QString::fromStdString(made)));
    const QStringList entries = Entries(folder.path());

    MemorySegments failing(GridSegments());
    // A second source that fails part-way through reading.
    failing.FailAt(3);
    try {
        Write(format, path, CrsOf("EPSG:27700"), false, failing);
        QFAIL("written");
    } catch (const InOutError &error) {
        QCOMPARE(error.Number(), InOut::ReadBeyondEnd);
        QCOMPARE(QString::fromUtf8(error.what()), QString("Read beyond end of file"));
    }
    QCOMPARE(Entries(folder.path()), entries);
    for (std::size_t i = 0; i < paths.size(); ++i)
        QVERIFY(Contents(QString::fromStdString(paths[i])) == before[i]);
}

void TestGisExport::fullDiskLeavesTheEarlierExport_data()
{
    // The same rows, one for each format.
    sourceErrorsPassUnchanged_data();
}

// A disk of 256 KB: a small export fits, then one of 40,000 points does not. Every format must
// notice, whichever write of the driver's it is that fails, and leave the first export as it was.
void TestGisExport::fullDiskLeavesTheEarlierExport()
{
    QFETCH(GisFormat, format);
    constexpr const char *SkipPrefix = "skip: ";
    QTemporaryDir scratch;
    // The work runs through ChildProcess::Run with scratch as its folder, and only the text the
    // function returns comes back here; the relative disk paths inside lie under scratch.
    const std::string outcome = ChildProcess::Run(scratch.path().toStdString(), ChildProcess::User::Same, [format] {
        // Empty on success; otherwise the reason, sent back behind the skip prefix.
        const std::string reason = SmallDisk::Mount("disk", "256k");
        if (!reason.empty())
            return SkipPrefix + reason;
        const QString path = QDir::current().absoluteFilePath(QString("disk/out") + GisFormatExtension(format));
        MemorySegments small(GridSegments());
        const auto paths = Write(format, path, CrsOf("EPSG:27700"), false, small);
        const QStringList entries = Entries("disk");
        std::vector<QByteArray> before;
        for (const std::string &made : paths)
            before.push_back(Contents(QString::fromStdString(made)));

        std::vector<MapSegment> many;
        // 40 segments of 1000 points, 40,000 in all, each with a pixel; every odd one is closed by
        // turning its last point into a copy of its first.
        for (int segment = 0; segment < 40; ++segment) {
            MapSegment line;
            line.Closed = segment % 2 == 1;
            for (int point = 0; point < 1000; ++point)
                line.Points.push_back(MapPoint {500 + point * 0.001234567, 100 + segment + point * 1e-7, true, point, segment});
            if (line.Closed)
                line.Points.back() = line.Points.front();
            many.push_back(line);
        }
        MemorySegments large(many);
        const auto error = ErrorOf([&] { Write(format, path, CrsOf("EPSG:27700"), false, large); });
        std::string description = error.value_or("written");
        bool kept = Entries("disk") == entries;
        for (std::size_t i = 0; i < paths.size(); ++i)
            kept = kept && Contents(QString::fromStdString(paths[i])) == before[i];
        // The error and whether the first export survived go back as one text, so the parent makes
        // one comparison.
        description += kept ? "; earlier export kept" : "; disk holds " + Entries("disk").join(",").toStdString();
        return description;
    });
    if (outcome.rfind(SkipPrefix, 0) == 0)
        QSKIP(outcome.c_str() + std::strlen(SkipPrefix));
    // Canonical, so it matches the absolute path the child built from its current folder.
    const QString path = QFileInfo(scratch.path()).canonicalFilePath() + "/disk/out" + GisFormatExtension(format);
    // Only Disk full, with the earlier export kept, passes.
    QCOMPARE(QString::fromStdString(outcome), "Unable to export to " + path + " (Disk full); earlier export kept");
}

QTEST_GUILESS_MAIN(TestGisExport)
#include "tst_gisexport.moc"
