// The fields each exported segment carries: its number, whether it is closed, its points, and
// its length and area with their unit, planar in a projected CRS (and without a CRS), geodesic
// in a geographic one, checked against values worked out here from the ellipsoid's own
// geometry rather than from the code under test.

#include "crs/GdalLibrary.h"
#include "gisexport/GisExport.h"
#include "GisFixtures.h"
#include "GisReadBack.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace GisFixtures;
using namespace GisReadBack;

Q_DECLARE_METATYPE(GisFormat)

namespace {

// A 1 km by 2 km rectangle, a 3-4-5 km line, a point.
std::vector<MapSegment> GridShapes()
{
    return {
        SegmentOf(true, {{500, 100}, {501, 100}, {501, 102}, {500, 102}, {500, 100}}),
        SegmentOf(false, {{500, 100}, {503, 104}}),
        SegmentOf(false, {{502, 101}}),
    };
}

struct Ellipsoid {
    double SemiMajor;
    double Flattening;

    double EccentricitySquared() const { return Flattening * (2 - Flattening); }

    // The length of the meridian from the equator to `latitude` degrees: the integral of the
    // meridian's radius of curvature a(1 - e²)/(1 - e² sin²φ)^(3/2), by Simpson's rule.
    double MeridianArc(double latitude) const
    {
        const double e2 = EccentricitySquared();
        const double end = latitude * std::numbers::pi / 180;
        const int steps = 20000;
        const double h = end / steps;
        double sum = 0;
        for (int i = 0; i <= steps; ++i) {
            const double s = std::sin(i * h);
            const double radius = SemiMajor * (1 - e2) / std::pow(1 - e2 * s * s, 1.5);
            sum += radius * (i == 0 || i == steps ? 1 : i % 2 ? 4 : 2);
        }
        return sum * h / 3;
    }

    // The area between the equator and `latitude` over `longitudes` degrees:
    // (b²/2)·Δλ·q(φ), with q(φ) = sinφ/(1 - e² sin²φ) + atanh(e sinφ)/e.
    double ZoneArea(double latitude, double longitudes) const
    {
        const double e2 = EccentricitySquared();
        const double b = SemiMajor * (1 - Flattening);
        const double s = std::sin(latitude * std::numbers::pi / 180);
        const double q = e2 == 0 ? 2 * s : s / (1 - e2 * s * s) + std::atanh(std::sqrt(e2) * s) / std::sqrt(e2);
        return b * b / 2 * (longitudes * std::numbers::pi / 180) * q;
    }

    double SurfaceArea() const { return 2 * ZoneArea(90, 360); }
};

QVariant FieldOf(const Feature &feature, const char *name)
{
    const auto found = feature.Fields.find(name);
    return found == feature.Fields.end() ? QVariant(QString("(no field)")) : found->second;
}

bool Near(double actual, double expected, double relative)
{
    return std::fabs(actual - expected) <= relative * std::fabs(expected);
}

// The features of the one file made (of every file, for a Shapefile) by segment number.
std::map<int, Feature> FeaturesBySegment(const std::vector<std::string> &paths)
{
    std::map<int, Feature> features;
    for (const std::string &path : paths)
        for (const Layer &layer : Read(path))
            for (const Feature &feature : layer.Features)
                features[FieldOf(feature, "segment").toInt()] = feature;
    return features;
}

} // namespace

class TestGisMeasures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { EnsureGdal(); }

    void planarFields_data();
    void planarFields();
    void dxfHoldsNoFields();
    void geodesicLengths_data();
    void geodesicLengths();
    void geodesicAreas_data();
    void geodesicAreas();
};

void TestGisMeasures::planarFields_data()
{
    QTest::addColumn<GisFormat>("format");
    QTest::addColumn<QString>("crs");
    QTest::addColumn<QString>("units");
    QTest::addColumn<double>("perUnit"); // written units per kilometre of the map
    const double usFeetPerKm = 1000 / (1200.0 / 3937.0);
    for (const GisFormat format : {GisFormat::GeoPackage, GisFormat::Shapefile, GisFormat::Kml, GisFormat::GeoJson})
        QTest::newRow(qPrintable(QString(GisFormatName(format)) + ", metres")) << format << "EPSG:27700" << "metre" << 1000.0;
    QTest::newRow("GeoPackage, US survey feet") << GisFormat::GeoPackage << "EPSG:2227" << "US survey foot" << usFeetPerKm;
    QTest::newRow("Shapefile, US survey feet") << GisFormat::Shapefile << "EPSG:2227" << "US survey foot" << usFeetPerKm;
    QTest::newRow("GeoPackage, no CRS") << GisFormat::GeoPackage << "" << "km" << 1.0;
    QTest::newRow("Shapefile, no CRS") << GisFormat::Shapefile << "" << "km" << 1.0;
}

void TestGisMeasures::planarFields()
{
    QFETCH(GisFormat, format);
    QFETCH(QString, crs);
    QFETCH(QString, units);
    QFETCH(double, perUnit);
    QTemporaryDir folder;
    MemorySegments source(GridShapes());
    // EPSG:2227 is Californian: the same shapes about its own false origin.
    const std::vector<std::string> paths =
        Write(format, folder.filePath(QString("out") + GisFormatExtension(format)), CrsOf(crs), false, source);
    const auto features = FeaturesBySegment(paths);
    QCOMPARE(features.size(), std::size_t(3));

    const struct {
        int segment;
        int closed;
        int points;
        double length; // km
        double area;   // km², negative: none
    } expected[] = {{1, 1, 5, 6, 2}, {2, 0, 2, 5, -1}, {3, 0, 1, 0, -1}};
    for (const auto &row : expected) {
        const Feature &feature = features.at(row.segment);
        QCOMPARE(FieldOf(feature, "closed").toInt(), row.closed);
        QCOMPARE(FieldOf(feature, "points").toInt(), row.points);
        QVERIFY2(Near(FieldOf(feature, "length").toDouble(), row.length * perUnit, 1e-12),
                 qPrintable(FieldOf(feature, "length").toString()));
        if (row.area < 0) {
            QVERIFY2(!FieldOf(feature, "area").isValid(), qPrintable(FieldOf(feature, "area").toString()));
        } else {
            QVERIFY2(Near(FieldOf(feature, "area").toDouble(), row.area * perUnit * perUnit, 1e-12),
                     qPrintable(FieldOf(feature, "area").toString()));
        }
        QCOMPARE(FieldOf(feature, "units").toString(), units);
    }
}

void TestGisMeasures::dxfHoldsNoFields()
{
    QTemporaryDir folder;
    MemorySegments source(GridShapes());
    const auto paths = Write(GisFormat::Dxf, folder.filePath("plan.dxf"), CrsOf("EPSG:27700"), false, source, "roads");
    const auto layers = Read(paths.front());
    QCOMPARE(layers.size(), std::size_t(1));
    QCOMPARE(layers.front().Features.size(), std::size_t(3));
    for (const Feature &feature : layers.front().Features) {
        QCOMPARE(FieldOf(feature, "segment").toString(), QString("(no field)"));
        // On the CAD layer of the layer's name.
        QCOMPARE(FieldOf(feature, "Layer").toString(), QString("roads"));
    }
}

void TestGisMeasures::geodesicLengths_data()
{
    QTest::addColumn<QString>("crs");
    QTest::addColumn<double>("semiMajor");
    QTest::addColumn<double>("flattening");
    QTest::newRow("WGS 84") << "EPSG:4326" << 6378137.0 << 1 / 298.257223563;
    QTest::newRow("ED50 on the International 1924") << "EPSG:4230" << 6378388.0 << 1 / 297.0;
    QTest::newRow("a sphere") << "+proj=longlat +R=6371000 +no_defs +type=crs" << 6371000.0 << 0.0;
}

// Along the equator a degree is a·π/180; along a meridian it is the meridian's arc.
void TestGisMeasures::geodesicLengths()
{
    QFETCH(QString, crs);
    QFETCH(double, semiMajor);
    QFETCH(double, flattening);
    const Ellipsoid ellipsoid {semiMajor, flattening};
    QTemporaryDir folder;
    MemorySegments source(std::vector<MapSegment> {
        SegmentOf(false, {{0, 0}, {1, 0}, {1, 1}}),
        SegmentOf(false, {{10, -1}, {10, 0}, {10, 2}}),
    });
    const auto paths = Write(GisFormat::GeoPackage, folder.filePath("lines.gpkg"), CrsOf(crs), true, source);
    const auto features = FeaturesBySegment(paths);
    const double first = semiMajor * std::numbers::pi / 180 + ellipsoid.MeridianArc(1);
    const double second = ellipsoid.MeridianArc(1) + ellipsoid.MeridianArc(2);
    QVERIFY2(Near(FieldOf(features.at(1), "length").toDouble(), first, 1e-9),
             qPrintable(QString::number(FieldOf(features.at(1), "length").toDouble(), 'g', 15) + " against "
                        + QString::number(first, 'g', 15)));
    QVERIFY(Near(FieldOf(features.at(2), "length").toDouble(), second, 1e-9));
    QCOMPARE(FieldOf(features.at(1), "units").toString(), QString("metre"));
    QVERIFY(!FieldOf(features.at(1), "area").isValid());
}

void TestGisMeasures::geodesicAreas_data()
{
    geodesicLengths_data();
}

void TestGisMeasures::geodesicAreas()
{
    QFETCH(QString, crs);
    QFETCH(double, semiMajor);
    QFETCH(double, flattening);
    const Ellipsoid ellipsoid {semiMajor, flattening};
    QTemporaryDir folder;
    MemorySegments source(std::vector<MapSegment> {
        // An octant, bounded by the equator and two meridians, all geodesics: an eighth of the
        // ellipsoid's surface. Once counter-clockwise, once clockwise.
        SegmentOf(true, {{0, 0}, {90, 0}, {0, 90}, {0, 0}}),
        SegmentOf(true, {{0, 0}, {0, 90}, {90, 0}, {0, 0}}),
        // A degree square at the equator: its northern edge, a geodesic, bows towards the pole
        // from the parallel, by less than 1e-4 of the area between the parallels.
        SegmentOf(true, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}),
    });
    const auto paths = Write(GisFormat::Shapefile, folder.filePath("areas.shp"), CrsOf(crs), true, source);
    const auto features = FeaturesBySegment(paths);
    QCOMPARE(features.size(), std::size_t(3));

    const double octant = ellipsoid.SurfaceArea() / 8;
    const double octantPerimeter = semiMajor * std::numbers::pi / 2 + 2 * ellipsoid.MeridianArc(90);
    for (const int segment : {1, 2}) {
        const Feature &feature = features.at(segment);
        QCOMPARE(feature.Type, wkbPolygon);
        QVERIFY2(Near(FieldOf(feature, "area").toDouble(), octant, 1e-9),
                 qPrintable(QString::number(FieldOf(feature, "area").toDouble(), 'g', 15) + " against "
                            + QString::number(octant, 'g', 15)));
        QVERIFY(Near(FieldOf(feature, "length").toDouble(), octantPerimeter, 1e-9));
        QCOMPARE(FieldOf(feature, "units").toString(), QString("metre"));
    }
    const double zone = ellipsoid.ZoneArea(1, 1);
    const double square = FieldOf(features.at(3), "area").toDouble();
    QVERIFY2(square > zone && square < zone * (1 + 1e-4),
             qPrintable(QString::number(square, 'g', 15) + " against " + QString::number(zone, 'g', 15)));
}

QTEST_GUILESS_MAIN(TestGisMeasures)
#include "tst_gismeasures.moc"
