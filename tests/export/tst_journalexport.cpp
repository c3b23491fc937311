// File > Export: the journal's segments as the GIS writers are given them, and the command that
// writes them in the calibration's coordinate system, read back with GDAL as a GIS reads them.

#include "digitizing/DigitizingCommands.h"
#include "export/JournalExport.h"
#include "export/JournalSegments.h"
#include "faults/ChildProcess.h"
#include "gisexport/GisReadBack.h"
#include "support/SavingDocument.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

using namespace SavingDocument;

namespace {

// An open segment of three points, a closed square (four corners and the closing copy of the
// first), a single point, and a segment whose last point was undone.
const Records Session = {
    Point(1, 251.23456, 301.5, 10, 20), Point(0, 252.0, 302.03125, 11, 20), Point(0, 0.1, -1e-7, 12, 21),
    Point(1, 10, 10, 100, 100), Point(0, 20, 10, 200, 100), Point(0, 20, 20, 200, 200),
    Point(0, 10, 20, 100, 200), Point(0, 10, 10, 100, 100),
    Point(1, -4.25, 52.125, 300, 300),
    Point(1, 1234567.891, -0.000001, 400, 400), Point(0, 5, 6, 401, 400), Point(0, 7, 8, 402, 400),
};

// The session as the journal holds it after the Undo of its last point.
struct Exporting {
    Document Doc;
    explicit Exporting(bool degrees)
    {
        Doc.State.DegreeUnits = degrees;
        Doc.Digitize(Session);
        Doc.State.Digitizing = true;
        Undo1Click(Doc.Ctx);
    }
};

std::vector<MapSegment> SegmentsOf(SegmentSource &source)
{
    std::vector<MapSegment> segments;
    MapSegment segment;
    while (source.Next(segment))
        segments.push_back(segment);
    return segments;
}

} // namespace

class TestJournalExport : public QObject {
    Q_OBJECT
private slots:
    void journalSegments();
    void journalWithoutAFirstStart();
    void exportCommandWritesTheChosenFile_data();
    void exportCommandWritesTheChosenFile();
    void withoutACoordinateSystem();
    void exportFailureNamesTheFile_data();
    void exportFailureNamesTheFile();
    void exportToAFolderThatMayNotBeWritten();
};

// The segments as Save reads them: split at start records, closed where the last pixel repeats
// the first, every point with its pixel; and the same again after Rewind.
void TestJournalExport::journalSegments()
{
    Exporting session(false);
    JournalSegments source(session.Doc.State.JournalFile);
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<MapSegment> segments = SegmentsOf(source);
        QCOMPARE(segments.size(), std::size_t(4));
        const std::vector<std::size_t> sizes{3, 5, 1, 2};
        const std::vector<bool> closed{false, true, false, false};
        std::size_t record = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            QCOMPARE(segments[i].Points.size(), sizes[i]);
            QCOMPARE(segments[i].Closed, closed[i]);
            for (const MapPoint &point : segments[i].Points) {
                const JournalRecord &expected = Session[record++];
                QCOMPARE(point.X, expected.MapX);
                QCOMPARE(point.Y, expected.MapY);
                QVERIFY(point.HasPixel);
                QCOMPARE(point.PixelX, expected.PixelX);
                QCOMPARE(point.PixelY, expected.PixelY);
            }
        }
        QCOMPARE(record, Session.size() - 1); // the point undone is gone
        source.Rewind();
    }
}

// The journal's first record opens a segment whatever its flag; a segment of one point that
// comes back to itself is not closed.
void TestJournalExport::journalWithoutAFirstStart()
{
    Document doc;
    doc.Digitize({Point(0, 1, 2, 5, 5), Point(0, 3, 4, 6, 5), Point(1, 7, 8, 9, 9), Point(1, 7, 8, 9, 9)});
    JournalSegments source(doc.State.JournalFile);
    const std::vector<MapSegment> segments = SegmentsOf(source);
    QCOMPARE(segments.size(), std::size_t(3));
    QCOMPARE(segments[0].Points.size(), std::size_t(2));
    QCOMPARE(segments[1].Points.size(), std::size_t(1));
    QVERIFY(!segments[1].Closed);
}

void TestJournalExport::exportCommandWritesTheChosenFile_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("GeoPackage") << int(GisFormat::GeoPackage) << "sheet 12.gpkg";
    QTest::newRow("Shapefile") << int(GisFormat::Shapefile) << "sheet 12.shp";
}

// The command names the file after the scan, writes the journal's segments in the system's
// metres and records the system; exporting is not saving.
void TestJournalExport::exportCommandWritesTheChosenFile()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    Exporting session(false);
    Document &doc = session.Doc;
    doc.State.MapCoordinateSystem = CoordinateSystem::FromDefinition("EPSG:27700");
    doc.Ctx.OpenDialogFileName = "/maps/sheet 12.bmp";
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    doc.Prompts.ExportAnswers = {std::nullopt};
    Export1Click(doc.Ctx); // cancelled: nothing written
    QCOMPARE(doc.Prompts.ExportDialogStarts, std::vector<std::string>{"/maps/sheet 12"});

    const QString path = folder.filePath(name);
    doc.Prompts.ExportAnswers = {ExportChoice{path.toStdString(), GisFormat(format)}};
    Export1Click(doc.Ctx);
    QVERIFY(!doc.State.Saved);

    // A Shapefile is one file per kind of geometry; together they hold every segment.
    std::vector<GisReadBack::Feature> features;
    for (const QString &file : QDir(folder.path()).entryList({"*.gpkg", "*.shp"}, QDir::Files)) {
        for (const GisReadBack::Layer &layer : GisReadBack::Read(folder.filePath(file).toStdString())) {
            QVERIFY(layer.Reference);
            QCOMPARE(QString(layer.Reference->GetAuthorityCode(nullptr)), QStringLiteral("27700"));
            features.insert(features.end(), layer.Features.begin(), layer.Features.end());
        }
    }
    QCOMPARE(features.size(), std::size_t(4));
    std::vector<std::pair<double, double>> expected;
    for (std::size_t i = 0; i + 1 < Session.size(); ++i)
        expected.emplace_back(Session[i].MapX * 1000, Session[i].MapY * 1000);
    std::size_t points = 0;
    for (const GisReadBack::Feature &feature : features) {
        const int segment = feature.Fields.at("segment").toInt();
        const std::vector<std::size_t> firsts{0, 3, 8, 9};
        const auto first = expected.begin() + std::ptrdiff_t(firsts[std::size_t(segment - 1)]);
        std::vector<std::pair<double, double>> own(first, first + std::ptrdiff_t(feature.Points.size()));
        // A Shapefile's outer rings run clockwise, as its format demands: the same ring reversed.
        if (feature.Type == wkbPolygon && feature.Points != own)
            std::reverse(own.begin(), own.end());
        QCOMPARE(feature.Points, own);
        points += feature.Points.size();
    }
    QCOMPARE(points, expected.size());
}

// GeoJSON is WGS 84 by definition: on an unknown grid the export says what to do and writes
// nothing; a GeoPackage is written with the values as typed and no system claimed.
void TestJournalExport::withoutACoordinateSystem()
{
    Exporting session(false);
    Document &doc = session.Doc;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString geoJson = folder.filePath("sheet.geojson");
    doc.Prompts.ExportAnswers = {ExportChoice{geoJson.toStdString(), GisFormat::GeoJson}};
    const auto refusal = ErrorOf(Export1Click, doc.Ctx);
    QVERIFY(refusal);
    QVERIFY2(refusal->find("Calibrate > Coordinate System") != std::string::npos, refusal->c_str());
    QCOMPARE(Entries(folder.path()), QStringList());

    const QString gpkg = folder.filePath("sheet.gpkg");
    doc.Prompts.ExportAnswers = {ExportChoice{gpkg.toStdString(), GisFormat::GeoPackage}};
    Export1Click(doc.Ctx);
    const std::vector<GisReadBack::Layer> layers = GisReadBack::Read(gpkg.toStdString());
    QCOMPARE(layers.size(), std::size_t(1));
    QVERIFY(!layers[0].Reference || !layers[0].Reference->IsGeographic());
    QCOMPARE(layers[0].Features[0].Points[0].first, Session[0].MapX);
}

void TestJournalExport::exportFailureNamesTheFile_data()
{
    QTest::addColumn<QString>("place");   // what stands in the way
    QTest::addColumn<QString>("name");    // the file chosen, within a folder of the test's
    QTest::addColumn<QString>("message"); // %1 is the path chosen
    QTest::newRow("missing folder") << "" << "no such folder/points.gpkg"
                                    << "Unable to export to %1 (Invalid filename)";
    QTest::newRow("a file where the folder should be") << "file" << "sheet/points.gpkg"
                                                       << "Unable to export to %1 (Invalid filename)";
    QTest::newRow("a folder of that name") << "folder" << "points.gpkg"
                                           << "Unable to export to %1 (File access denied)";
    // A GeoPackage named after the boundary file would replace its companion.
    QTest::newRow("the boundary file's companion") << "" << "sheet.bdy"
                                                   << "sheet.bdy.gpkg is the companion of a boundary file, which Save "
                                                      "keeps; export under another name";
    QTest::newRow("a pipe of that name") << "pipe" << "points.gpkg"
                                         << "Unable to export to %1 (points.gpkg is not a regular file)";
    // The journal's own failure is told in the words Save uses for it, not blamed on the export.
    QTest::newRow("the journal deleted") << "no journal" << "points.gpkg" << "File not found";
}

// A file that cannot be written is named, and the message says the export failed; an earlier
// file of that name stays as it was, and nothing is left beside it.
void TestJournalExport::exportFailureNamesTheFile()
{
    QFETCH(QString, place);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    const QByteArray earlier = "an earlier export\r\n";
    if (place == "file") {
        QFile file(folder.filePath("sheet"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (place == "folder") {
        QVERIFY(QDir(folder.path()).mkdir(name));
    } else if (place == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (place == "no journal") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    const QStringList before = Entries(folder.path());

    Exporting session(false);
    Document &doc = session.Doc;
    if (place == "no journal")
        QVERIFY(QFile::remove(doc.JournalPath()));
    doc.Prompts.ExportAnswers = {ExportChoice{path.toStdString(), GisFormat::GeoPackage}};
    const auto error = ErrorOf(Export1Click, doc.Ctx);

    QCOMPARE(QString::fromStdString(error.value_or("exported")), message.contains("%1") ? message.arg(path) : message);
    QCOMPARE(Entries(folder.path()), before);
    if (place == "no journal")
        QCOMPARE(Contents(path), earlier);
}

// Permission bits do not stop root: the export runs as an ordinary user in a child process.
void TestJournalExport::exportToAFolderThatMayNotBeWritten()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string outcome = ChildProcess::Run(folder.path().toStdString(), ChildProcess::User::Ordinary, [] {
        if (!QDir::current().mkdir("locked") || ::chmod("locked", 0555) != 0)
            return std::string("cannot make locked/");
        if (::access("locked", W_OK) == 0)
            return std::string("locked/ is writable all the same");
        Exporting session(false);
        const std::string path = QDir::current().absoluteFilePath("locked/points.gpkg").toStdString();
        session.Doc.Prompts.ExportAnswers = {ExportChoice{path, GisFormat::GeoPackage}};
        const auto error = ErrorOf(Export1Click, session.Doc.Ctx);
        return error ? *error + (QDir("locked").isEmpty() ? "" : "; locked/ is not empty") : "exported";
    });
    const QString path = QFileInfo(folder.path()).canonicalFilePath() + "/locked/points.gpkg";
    QCOMPARE(QString::fromStdString(outcome), "Unable to export to " + path + " (File access denied)");
}

QTEST_GUILESS_MAIN(TestJournalExport)
#include "tst_journalexport.moc"
