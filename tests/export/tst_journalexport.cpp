// File > Export: the journal's segments as the GIS writers are given them, and the command that
// writes the document's segments, with their names and codes, in the calibration's coordinate
// system (the journal's while no document follows it), read back with GDAL as a GIS reads them.

#include "digitizing/DigitizingCommands.h"
#include "digitizing/DocumentCommands.h"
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

// Kilometres on the British National Grid about London, where every format can put them, WGS 84
// too: an open line, a closed square (with Close Polygon's copy), a single point, a line of two.
const Records GridSession = {
    Point(1, 531.2, 181.3, 10, 20), Point(0, 531.5, 181.9, 11, 20), Point(0, 531.9, 181.1, 12, 21),
    Point(1, 530, 180, 100, 100), Point(0, 530.5, 180, 200, 100), Point(0, 530.5, 180.5, 200, 200),
    Point(0, 530, 180.5, 100, 200), Point(0, 530, 180, 100, 100),
    Point(1, 532.25, 182.125, 300, 300),
    Point(1, 529, 179, 400, 400), Point(0, 529.5, 179.25, 401, 400),
};

// Whether the document follows the clicks, as in the window, or only the journal holds them, as
// when the edit log could not be opened.
enum class Following { Document, JournalOnly };

// The session after the Undo of its last point: clicked as in the window, the document following,
// or the journal alone holding it.
struct Exporting {
    Document Doc;
    explicit Exporting(bool degrees, Following following = Following::Document)
    {
        Doc.State.DegreeUnits = degrees;
        if (following == Following::JournalOnly) {
            Doc.Digitize(Records(Session.begin(), Session.end() - 1));
            Doc.State.Document.Close(); // no edit log: nothing follows the journal
            return;
        }
        Doc.DigitizeByCommands(Session);
        Undo1Click(Doc.Ctx);
    }
};


// Every feature (or row) of the files in `folder` that match `patterns`.
std::vector<GisReadBack::Feature> FeaturesIn(const QString &folder, const QStringList &patterns)
{
    std::vector<GisReadBack::Feature> features;
    for (const QString &file : QDir(folder).entryList(patterns, QDir::Files))
        for (const GisReadBack::Layer &layer : GisReadBack::Read(QDir(folder).filePath(file).toStdString()))
            features.insert(features.end(), layer.Features.begin(), layer.Features.end());
    return features;
}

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
    void namesAndCodesReadBack_data();
    void namesAndCodesReadBack();
    void theDocumentIsWrittenNotTheJournal_data();
    void theDocumentIsWrittenNotTheJournal();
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
    // Where no document follows the clicks, the journal is read: its own failure is told in the
    // words Save uses for it, not blamed on the export.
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

    Exporting session(false, place == "no journal" ? Following::JournalOnly : Following::Document);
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

Q_DECLARE_METATYPE(Following)

void TestJournalExport::namesAndCodesReadBack_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("files");   // what a GIS opens
    QTest::addColumn<QString>("nameField");
    QTest::newRow("GeoPackage") << int(GisFormat::GeoPackage) << "sheet.gpkg" << QStringList{"*.gpkg"} << "name";
    QTest::newRow("Shapefile") << int(GisFormat::Shapefile) << "sheet.shp" << QStringList{"*.shp"} << "name";
    QTest::newRow("GeoJSON") << int(GisFormat::GeoJson) << "sheet.geojson" << QStringList{"*.geojson"} << "name";
    // KML's placemarks carry the name in their own element, which GDAL reads as "Name".
    QTest::newRow("KML") << int(GisFormat::Kml) << "sheet.kml" << QStringList{"*.kml"} << "Name";
    // A row for each point, each with its segment's name and code.
    QTest::newRow("CSV") << int(GisFormat::Csv) << "sheet.csv" << QStringList{"*.csv"} << "name";
}

// Names and codes given in the segment list (edits of the document, as the window applies
// them) are in every format that has fields, beside the segment's number; an unnamed segment's
// are empty.
void TestJournalExport::namesAndCodesReadBack()
{
    QFETCH(int, format);
    QFETCH(QString, name);
    QFETCH(QStringList, files);
    QFETCH(QString, nameField);
    Document doc;
    doc.DigitizeByCommands(GridSession);
    doc.State.MapCoordinateSystem = CoordinateSystem::FromDefinition("EPSG:27700");
    // Longer than a Shapefile's 80 characters of a text field it is not told the width of.
    const std::string pond = "Mühlteich am Weg nach Süden, der im Sommer trocken fällt und im Winter überläuft, "
                             "Flurstück 12/3";
    ApplyDocumentEdits(doc.Ctx, {AttributesEdit(1, pond, "W-3")});
    ApplyDocumentEdits(doc.Ctx, {AttributesEdit(3, "", "R, \"alt\"")});
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    doc.Prompts.ExportAnswers = {ExportChoice{folder.filePath(name).toStdString(), GisFormat(format)}};
    Export1Click(doc.Ctx);

    const std::vector<std::pair<std::string, std::string>> expected{{"", ""}, {pond, "W-3"}, {"", ""}, {"", "R, \"alt\""}};
    const std::vector<GisReadBack::Feature> features = FeaturesIn(folder.path(), files);
    QCOMPARE(features.size(), format == int(GisFormat::Csv) ? GridSession.size() : std::size_t(4));
    std::vector<int> seen(expected.size());
    for (const GisReadBack::Feature &feature : features) {
        const int segment = feature.Fields.at("segment").toInt();
        QVERIFY(segment >= 1 && segment <= int(expected.size()));
        ++seen[std::size_t(segment - 1)];
        const auto &[expectedName, expectedCode] = expected[std::size_t(segment - 1)];
        QVERIFY2(feature.Fields.count(nameField.toStdString()) && feature.Fields.count("code"), "no name or code field");
        QCOMPARE(feature.Fields.at(nameField.toStdString()).toString(), QString::fromStdString(expectedName));
        QCOMPARE(feature.Fields.at("code").toString(), QString::fromStdString(expectedCode));
    }
    QVERIFY(std::count(seen.begin(), seen.end(), 0) == 0);
}

void TestJournalExport::theDocumentIsWrittenNotTheJournal_data()
{
    QTest::addColumn<Following>("following");
    QTest::newRow("the document") << Following::Document;
    QTest::newRow("the journal, no document following") << Following::JournalOnly;
}

// A vertex moved in the document, which the journal does not hear of, is exported where the
// document has it; without a document, the journal's segments are written, with empty names.
void TestJournalExport::theDocumentIsWrittenNotTheJournal()
{
    QFETCH(Following, following);
    Exporting session(false, following);
    Document &doc = session.Doc;
    if (following == Following::Document) {
        Edit move;
        move.Kind = EditKind::MoveVertex;
        move.Segment = 2;
        move.Index = 0;
        move.Position = Vertex{310, 305, -4.5, 52.25};
        ApplyDocumentEdits(doc.Ctx, {move, AttributesEdit(2, "Trig point", "TP")});
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    doc.Prompts.ExportAnswers = {ExportChoice{folder.filePath("sheet.gpkg").toStdString(), GisFormat::GeoPackage}};
    Export1Click(doc.Ctx);
    const std::vector<GisReadBack::Feature> features = FeaturesIn(folder.path(), {"*.gpkg"});
    QCOMPARE(features.size(), std::size_t(4));
    const GisReadBack::Feature &point = features[2];
    QCOMPARE(point.Fields.at("segment").toInt(), 3);
    const bool moved = following == Following::Document;
    QCOMPARE(point.Points, (std::vector<std::pair<double, double>>{moved ? std::pair(-4.5, 52.25) : std::pair(-4.25, 52.125)}));
    QCOMPARE(point.Fields.at("name").toString(), moved ? QString("Trig point") : QString());
    QCOMPARE(point.Fields.at("code").toString(), moved ? QString("TP") : QString());
    QCOMPARE(features[1].Fields.at("closed").toInt(), 1);
}

QTEST_GUILESS_MAIN(TestJournalExport)
#include "tst_journalexport.moc"
