// "qorn-digitizer convert": boundary files to GIS files from the command line. Arguments that
// make no conversion and conversions that fail write nothing; a conversion writes what the
// boundary files hold, where a GIS puts it, read back here through OGR.

#include "conversion/BoundaryConversion.h"
#include "conversion/ConvertCommand.h"
#include "crs/GdalLibrary.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests the convert command in two ways: in-process through RunConvertCommand with string streams
// standing in for stdout and stderr, and once as the built program in a child process. Before each
// test, init rebuilds a scratch folder holding four boundary files, all made from this shared
// five-line header with CRLF endings. Outputs are read back through GDAL into one point list per
// feature and compared with a relative tolerance. Refused runs also compare the folder listing and
// a planted out.gpkg before and after the run. Layer naming is checked on paths alone through
// LayerNamesFor.
const QByteArray Header = "{ QORN Digitizer Version 3.0 (32-bit) }\r\n"
                          "{ BDY file creation date: 13/12/2025 }\r\n"
                          "{ BitMap image name: C:\\Maps\\Scan 1.bmp }\r\n"
                          "{ BitMap calibration co-ordinates:    102 87 1630 1205 }\r\n"
                          "{ Map calibration co-ordinates: 250.0000 300.0000 280.5000 325.2500 }\r\n";

// A closed polygon and an open line, in kilometres.
const QByteArray FileA = Header + "251.2346,301.5000\r\n252.0000,302.0313\r\n252.5000,301.0000\r\n"
                                  "251.2346,301.5000\r\n-1\r\n-0.5000,1234.8910\r\n261.0000,310.4000\r\n-1\r\n";
// One open segment of two points in kilometres; "-1" closes each segment.
const QByteArray FileB = Header + "400.0000,500.0000\r\n401.2500,502.7500\r\n-1\r\n";
// Points here are joined by '+' rather than a comma, and the command reports this file as holding
// degrees; degreesToAGeoPackage expects 52.2500+-4.0123 back as x -4.0123, y 52.25.
const QByteArray FileDegrees = Header + "52.2500+-4.0123\r\n53.0000+-3.5000\r\n-1\r\n";
const QByteArray Malformed = Header + "400.0000,500.0000\r\n401.2500;502.7500\r\n-1\r\n";

// Status starts at -1, so an outcome the command never set cannot pass for success (0) or a
// refusal (1 or 2).
struct Outcome {
    int Status = -1;
    QString Out;
    QString Err;
};

// Runs the command in this process: the argument list carries no program name, and whatever the
// command writes to its two streams comes back as text.
Outcome Run(const QStringList &arguments)
{
    std::vector<std::string> list;
    for (const QString &argument : arguments)
        list.push_back(argument.toStdString());
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    outcome.Status = RunConvertCommand(list, out, err);
    outcome.Out = QString::fromStdString(out.str());
    outcome.Err = QString::fromStdString(err.str());
    return outcome;
}

// The points of a line or of a polygon's rings, whichever the writer made of a segment.
void CollectPoints(const OGRGeometry *geometry, std::vector<std::pair<double, double>> &points)
{
    // A feature without geometry adds no points and leaves an empty point list for that feature.
    if (geometry == nullptr)
        return;
    // wkbFlatten strips the Z/M flags, so 3D variants a driver may write fall into the same 2D
    // cases.
    const OGRwkbGeometryType type = wkbFlatten(geometry->getGeometryType());
    if (type == wkbLineString || type == wkbLinearRing) {
        const auto *line = geometry->toLineString();
        for (int i = 0; i < line->getNumPoints(); ++i)
            points.emplace_back(line->getX(i), line->getY(i));
    } else if (type == wkbPolygon) {
        // All rings of a polygon are appended to one list, exterior first, so holes would read as
        // a continuation of the same run of points.
        for (const OGRLinearRing *ring : *geometry->toPolygon())
            CollectPoints(ring, points);
    } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
        for (const OGRGeometry *member : *geometry->toGeometryCollection())
            CollectPoints(member, points);
    } else if (type == wkbPoint) {
        points.emplace_back(geometry->toPoint()->getX(), geometry->toPoint()->getY());
    }
}

// One entry per OGR layer. Srs is "AUTHORITY:CODE", or empty when the layer has no spatial
// reference. Features holds one point list per feature, in read order.
struct ReadLayer {
    QString Name;
    QString Srs;
    std::vector<std::vector<std::pair<double, double>>> Features;
};

// Returns an empty vector when the path does not open as a vector dataset, so callers' size checks
// fail instead of dereferencing null.
std::vector<ReadLayer> ReadBack(const QString &path)
{
    EnsureGdal();
    std::vector<ReadLayer> layers;
    // The unique_ptr deletes the dataset when ReadBack returns, which closes the file before later
    // runs in the same test touch it again.
    const std::unique_ptr<GDALDataset> dataset(
        GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    if (!dataset)
        return layers;
    for (OGRLayer *layer : dataset->GetLayers()) {
        ReadLayer &read = layers.emplace_back();
        read.Name = QString::fromUtf8(layer->GetName());
        if (const OGRSpatialReference *srs = layer->GetSpatialRef())
            read.Srs = QString("%1:%2").arg(srs->GetAuthorityName(nullptr), srs->GetAuthorityCode(nullptr));
        // Features are kept in the layer's order; the tests index Features[0] and [1] by the order
        // the segments have in the boundary file.
        for (const auto &feature : *layer) {
            auto &points = read.Features.emplace_back();
            CollectPoints(feature->GetGeometryRef(), points);
        }
    }
    return layers;
}

// Tolerance is relative to the expected value, with a floor of 1e-6 for magnitudes under 1: x
// 251234.6 allows ±0.2512, x -0.5 allows ±1e-6.
bool Near(const std::pair<double, double> &read, double x, double y)
{
    return std::abs(read.first - x) <= 1e-6 * std::max(1.0, std::abs(x))
        && std::abs(read.second - y) <= 1e-6 * std::max(1.0, std::abs(y));
}

// Hidden entries are included and names are sorted, so a leftover temporary or journal file shows
// up when listings are compared.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

class TestConvertCommand : public QObject {
    Q_OBJECT

private:
    // One directory for the whole test object. init empties and re-creates it before every test
    // function and every data row, so no run sees another's outputs.
    QTemporaryDir folder_;

    // Parent folders are created so names like "sub/a.bdy" work. A failed write aborts the whole
    // run with qFatal rather than failing a single test.
    QString Put(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        if (!FileBytes::Put(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Arguments with "@" standing for the scratch folder.
    QStringList InFolder(const QStringList &arguments)
    {
        QStringList placed;
        for (const QString &argument : arguments)
            placed << QString(argument).replace('@', folder_.path());
        return placed;
    }

private slots:
    void init()
    {
        // Removing and re-creating keeps the QTemporaryDir path while dropping everything earlier
        // tests wrote.
        QDir(folder_.path()).removeRecursively();
        QDir().mkpath(folder_.path());
        Put("a.bdy", FileA);
        Put("b.bdy", FileB);
        Put("deg.bdy", FileDegrees);
        Put("bad.bdy", Malformed);
    }

    // Status 2 marks argument errors, which also print usage; status 1 marks conversions that
    // fail. Messages are matched as substrings once '@' is replaced with the folder.
    void refusedWritesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("no arguments") << QStringList {} << 2 << "no output file and no boundary file given";
        QTest::newRow("no boundary file") << QStringList {"@/out.gpkg"} << 2 << "no boundary file given";
        QTest::newRow("unknown extension") << QStringList {"@/out.txt", "@/a.bdy"} << 2
                                           << "OUT must end in one of .gpkg, .shp, .kml, .geojson, .dxf, .csv";
        QTest::newRow("no extension") << QStringList {"@/out", "@/a.bdy"} << 2 << "names no format";
        QTest::newRow("unknown option") << QStringList {"--frobnicate", "@/out.gpkg", "@/a.bdy"} << 2
                                        << "unknown option --frobnicate";
        QTest::newRow("--crs without its value") << QStringList {"@/out.gpkg", "@/a.bdy", "--crs"} << 2
                                                 << "--crs needs a coordinate system";
        // Both the "--crs X" and the "--crs=X" forms count toward the twice check.
        QTest::newRow("--crs twice") << QStringList {"--crs", "EPSG:27700", "--crs=EPSG:4326", "@/out.gpkg", "@/a.bdy"}
                                     << 2 << "--crs given twice";
        // One missing input among existing ones is enough to refuse the whole run.
        QTest::newRow("missing boundary file") << QStringList {"@/out.gpkg", "@/a.bdy", "@/none.bdy"} << 1
                                               << "qorn-digitizer convert: @/none.bdy: File not found";
        QTest::newRow("several boundary files to a Shapefile")
            << QStringList {"--crs", "EPSG:27700", "@/out.shp", "@/a.bdy", "@/b.bdy"} << 1
            << "qorn-digitizer convert: Only a GeoPackage takes several boundary files";
        // The bad file last, in the middle or first: the run is refused in every position, so no
        // layer from a good file reaches the output first.
        QTest::newRow("malformed among several")
            << QStringList {"--crs", "EPSG:27700", "@/out.gpkg", "@/a.bdy", "@/b.bdy", "@/bad.bdy"} << 1
            << "qorn-digitizer convert: @/bad.bdy:7: not a point: 401.2500;502.7500";
        QTest::newRow("malformed between good ones")
            << QStringList {"--crs", "EPSG:27700", "@/out.gpkg", "@/a.bdy", "@/bad.bdy", "@/b.bdy"} << 1
            << "qorn-digitizer convert: @/bad.bdy:7: not a point";
        QTest::newRow("malformed first") << QStringList {"@/out.gpkg", "@/bad.bdy", "@/a.bdy"} << 1
                                         << "qorn-digitizer convert: @/bad.bdy:7: not a point";
        QTest::newRow("units differ")
            << QStringList {"--crs", "EPSG:27700", "@/out.gpkg", "@/a.bdy", "@/deg.bdy"} << 1
            << "qorn-digitizer convert: @/deg.bdy holds points in degrees, @/a.bdy in kilometres";
        // KML is refused here only for lacking --crs; theFilesWrittenArePrinted writes KML when
        // EPSG:27700 is given.
        QTest::newRow("KML without a coordinate system") << QStringList {"@/out.kml", "@/a.bdy"} << 1
            << "qorn-digitizer convert: KML holds WGS 84 longitude and latitude, so it needs the boundary"
               " files' coordinate system: give it with --crs";
        QTest::newRow("kilometres with a geographic system")
            << QStringList {"--crs", "EPSG:4326", "@/out.gpkg", "@/a.bdy"} << 1
            << "qorn-digitizer convert: @/a.bdy holds points in kilometres, which go with a projected"
               " coordinate system; EPSG:4326 is not one: give a projected one with --crs";
        QTest::newRow("degrees with a grid")
            << QStringList {"--crs", "EPSG:27700", "@/out.gpkg", "@/deg.bdy"} << 1
            << "qorn-digitizer convert: @/deg.bdy holds points in degrees, which go with a geographic"
               " coordinate system; EPSG:27700 is not one: give a geographic one with --crs";
        QTest::newRow("unknown coordinate system") << QStringList {"--crs", "EPSG:999999", "@/out.gpkg", "@/a.bdy"}
                                                   << 1 << "qorn-digitizer convert: Unknown coordinate system: EPSG:999999";
    }
    void refusedWritesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        // An earlier output stands as it was.
        const QByteArray earlier = "an earlier file";
        // out.gpkg is the output path in most rows, so a refused run must leave these exact bytes;
        // the listing is taken after planting it.
        Put("out.gpkg", earlier);
        const QStringList before = Entries(folder_.path());
        const Outcome outcome = Run(InFolder(arguments));
        QCOMPARE(outcome.Status, status);
        QVERIFY2(outcome.Err.contains(QString(message).replace('@', folder_.path())), qPrintable(outcome.Err));
        QVERIFY2(outcome.Err.startsWith("qorn-digitizer convert: "), qPrintable(outcome.Err));
        // Only argument errors carry the usage line.
        if (status == 2)
            QVERIFY2(outcome.Err.contains("usage: qorn-digitizer convert [--crs CRS] OUT IN.bdy"), qPrintable(outcome.Err));
        // Nothing goes to stdout unless files were written.
        QCOMPARE(outcome.Out, QString());
        QCOMPARE(Entries(folder_.path()), before);
        QCOMPARE(FileBytes::Get(folder_.filePath("out.gpkg")), earlier);
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList {"--help"};
        QTest::newRow("-h") << QStringList {"-h"};
        // --help wins even when the other arguments would make a valid conversion, and nothing is
        // written.
        QTest::newRow("--help among others") << QStringList {"@/out.gpkg", "--help", "@/a.bdy"};
    }
    void help()
    {
        QFETCH(QStringList, arguments);
        const QStringList before = Entries(folder_.path());
        const Outcome outcome = Run(InFolder(arguments));
        QCOMPARE(outcome.Status, 0);
        QCOMPARE(outcome.Err, QString());
        // Help goes to stdout with status 0; its first line is checked exactly, including the
        // optional further inputs.
        QVERIFY(outcome.Out.startsWith("usage: qorn-digitizer convert [--crs CRS] OUT IN.bdy [IN2.bdy ...]\n"));
        for (const char *word : {".gpkg", ".shp", ".kml", ".geojson", ".dxf", ".csv", "--crs CRS", "Exit status"})
            QVERIFY2(outcome.Out.contains(word), word);
        QCOMPARE(Entries(folder_.path()), before);
    }

    // One layer per boundary file, named after it; each segment a feature with the file's
    // points, kilometres written as the grid's metres.
    void severalFilesToAGeoPackage()
    {
        // Same base name as a.bdy in another folder, so its layer becomes "a_2"; it holds FileB's
        // points, which is why the else branch serves both "b" and "a_2".
        Put("sub/a.bdy", FileB);
        const QString out = folder_.filePath("out.gpkg");
        const Outcome outcome = Run(InFolder({"--crs", "EPSG:27700", "@/out.gpkg", "@/a.bdy", "@/b.bdy", "@/sub/a.bdy"}));
        QVERIFY2(outcome.Status == 0, qPrintable(outcome.Err));
        QCOMPARE(outcome.Err, QString());
        // On success stdout is exactly the output path and a newline.
        QCOMPARE(outcome.Out, out + "\n");

        const std::vector<ReadLayer> layers = ReadBack(out);
        QCOMPARE(layers.size(), std::size_t(3));
        QStringList names;
        for (const ReadLayer &layer : layers)
            names << layer.Name;
        // Sorted because the order of the layers in the file is not asserted.
        names.sort();
        QCOMPARE(names, (QStringList {"a", "a_2", "b"}));
        for (const ReadLayer &layer : layers) {
            QCOMPARE(layer.Srs, QString("EPSG:27700"));
            if (layer.Name == "a") {
                QCOMPARE(layer.Features.size(), std::size_t(2));
                const auto &polygon = layer.Features[0];
                // Only a lower bound on size; the first and last points both being the start point
                // is checked instead of an exact count.
                QVERIFY(polygon.size() >= 3);
                // Kilometres times 1000: 251.2346 becomes 251234.6 and 302.0313 becomes 302031.3.
                QVERIFY(Near(polygon[0], 251234.6, 301500.0));
                QVERIFY(Near(polygon[1], 252000.0, 302031.3));
                QVERIFY(Near(polygon[2], 252500.0, 301000.0));
                QVERIFY(Near(polygon.back(), 251234.6, 301500.0));
                const auto &line = layer.Features[1];
                QCOMPARE(line.size(), std::size_t(2));
                // -0.5 km becomes -500 m and 1234.8910 becomes 1234891 m: negative and large
                // values only scale.
                QVERIFY(Near(line[0], -500.0, 1234891.0));
                QVERIFY(Near(line[1], 261000.0, 310400.0));
            } else {
                QCOMPARE(layer.Features.size(), std::size_t(1));
                QCOMPARE(layer.Features[0].size(), std::size_t(2));
                QVERIFY(Near(layer.Features[0][0], 400000.0, 500000.0));
                QVERIFY(Near(layer.Features[0][1], 401250.0, 502750.0));
            }
        }
        // Nothing of the writing left beside it.
        QCOMPARE(Entries(folder_.path()), (QStringList {"a.bdy", "b.bdy", "bad.bdy", "deg.bdy", "out.gpkg", "sub"}));
    }

    // Degrees stay degrees, longitude first, whatever order the authority gives.
    void degreesToAGeoPackage()
    {
        // The "--crs=value" form is accepted after the positional arguments.
        const Outcome outcome = Run(InFolder({"@/deg.gpkg", "@/deg.bdy", "--crs=EPSG:4326"}));
        QVERIFY2(outcome.Status == 0, qPrintable(outcome.Err));
        const std::vector<ReadLayer> layers = ReadBack(folder_.filePath("deg.gpkg"));
        QCOMPARE(layers.size(), std::size_t(1));
        QCOMPARE(layers[0].Name, QString("deg"));
        QCOMPARE(layers[0].Srs, QString("EPSG:4326"));
        QCOMPARE(layers[0].Features.size(), std::size_t(1));
        QCOMPARE(layers[0].Features[0].size(), std::size_t(2));
        // 52.2500+-4.0123 comes back with longitude -4.0123 as x and latitude 52.25 as y.
        QVERIFY(Near(layers[0].Features[0][0], -4.0123, 52.25));
        QVERIFY(Near(layers[0].Features[0][1], -3.5, 53.0));
    }

    // Every file written is printed, one a line, and nothing else is made: a Shapefile is several.
    void theFilesWrittenArePrinted_data()
    {
        QTest::addColumn<QString>("output");
        QTest::newRow("Shapefile") << "out.shp";
        QTest::newRow("DXF") << "out.dxf";
        QTest::newRow("CSV") << "out.csv";
        QTest::newRow("GeoJSON") << "out.geojson";
        QTest::newRow("KML") << "out.kml";
    }
    void theFilesWrittenArePrinted()
    {
        QFETCH(QString, output);
        const QStringList before = Entries(folder_.path());
        // Paths here are absolute from filePath, without '@' substitution.
        const Outcome outcome = Run({"--crs", "EPSG:27700", folder_.filePath(output), folder_.filePath("a.bdy")});
        QVERIFY2(outcome.Status == 0, qPrintable(outcome.Err));
        QVERIFY(outcome.Out.endsWith('\n'));
        QStringList printed;
        // chopped(1) drops the final newline, so the split yields no empty last line.
        for (const QString &line : outcome.Out.chopped(1).split('\n')) {
            QVERIFY2(QFileInfo(line).isFile(), qPrintable(line));
            // Every printed file lies directly in the scratch folder.
            QCOMPARE(QFileInfo(line).absolutePath(), QFileInfo(folder_.path()).absoluteFilePath());
            printed << QFileInfo(line).fileName();
        }
        // The new entries are the listing minus the entries from before; a Shapefile's companion
        // files must all be printed for the two lists to match.
        QStringList made = Entries(folder_.path());
        for (const QString &entry : before)
            made.removeOne(entry);
        printed.sort();
        QCOMPARE(printed, made);
        // Reads back the first printed file with the format's main extension; if there is none,
        // value(0) gives an empty path, ReadBack returns nothing, and the check fails.
        QVERIFY(!ReadBack(folder_.filePath(printed.filter(QRegularExpression("\\.(shp|dxf|csv|geojson|kml)$")).value(0))).empty());
    }

    void layerNames_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("names");
        // Layer names come from the file name with only its last extension dropped.
        QTest::newRow("base name") << QStringList {"Maps/Scan 1.bdy"} << QStringList {"Scan 1"};
        QTest::newRow("only the last extension") << QStringList {"x.tar.bdy"} << QStringList {"x.tar"};
        QTest::newRow("no extension") << QStringList {"boundary"} << QStringList {"boundary"};
        QTest::newRow("same name in two folders") << QStringList {"a.bdy", "b/a.bdy"} << QStringList {"a", "a_2"};
        // Clashes are found regardless of case, so "a" after "A" becomes "a_2".
        QTest::newRow("case does not make a name new") << QStringList {"A.bdy", "a.bdy"} << QStringList {"A", "a_2"};
        // The suffix skips names already taken: c/a.bdy cannot take "a_2", which a_2.bdy holds, so
        // it gets "a_3".
        QTest::newRow("a made name already taken") << QStringList {"a.bdy", "a_2.bdy", "c/a.bdy"}
                                                   << QStringList {"a", "a_2", "a_3"};
        QTest::newRow("the same file twice") << QStringList {"a.bdy", "a.bdy"} << QStringList {"a", "a_2"};
    }
    void layerNames()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, names);
        std::vector<std::string> paths;
        for (const QString &input : inputs)
            paths.push_back(input.toStdString());
        QStringList made;
        // LayerNamesFor works on the paths alone; none of these inputs exists on disk.
        for (const std::string &name : LayerNamesFor(paths))
            made << QString::fromStdString(name);
        QCOMPARE(made, names);
    }

    // The program itself takes the command, on no display at all: a QApplication would fail on
    // a platform that does not exist.
    void theProgramTakesTheCommand()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A platform name that does not exist, and no display variables, so the program only
        // succeeds if convert runs without starting a GUI application.
        environment.insert("QT_QPA_PLATFORM", "no-such-platform");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        const auto start = [&](const QStringList &arguments) {
            auto program = std::make_unique<QProcess>();
            program->setProcessEnvironment(environment);
            program->setWorkingDirectory(folder_.path());
            // The binary is found through the QORN_BUILD_DIR macro, with the scratch folder as
            // working directory so relative paths resolve inside it.
            program->start(QStringLiteral(QORN_BUILD_DIR "/qorn-digitizer"), arguments);
            return program;
        };

        const auto help = start({"convert", "--help"});
        QVERIFY2(help->waitForFinished(60000), qPrintable(help->errorString()));
        QCOMPARE(help->exitStatus(), QProcess::NormalExit);
        QCOMPARE(help->exitCode(), 0);
        QVERIFY(help->readAllStandardOutput().startsWith("usage: qorn-digitizer convert"));

        // Relative output and input paths resolve against the working directory.
        const auto convert = start({"convert", "--crs", "EPSG:27700", "both.gpkg", "a.bdy", "b.bdy"});
        QVERIFY2(convert->waitForFinished(60000), qPrintable(convert->errorString()));
        const QByteArray errors = convert->readAllStandardError();
        QCOMPARE(convert->exitCode(), 0);
        QVERIFY2(errors.isEmpty(), errors.constData());
        // The file written, one a line, as the writer names it ("./both.gpkg" or "both.gpkg").
        const QByteArray written = convert->readAllStandardOutput();
        // Exactly one line, for the one GeoPackage written.
        QVERIFY2(written.endsWith('\n') && written.count('\n') == 1, written.constData());
        // Canonical paths are compared so that either spelling of the relative name matches.
        QCOMPARE(QFileInfo(QDir(folder_.path()), QString::fromLocal8Bit(written.chopped(1))).canonicalFilePath(),
                 QFileInfo(folder_.filePath("both.gpkg")).canonicalFilePath());
        // Two layers, one each for a.bdy and b.bdy.
        QCOMPARE(ReadBack(folder_.filePath("both.gpkg")).size(), std::size_t(2));

        const auto refused = start({"convert", "both.gpkg", "bad.bdy"});
        QVERIFY2(refused->waitForFinished(60000), qPrintable(refused->errorString()));
        QCOMPARE(refused->exitCode(), 1);
        // Stderr is exactly the one message line, with the path as it was given.
        QCOMPARE(refused->readAllStandardError(), QByteArray("qorn-digitizer convert: bad.bdy:7: not a point: 401.2500;502.7500\n"));
        // The refused run leaves the existing both.gpkg with its two layers.
        QCOMPARE(ReadBack(folder_.filePath("both.gpkg")).size(), std::size_t(2));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConvertCommand)
#include "tst_convertcommand.moc"
