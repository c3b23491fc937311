// The companion of a boundary file: what it is written from comes back field for field and bit
// for bit; a GIS finds the segments as features in place with their CRS; a failed or killed
// write leaves the earlier companion byte for byte; files that are no companion, damaged or of
// a later version are refused with a message that says so; and the user's locale changes
// nothing.

#include "companion/CompanionFile.h"
#include "CompanionFixtures.h"
#include "crs/CoordinateSystem.h"
#include "crs/GdalLibrary.h"
#include "faults/ChildProcess.h"
#include "gisexport/GisExport.h"
#include "gisexport/GisReadBack.h"
#include "support/FileBytes.h"
#include "support/MemorySegments.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ogr_spatialref.h>

#include <bit>
#include <cfloat>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace CompanionFixtures;

// Lets CompanionContents be the type of a QTest data column.
Q_DECLARE_METATYPE(CompanionContents)

namespace {

std::string PathIn(const QTemporaryDir &folder, const QString &name)
{
    // encodeName converts the path into the file system's local 8-bit encoding, so a path with
    // non-ASCII characters reaches the library as the file system expects it.
    return QFile::encodeName(folder.filePath(name)).toStdString();
}

// The message ReadCompanionFile raised, or nothing when it read the file.
std::optional<std::string> ReadError(const std::string &path, CompanionContents *contents = nullptr)
{
    // Only DigitizerError is caught. Other exceptions escape and fail the calling test. With
    // `contents` null, the document is read only to see whether it can be.
    try {
        CompanionContents read = ReadCompanionFile(path);
        if (contents != nullptr)
            *contents = std::move(read);
    } catch (const DigitizerError &error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

template <typename Action>
std::string ErrorOf(Action &&action)
{
    // Returns what() of any std::exception, or the word "written" when the action returns
    // normally; tests compare against that word.
    try {
        action();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "written";
}

// Changes a companion as another program might: SQL of SQLite's dialect run on it in place.
bool Execute(const std::string &path, const std::string &sql)
{
    // Opened as a vector dataset for update, so that the SQL can change the file in place.
    // GisReadBack::Dataset holds the opened dataset.
    GisReadBack::Dataset dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (!dataset)
        return false;
    // Clears any earlier error so that only this statement's errors count. ExecuteSQL can return
    // null for a statement with no result set, such as UPDATE, so success is judged by the last
    // error type instead.
    CPLErrorReset();
    OGRLayer *result = dataset->ExecuteSQL(sql.c_str(), nullptr, "SQLITE");
    if (result != nullptr)
        dataset->ReleaseResultSet(result);
    return CPLGetLastErrorType() != CE_Failure;
}

bool DeleteTable(const std::string &path, const char *name)
{
    GisReadBack::Dataset dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    if (!dataset)
        return false;
    // Deletes the first layer whose name matches exactly; returns false when there is no such
    // layer or the deletion fails.
    for (int i = 0; i < dataset->GetLayerCount(); ++i)
        if (std::strcmp(dataset->GetLayer(i)->GetName(), name) == 0)
            return dataset->DeleteLayer(i) == OGRERR_NONE;
    return false;
}

// A degree calibration about -3.6, 40.4. The pairs -3.55 / -3.5500000000000003 and 40.45 /
// 40.449999999999996 are neighbouring doubles, so a writer that kept fewer than 17 significant
// digits would merge them.
CompanionContents DegreeDocument()
{
    CompanionContents contents = GridDocument();
    CompanionCalibration &calibration = contents.Calibration;
    calibration.DegreeUnits = true;
    calibration.MapSW = {-3.75, 40.25};
    calibration.MapNE = {-3.5, 40.5};
    calibration.CoordinateSystemDefinition = "EPSG:4230";
    calibration.MapHeaderLine = "-3.7500 40.2500 -3.5000 40.5000";
    contents.Segments = {
        DigitizedSegment(true, {VertexAt(1, 2, -3.7012345678901234, 40.301234567890123), VertexAt(5, 2, -3.6, 40.301234567890123),
                         VertexAt(5, 9, -3.6, 40.4)},
                  "Olivar", "O"),
        DigitizedSegment(false, {VertexAt(3, 3, -3.55, 40.45), VertexAt(4, 4, -3.5500000000000003, 40.449999999999996)}),
    };
    return contents;
}

CompanionContents AwkwardNumbers()
{
    CompanionContents contents = GridDocument();
    contents.Picture = PictureIdentity {1, 2147483647, 0xffULL};
    contents.PenSize = 255;
    // -2147483647 - 1 is the least int32. The literal 2147483648 would not fit an int before the
    // minus was applied.
    contents.Calibration.SWPixel = {-2147483647 - 1, 2147483647};
    // Negative zero and the least subnormal as map coordinates, each of which must come back
    // exactly.
    contents.Calibration.MapSW = {-0.0, 4.9406564584124654e-324};
    contents.Calibration.MapNE = {DBL_MAX, -DBL_MIN};
    contents.Calibration.Figures = DerivedFigures {-7, 0, true, -0.0, 1.0 / 3, 0.1, -1e-300};
    contents.Segments = {DigitizedSegment(false, {
        VertexAt(-2147483647 - 1, 2147483647, -0.0, 0.0),
        VertexAt(0, 0, 0.0, -0.0),
        VertexAt(1, 1, -0.0, -0.0),
        VertexAt(2, 2, 4.9406564584124654e-324, -2.2250738585072009e-308),
        VertexAt(3, 3, DBL_MAX, -DBL_MAX),
        VertexAt(4, 4, HUGE_VAL, -HUGE_VAL),
        VertexAt(5, 5, 1.0 / 3, 0.1),
        VertexAt(6, 6, 4611686018427387904.0, -9007199254740993.0),
        VertexAt(7, 7, 530.0, 1e300),
    })};
    return contents;
}

// NaNs of either sign, quiet and signalling, with payloads: the vertices keep every bit.
CompanionContents NaNPayloads()
{
    // std::bit_cast turns each pattern into a double with exactly these bits. An all-ones exponent
    // with a nonzero mantissa is a NaN, quiet when the top mantissa bit is set and signalling when
    // it is clear. 0x7ff8000000000000 is a positive quiet NaN and 0x7ff0000000000001 a positive
    // signalling one.
    const auto bits = [](std::uint64_t value) { return std::bit_cast<double>(value); };
    CompanionContents contents = GridDocument();
    contents.Segments.push_back(DigitizedSegment(true, {
        VertexAt(1, 2, bits(0x7ff8000000000000), bits(0xfff8000000000000)),
        VertexAt(3, 4, bits(0x7ff0000000000001), bits(0xfff7ffffffffffff)),
        VertexAt(5, 6, bits(0x7ffdeadbeef01234), -0.0),
        VertexAt(7, 8, 530.5, bits(0xfff0000000000abc)),
    }, "NaN", "N"));
    return contents;
}

// Three rows of history: every byte value in five entries and one entry of 600,000 bytes, then
// two more such entries, neither of which fits in a row beside another.
std::vector<std::string> DamageHistory()
{
    // Eight entries in all, which is the 8 in the history messages of refusesDamagedCompanions.
    std::vector<std::string> history = EveryByteHistory();
    for (char fill : {'a', 'b', 'c'})
        history.push_back(std::string(600000, fill));
    return history;
}

// The segments layer read as a GIS reads it.
const GisReadBack::Layer *SegmentsLayerOf(const std::vector<GisReadBack::Layer> &layers)
{
    // The pointer points into `layers` and is valid only while that vector lives and is not
    // changed.
    for (const GisReadBack::Layer &layer : layers)
        if (layer.Name == "segments")
            return &layer;
    return nullptr;
}

// Names starting with '.' are hidden. killedWriteLeavesTheEarlierCompanion looks there for the
// file that a write in progress is growing.
QStringList HiddenEntries(const QString &folder)
{
    QStringList hidden;
    for (const QString &entry : GisReadBack::Entries(folder))
        if (entry.startsWith('.'))
            hidden << entry;
    return hidden;
}

} // namespace

class TestCompanionFile : public QObject {
    Q_OBJECT

private slots:
    // Every test opens or writes files through GDAL, so it is set up once before them all.
    void initTestCase() { EnsureGdal(); }
    void roundTripsFieldForField_data();
    void roundTripsFieldForField();
    void rewritingReplacesTheWholeFile();
    void segmentsLayerAsAGisReadsIt_data();
    void segmentsLayerAsAGisReadsIt();
    void otherTablesAreAttributeTables();
    void historyManyEntriesToARow();
    void namedBesideItsBoundaryFile_data();
    void namedBesideItsBoundaryFile();
    void refusesWhatIsNoCompanion_data();
    void refusesWhatIsNoCompanion();
    void refusesDamagedCompanions_data();
    void refusesDamagedCompanions();
    void truncatedAnywhereIsRefused();
    void readOnlyFolderLeavesTheEarlierCompanion();
    void fullDiskLeavesTheEarlierCompanion();
    void killedWriteLeavesTheEarlierCompanion();
    void decimalCommaLocaleChangesNothing();
};

void TestCompanionFile::roundTripsFieldForField_data()
{
    QTest::addColumn<CompanionContents>("contents");

    QTest::newRow("empty document") << CompanionContents();

    CompanionContents unknownGrid = GridDocument();
    unknownGrid.Calibration.CoordinateSystemDefinition.clear();
    // Picture is optional; reset leaves it empty, so the document has no picture identity at all.
    unknownGrid.Picture.reset();
    QTest::newRow("unknown grid, no picture identity") << unknownGrid;

    QTest::newRow("kilometres, EPSG:27700") << GridDocument();
    QTest::newRow("degrees, EPSG:4230") << DegreeDocument();

    CompanionContents withFigures = GridDocument();
    withFigures.Calibration.Source = "GeoTIFF tags of TQ 38 sheet.tif";
    withFigures.Calibration.Figures = DerivedFigures {12001, 9002, false, 1.2345678901234567e-5, -2.5e-6,
                                                        0.00083333333333333339, -0.00083333333333333328};
    QTest::newRow("a calibration with figures") << withFigures;

    CompanionContents named = GridDocument();
    named.Segments[0].Name = "Rue de l'\xC3\x89glise \xE2\x80\x94 \"la grande\"";
    named.Segments[0].Code = "\xE9\x81\x93\xE8\xB7\xAF 7";
    // SQL-like text in a name has to be stored as data and come back as written, with every table
    // intact.
    named.Segments[1].Name = "'; DROP TABLE qorn_vertices; --";
    named.Segments[1].Code = "tab\tnew line\n\"quoted\" \\ back";
    // An empty name beside a non-empty code.
    named.Segments.push_back(DigitizedSegment(false, {VertexAt(1, 1, 530.5, 180.5)}, "", "\xF0\x9F\x8C\xB3"));
    QTest::newRow("names and codes in UTF-8 with quotes") << named;

    CompanionContents closed;
    closed.Calibration = GridDocument().Calibration;
    // A document with only a calibration and one closed segment: no scan path, picture, pen size
    // or history.
    closed.Segments = {DigitizedSegment(true, {VertexAt(0, 0, 530, 180), VertexAt(10, 0, 531, 180), VertexAt(10, 10, 531, 179)})};
    QTest::newRow("a closed segment") << closed;

    CompanionContents single = GridDocument();
    // Open and closed segments of one vertex and of none; the empty ones must keep their places in
    // the list.
    single.Segments = {DigitizedSegment(false, {VertexAt(5, 6, 530.25, 180.75)}), DigitizedSegment(false, {}),
                       DigitizedSegment(true, {VertexAt(7, 8, 531.25, 181.75)}), DigitizedSegment(true, {})};
    QTest::newRow("one-vertex and empty segments") << single;

    CompanionContents many = GridDocument();
    // 10000 vertices in 40 segments of 250 each.
    many.Segments = ManySegments(10000, 250);
    QTest::newRow("10^4 vertices") << many;

    CompanionContents history = GridDocument();
    history.History = EveryByteHistory();
    QTest::newRow("history of every byte value, NUL too") << history;

    QTest::newRow("zeros of either sign, extremes, infinities") << AwkwardNumbers();
    QTest::newRow("NaNs of either sign with payloads") << NaNPayloads();

    CompanionContents anyBytes = GridDocument();
    // A path whose bytes are not valid UTF-8 and that holds a newline and double quotes; it must
    // come back byte for byte.
    anyBytes.ScanPath = "/maps/\xE9t\xE9 1987/sheet\n\"4\".bmp";
    // Extra spaces in a header line must survive, not be normalised.
    anyBytes.Calibration.BitmapHeaderLine = "  120   8880 11880 130 ";
    anyBytes.Calibration.MapHeaderLine.clear();
    anyBytes.PenSize = 0;
    anyBytes.Calibration.Calibrated = false;
    QTest::newRow("a scan path not in UTF-8, lines as composed") << anyBytes;
}

void TestCompanionFile::roundTripsFieldForField()
{
    QFETCH(CompanionContents, contents);
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    contents.FormatVersion = 99; // not written: the file is always of the newest version
    WriteCompanionFile(path, contents);
    QVERIFY(IsCompanionFile(path));

    CompanionContents read;
    // value_or("") turns a successful read into an empty string, so a failure shows its message in
    // the QCOMPARE output.
    QCOMPARE(QString::fromStdString(ReadError(path, &read).value_or("")), QString());
    QCOMPARE(read.FormatVersion, CompanionFormatVersion);
    QCOMPARE(QString::fromStdString(Comparison::Difference(contents, read)), QString());
    // Only the companion is left in the folder: no temporary or journal file beside it.
    QCOMPARE(GisReadBack::Entries(folder.path()), QStringList {"sheet.bdy.gpkg"});
}

// A shorter document over a longer one: nothing of the first is left to read back.
void TestCompanionFile::rewritingReplacesTheWholeFile()
{
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    CompanionContents first = GridDocument();
    // The first document is much larger (3000 vertices and a history of every byte value), so any
    // leftover rows or bytes would show in the second read.
    first.Segments = ManySegments(3000, 100);
    first.History = EveryByteHistory();
    WriteCompanionFile(path, first);

    CompanionContents second = GridDocument();
    // A vertex NaN must come back with its exact bits, while the calibration NaN may come back as
    // any NaN, following Comparison's two rules.
    second.Segments[1].Vertices[1].MapX = std::numeric_limits<double>::quiet_NaN();
    second.Calibration.MapNE.N1 = std::numeric_limits<double>::quiet_NaN();
    WriteCompanionFile(path, second);

    CompanionContents read;
    QCOMPARE(QString::fromStdString(ReadError(path, &read).value_or("")), QString());
    QCOMPARE(QString::fromStdString(Comparison::Difference(second, read)), QString());
    QCOMPARE(GisReadBack::Entries(folder.path()), QStringList {"sheet.bdy.gpkg"});
}

void TestCompanionFile::segmentsLayerAsAGisReadsIt_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<bool>("degrees");
    QTest::addColumn<QString>("layerCrs"); // the layer's authority code, or "undefined"
    QTest::addColumn<double>("scale");

    // The CRS's unit is the metre, so kilometre coordinates appear in the layer multiplied by
    // 1000.
    QTest::newRow("kilometres in EPSG:27700: metres") << "EPSG:27700" << false << "EPSG:27700" << 1000.0;
    QTest::newRow("degrees in EPSG:4230") << "EPSG:4230" << true << "EPSG:4230" << 1.0;
    // When no usable CRS can be given, the layer is written with srs_id -1 in gpkg_contents,
    // GeoPackage's undefined Cartesian system.
    QTest::newRow("unknown grid: undefined Cartesian") << "" << false << "undefined" << 1.0;
    QTest::newRow("a CRS PROJ does not know: undefined") << "EPSG:999999" << false << "undefined" << 1.0;
    // EPSG:4326 is geographic, which does not suit kilometre coordinates, so the layer is left
    // undefined.
    QTest::newRow("kilometres with a geographic CRS: undefined") << "EPSG:4326" << false << "undefined" << 1.0;
}

void TestCompanionFile::segmentsLayerAsAGisReadsIt()
{
    QFETCH(QString, definition);
    QFETCH(bool, degrees);
    QFETCH(QString, layerCrs);
    QFETCH(double, scale);

    CompanionContents contents = degrees ? DegreeDocument() : GridDocument();
    contents.Calibration.CoordinateSystemDefinition = definition.toStdString();
    // A closed triangle (an area), an empty segment (no feature, but its number kept), an open
    // line and a single vertex (a point).
    const Segment point = DigitizedSegment(false, {contents.Segments[1].Vertices[0]}, "Well", "P");
    // Becomes segment 2, moving "Lane" to 3. The point appended next becomes segment 4.
    contents.Segments.insert(contents.Segments.begin() + 1, DigitizedSegment(false, {}, "nothing yet"));
    contents.Segments.push_back(point);
    // Cutting the first segment to three vertices leaves a closed triangle.
    contents.Segments[0].Vertices.resize(3);

    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    WriteCompanionFile(path, contents);
    const std::vector<GisReadBack::Layer> layers = GisReadBack::Read(path);
    const GisReadBack::Layer *layer = SegmentsLayerOf(layers);
    QVERIFY(layer != nullptr);

    if (layerCrs == "undefined") {
        const auto srs = GisReadBack::Query(path, "SELECT srs_id FROM gpkg_contents WHERE table_name = 'segments'");
        QCOMPARE(srs, (std::vector<std::vector<std::string>> {{"-1"}}));
    } else {
        QVERIFY(layer->Reference != nullptr);
        const CoordinateSystem expected = CoordinateSystem::FromDefinition(layerCrs.toStdString());
        // IsSame compares the definitions, and the authority code then confirms the same code;
        // mid(5) drops the "EPSG:" prefix.
        QVERIFY(layer->Reference->IsSame(&expected.Reference()));
        QCOMPARE(QString::fromLatin1(layer->Reference->GetAuthorityCode(nullptr)), layerCrs.mid(5));
    }
    // The definition stays in the document whatever the layer could be given.
    QCOMPARE(ReadCompanionFile(path).Calibration.CoordinateSystemDefinition, definition.toStdString());

    // Segment 2 is empty and has no feature. The others keep their numbers in the document rather
    // than being renumbered 1 to 3.
    const std::vector<int> numbers {1, 3, 4};
    const std::vector<OGRwkbGeometryType> types {wkbPolygon, wkbLineString, wkbPoint};
    QCOMPARE(layer->Features.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const GisReadBack::Feature &feature = layer->Features[i];
        const Segment &segment = contents.Segments[static_cast<std::size_t>(numbers[i] - 1)];
        QCOMPARE(feature.Type, types[i]);
        QCOMPARE(feature.Fields.at("segment").toInt(), numbers[i]);
        QCOMPARE(feature.Fields.at("closed").toInt(), segment.Closed ? 1 : 0);
        QCOMPARE(feature.Fields.at("name").toString(), QString::fromStdString(segment.Name));
        QCOMPARE(feature.Fields.at("code").toString(), QString::fromStdString(segment.Code));
        std::vector<std::pair<double, double>> expected;
        for (const Vertex &vertex : segment.Vertices)
            expected.emplace_back(vertex.MapX * scale, vertex.MapY * scale);
        // A closed segment's ring repeats its first point at the end, so the three-vertex triangle
        // has four points.
        if (segment.Closed)
            expected.push_back(expected.front());
        QCOMPARE(feature.Fields.at("points").toInt(), static_cast<int>(expected.size()));
        QVERIFY(feature.Points == expected);
    }
}

void TestCompanionFile::otherTablesAreAttributeTables()
{
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    WriteCompanionFile(path, GridDocument());
    // GeoPackage lists every table in gpkg_contents. Only "segments" is a features table and shows
    // as a layer; the others hold attributes with no geometry.
    const auto contents = GisReadBack::Query(path, "SELECT table_name, data_type FROM gpkg_contents ORDER BY table_name");
    QCOMPARE(contents, (std::vector<std::vector<std::string>> {{"qorn_document", "attributes"},
                                                               {"qorn_history", "attributes"},
                                                               {"qorn_segments", "attributes"},
                                                               {"segments", "features"}}));
    // A segment's vertices as another program finds them: little-endian int32 pixel x and y,
    // then the doubles' bits; 10 20 530.1 180.2, 11 21 530.123456789 180.987654321, 12 22
    // 531.5 180 (the bytes as Python's struct.pack("<iidd") gives them).
    const auto segment = GisReadBack::Query(path, "SELECT segment, closed, name, code, vertex_count, hex(vertices),"
                                                  " typeof(vertices) FROM qorn_segments WHERE segment = 2");
    // Each vertex record takes 4 + 4 + 8 + 8 = 24 bytes, so three vertices make 72 bytes, or 144
    // hex digits, in the order of the pixel and map values given above.
    QCOMPARE(segment, (std::vector<std::vector<std::string>> {{"2", "0", "Lane", "R7", "3",
                                                              "0A00000014000000CDCCCCCCCC9080406666666666866640"
                                                              "0B00000015000000CBB9E9D6FC908040570E3CDD9A9F6640"
                                                              "0C0000001600000000000000009C80400000000000806640",
                                                              "blob"}}));
    // The history's entries "add 1" and "close 1" in one row, each after its length as a
    // little-endian uint32.
    const auto history = GisReadBack::Query(path, "SELECT sequence, entry_count, hex(entries), typeof(entries)"
                                                  " FROM qorn_history");
    QCOMPARE(history, (std::vector<std::vector<std::string>> {{"1", "2", "0500000061646420310700000063"
                                                                          "6C6F73652031", "blob"}}));
}

// Entries fill a row up to its last byte, an entry longer than a row has one of its own, and
// every entry comes back where it was, whatever row it went to.
void TestCompanionFile::historyManyEntriesToARow()
{
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    CompanionContents contents = GridDocument();
    contents.History = RowSpanningHistory();
    WriteCompanionFile(path, contents);

    // A small entry takes its length prefix plus 60 bytes. firstRow is how many such records fit
    // whole in one row, and the test expects them to fill it to its last byte.
    const std::size_t smallRecord = EntryLengthBytes + SmallEntryBytes;
    const std::size_t firstRow = HistoryRowBytes / smallRecord;
    const auto row = [](std::size_t sequence, std::size_t entries, std::size_t bytes) {
        return std::vector<std::string> {std::to_string(sequence), std::to_string(entries), std::to_string(bytes)};
    };
    const auto rows = GisReadBack::Query(path, "SELECT sequence, entry_count, length(entries) FROM qorn_history ORDER BY fid");
    // Row 1 is full of small records, and row 2 holds the rest of the 30000 because the long entry
    // after them cannot join it. Row 3 holds the long entry alone, row 4 the entry that exactly
    // fills a row, and row 5 the five empty entries, which are prefixes only.
    QCOMPARE(rows, (std::vector<std::vector<std::string>> {
                       row(1, firstRow, firstRow * smallRecord),
                       row(2, SmallEntries - firstRow, (SmallEntries - firstRow) * smallRecord),
                       row(3, 1, EntryLengthBytes + HistoryRowBytes + HistoryRowBytes / 2),
                       row(4, 1, HistoryRowBytes),
                       row(5, EmptyEntries, EmptyEntries * EntryLengthBytes),
                   }));

    CompanionContents read;
    QCOMPARE(QString::fromStdString(ReadError(path, &read).value_or("")), QString());
    QCOMPARE(QString::fromStdString(Comparison::Difference(contents, read)), QString());
}

void TestCompanionFile::namedBesideItsBoundaryFile_data()
{
    QTest::addColumn<QString>("boundary");
    QTest::addColumn<QString>("companion");
    QTest::addColumn<QString>("exportName"); // what Export suggests for it, given the format's extension

    // The companion name is the whole boundary name plus ".gpkg", with the suffix's case kept as
    // given.
    QTest::newRow("name.bdy") << "roads.bdy" << "roads.bdy.gpkg" << "roads";
    QTest::newRow("the Save dialog's own suffix") << "Sheet 4.BDY" << "Sheet 4.BDY.gpkg" << "Sheet 4";
    QTest::newRow("dots in the name") << "TQ.38.v2.bdy" << "TQ.38.v2.bdy.gpkg" << "TQ.38.v2";
}

// Beside the boundary file and named after it whole, so that boundary files of one stem keep
// companions apart; an export named as Export suggests never takes its place.
void TestCompanionFile::namedBesideItsBoundaryFile()
{
    QFETCH(QString, boundary);
    QFETCH(QString, companion);
    QFETCH(QString, exportName);
    QTemporaryDir folder;
    const std::string companionPath = CompanionPathFor(PathIn(folder, boundary));
    QCOMPARE(QString::fromStdString(companionPath), folder.filePath(companion));

    WriteCompanionFile(companionPath, GridDocument());
    const QByteArray before = FileBytes::Get(QString::fromStdString(companionPath));
    MemorySegments segments({SegmentOf(false, {{530.5, 180.5}, {531, 181}})});
    GisExportRequest request;
    // The export path is given without an extension. WriteGisFile returns the paths it actually
    // wrote, checked below to be one file and not the companion.
    request.Path = PathIn(folder, exportName);
    request.Format = GisFormat::GeoPackage;
    request.Crs = CoordinateSystem::FromDefinition("EPSG:27700");
    request.Layers = {GisLayer {"roads", &segments}};
    const std::vector<std::string> exported = WriteGisFile(request);
    QCOMPARE(exported.size(), std::size_t(1));
    QVERIFY(exported.front() != companionPath);
    // The companion's bytes are untouched by the export, and IsCompanionFile tells the two files
    // apart.
    QVERIFY(FileBytes::Get(QString::fromStdString(companionPath)) == before);
    QVERIFY(IsCompanionFile(companionPath));
    QVERIFY(!IsCompanionFile(exported.front()));
}

void TestCompanionFile::refusesWhatIsNoCompanion_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1 is the path

    QTest::newRow("a text file") << "text" << "%1 is not a companion of a boundary file";
    QTest::newRow("an empty file") << "empty" << "%1 is not a companion of a boundary file";
    QTest::newRow("an SQLite database, not a GeoPackage") << "sqlite" << "%1 is not a companion of a boundary file";
    QTest::newRow("a GeoPackage of the GIS export") << "export" << "%1 is not a companion of a boundary file";
    QTest::newRow("a companion of a later version") << "later"
        << "%1 was written by a later version of QORN Digitizer (companion format 2; this version reads format 1)";
    // A missing file and a folder give the library's own file errors, without the path.
    QTest::newRow("no file") << "missing" << "File not found";
    QTest::newRow("a folder") << "folder" << "File access denied";
}

void TestCompanionFile::refusesWhatIsNoCompanion()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    const QString qPath = QString::fromStdString(path);
    if (kind == "text") {
        QVERIFY(FileBytes::Put(qPath, "1.0000,2.0000\r\n-1\r\n"));
    } else if (kind == "empty") {
        QVERIFY(FileBytes::Put(qPath, QByteArray()));
    } else if (kind == "sqlite") {
        // A plain SQLite database with a table named like a companion table, so a table name alone
        // must not make a file a companion.
        GisReadBack::Dataset dataset(GetGDALDriverManager()->GetDriverByName("SQLite")->Create(
            path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        QVERIFY(dataset != nullptr);
        QVERIFY(dataset->CreateLayer("qorn_document", nullptr, wkbNone, nullptr) != nullptr);
    } else if (kind == "export") {
        MemorySegments segments({SegmentOf(false, {{530.5, 180.5}, {531, 181}})});
        GisExportRequest request;
        request.Path = path;
        request.Layers = {GisLayer {"segments", &segments}};
        // A GeoPackage written by the export, with a layer named "segments" but none of the
        // companion's own tables.
        WriteGisFile(request);
    } else if (kind == "later") {
        WriteCompanionFile(path, GridDocument());
        // Raises the stored format version to 2, so the file is of a later version but otherwise
        // whole.
        QVERIFY(Execute(path, "UPDATE qorn_document SET value = '2' WHERE key = 'format version'"));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(qPath));
    }
    // "%1" in a message is replaced by the path. value_or("read") makes an unexpected successful
    // read show as "read".
    QCOMPARE(QString::fromStdString(ReadError(path).value_or("read")), message.contains("%1") ? message.arg(qPath) : message);
    // IsCompanionFile is true only for the later version. It recognises that file as a companion
    // even though ReadCompanionFile refuses it.
    QCOMPARE(IsCompanionFile(path), kind == "later");
}

void TestCompanionFile::refusesDamagedCompanions_data()
{
    // A value starting with "delete " names a table for DeleteTable; any other value is SQL run on
    // the file.
    QTest::addColumn<QString>("damage"); // SQL run on a good companion, or a table to delete
    QTest::addColumn<QString>("what");

    QTest::newRow("segments table gone") << "delete qorn_segments" << "the table qorn_segments is missing";
    QTest::newRow("a segment row deleted")
        << "DELETE FROM qorn_segments WHERE fid = 2" << "the table qorn_segments holds 39 rows of the 40 segments";
    QTest::newRow("segments out of order")
        << "UPDATE qorn_segments SET segment = 7 WHERE fid = 3" << "the table qorn_segments has a row of segment 7";
    QTest::newRow("a vertex count missing")
        << "UPDATE qorn_segments SET vertex_count = NULL WHERE fid = 2" << "the table qorn_segments has a row without vertex_count";
    QTest::newRow("the vertices renamed")
        << "ALTER TABLE qorn_segments RENAME COLUMN vertices TO points" << "the table qorn_segments has no field vertices";
    QTest::newRow("vertices one byte short")
        << "UPDATE qorn_segments SET vertices = substr(vertices, 1, length(vertices) - 1) WHERE fid = 3"
        << "the table qorn_segments holds segment 3's 250 vertices in 5999 bytes, not 6000";
    QTest::newRow("vertices one byte long")
        << "UPDATE qorn_segments SET vertices = vertices || x'00' WHERE fid = 40"
        << "the table qorn_segments holds segment 40's 250 vertices in 6001 bytes, not 6000";
    QTest::newRow("vertices NULL")
        << "UPDATE qorn_segments SET vertices = NULL WHERE fid = 2"
        << "the table qorn_segments holds segment 2's 250 vertices in 0 bytes, not 6000";
    QTest::newRow("a vertex count one short of its bytes")
        << "UPDATE qorn_segments SET vertex_count = vertex_count - 1 WHERE fid = 1"
        << "the table qorn_segments holds segment 1's 249 vertices in 6000 bytes, not 5976";
    QTest::newRow("a vertex count one beyond its bytes")
        << "UPDATE qorn_segments SET vertex_count = vertex_count + 1 WHERE fid = 5"
        << "the table qorn_segments holds segment 5's 251 vertices in 6000 bytes, not 6024";
    QTest::newRow("vertex counts that do not add up")
        << "UPDATE qorn_segments SET vertex_count = vertex_count + 1, vertices = vertices || zeroblob(24) WHERE fid = 1"
        << "the table qorn_segments gives more vertices than the document";
    QTest::newRow("a vertex count far beyond the rows")
        << "UPDATE qorn_segments SET vertex_count = 2000000000 WHERE fid = 1"
        << "the table qorn_segments gives more vertices than the document";
    QTest::newRow("a document count far beyond the segments")
        << "UPDATE qorn_document SET value = '1000000000000' WHERE key = 'vertices'"
        << "the table qorn_segments holds 10000 of the document's 1000000000000 vertices";
    QTest::newRow("a malformed pen size")
        << "UPDATE qorn_document SET value = '2,5' WHERE key = 'pen size'" << "the table qorn_document has a malformed pen size row";
    QTest::newRow("a pen size out of range")
        << "UPDATE qorn_document SET value = '256' WHERE key = 'pen size'" << "the table qorn_document has a malformed pen size row";
    QTest::newRow("a map corner with a decimal comma")
        << "UPDATE qorn_document SET value = '530,0 180,0' WHERE key = 'map SW'" << "the table qorn_document has a malformed map SW row";
    QTest::newRow("a figure too few")
        << "UPDATE qorn_document SET value = '1 2 1 0 0 0' WHERE key = 'figures'" << "the table qorn_document has a malformed figures row";
    QTest::newRow("a row missing")
        << "DELETE FROM qorn_document WHERE key = 'units'" << "the table qorn_document has no units row";
    QTest::newRow("a row twice")
        << "INSERT INTO qorn_document (key, value) VALUES ('pen size', '3')" << "the table qorn_document gives the pen size row twice";
    QTest::newRow("no version")
        << "DELETE FROM qorn_document WHERE key = 'format version'" << "the table qorn_document has no format version row";

    // The history's rows (DamageHistory): 6 entries, then 1, then 1.
    QTest::newRow("history table gone") << "delete qorn_history" << "the table qorn_history is missing";
    QTest::newRow("the entries renamed")
        << "ALTER TABLE qorn_history RENAME COLUMN entries TO entry" << "the table qorn_history has no field entries";
    QTest::newRow("a history row added")
        << "INSERT INTO qorn_history (sequence, entry_count, entries) VALUES (4, 1, x'00000000')"
        << "the table qorn_history gives more entries than the document";
    QTest::newRow("a history row deleted")
        << "DELETE FROM qorn_history WHERE fid = 2" << "the table qorn_history has a row of sequence 3";
    QTest::newRow("the last history row deleted")
        << "DELETE FROM qorn_history WHERE fid = 3" << "the table qorn_history holds 7 of the document's 8 entries";
    QTest::newRow("a history row a byte short")
        << "UPDATE qorn_history SET entries = substr(entries, 1, length(entries) - 1) WHERE fid = 1"
        << "the table qorn_history has row 1 ending inside its entry 6";
    QTest::newRow("a history row a byte long")
        << "UPDATE qorn_history SET entries = entries || x'00' WHERE fid = 2"
        << "the table qorn_history has row 2 ending inside its entry 2";
    QTest::newRow("an entry's length beyond its row")
        << "UPDATE qorn_history SET entries = x'ffffff7f' || substr(entries, 5) WHERE fid = 3"
        << "the table qorn_history has row 3 ending inside its entry 1";
    QTest::newRow("a history row's count one short")
        << "UPDATE qorn_history SET entry_count = 5 WHERE fid = 1"
        << "the table qorn_history has row 1 holding 6 entries, not the 5 it counts";
    QTest::newRow("a history row's count one beyond")
        << "UPDATE qorn_history SET entry_count = 7 WHERE fid = 1"
        << "the table qorn_history has row 1 holding 6 entries, not the 7 it counts";
    QTest::newRow("a history row of a single entry counting two")
        << "UPDATE qorn_history SET entry_count = 2 WHERE fid = 2"
        << "the table qorn_history has row 2 holding 1 entry, not the 2 it counts";
    QTest::newRow("history entries NULL")
        << "UPDATE qorn_history SET entries = NULL WHERE fid = 1"
        << "the table qorn_history has row 1 holding 0 entries, not the 6 it counts";
    QTest::newRow("a history row of no entries")
        << "UPDATE qorn_history SET entry_count = 0 WHERE fid = 2" << "the table qorn_history has a row of entry_count 0";
    QTest::newRow("a history count far beyond the document")
        << "UPDATE qorn_history SET entry_count = 2000000000 WHERE fid = 1"
        << "the table qorn_history gives more entries than the document";
    QTest::newRow("a document's history count beyond the rows")
        << "UPDATE qorn_document SET value = '9' WHERE key = 'history entries'"
        << "the table qorn_history holds 8 of the document's 9 entries";
}

void TestCompanionFile::refusesDamagedCompanions()
{
    QFETCH(QString, damage);
    QFETCH(QString, what);
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    CompanionContents contents = GridDocument();
    contents.Segments = ManySegments(10000, 250);
    // A default DerivedFigures is still present, so a figures row is written and the "a figure too
    // few" case can damage it.
    contents.Calibration.Figures = DerivedFigures {};
    contents.History = DamageHistory();
    WriteCompanionFile(path, contents);
    // mid(7) drops the "delete " prefix to leave the table name.
    if (damage.startsWith("delete "))
        QVERIFY(DeleteTable(path, damage.mid(7).toLatin1().constData()));
    else
        QVERIFY(Execute(path, damage.toStdString()));
    // Every kind of damage is reported as the path followed by " is damaged (", the reason and
    // ")".
    QCOMPARE(QString::fromStdString(ReadError(path).value_or("read")),
             QString::fromStdString(path) + " is damaged (" + what + ")");
}

// Cut anywhere, a companion is refused, never half believed.
void TestCompanionFile::truncatedAnywhereIsRefused()
{
    QTemporaryDir folder;
    const std::string whole = PathIn(folder, "whole.bdy.gpkg");
    CompanionContents contents = GridDocument();
    contents.Segments = ManySegments(10000, 250);
    contents.History = EveryByteHistory();
    WriteCompanionFile(whole, contents);
    const QByteArray bytes = FileBytes::Get(QString::fromStdString(whole));
    // Over 100000 bytes, so the cuts below fall in many different parts of the file.
    QVERIFY(bytes.size() > 100000);

    const std::string path = PathIn(folder, "cut.bdy.gpkg");
    const QString qPath = QString::fromStdString(path);
    // The cut lengths cover the start of the file (16, 99 and 100 bytes, around SQLite's 100-byte
    // header), one 4096-byte block, fractions of the file, and points near its end.
    for (const qsizetype length : {qsizetype(16), qsizetype(99), qsizetype(100), qsizetype(4096), bytes.size() / 16,
                                   bytes.size() / 4, bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 4096,
                                   bytes.size() - 1}) {
        QVERIFY(FileBytes::Put(qPath, bytes.left(length)));
        CompanionContents read;
        const std::optional<std::string> error = ReadError(path, &read);
        const QString shown = QString::fromStdString(error.value_or("read"));
        // Either message is accepted, because a file cut early may not look like a companion at
        // all.
        QVERIFY2(shown.startsWith(qPath + " is damaged (") || shown == qPath + " is not a companion of a boundary file",
                 qPrintable(QString::number(length) + " bytes: " + shown));
    }
    // The whole file still reads, so every refusal above comes from the cut.
    QCOMPARE(QString::fromStdString(ReadError(whole).value_or("read")), QString("read"));
}

// Permission bits do not stop root: the write is tried as an ordinary user.
void TestCompanionFile::readOnlyFolderLeavesTheEarlierCompanion()
{
    QTemporaryDir scratch;
    // ChildProcess::Run runs the lambda in `scratch` as an ordinary user and returns the string it
    // produces.
    const std::string outcome = ChildProcess::Run(QFile::encodeName(scratch.path()).toStdString(), ChildProcess::User::Ordinary, [] {
        const QString folder = QDir::current().filePath("maps");
        const std::string path = QFile::encodeName(folder + "/sheet.bdy.gpkg").toStdString();
        if (!QDir().mkdir(folder))
            return std::string("cannot make maps/");
        WriteCompanionFile(path, GridDocument());
        const QByteArray before = FileBytes::Get(QString::fromStdString(path));
        const QStringList entries = GisReadBack::Entries(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
            return std::string("the folder is writable all the same");
        CompanionContents changed = GridDocument();
        changed.Segments = ManySegments(2000, 100);
        std::string description = ErrorOf([&] { WriteCompanionFile(path, changed); });
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // Kept means the same bytes and the same folder listing, so no temporary file is left
        // behind either.
        const bool kept = FileBytes::Get(QString::fromStdString(path)) == before && GisReadBack::Entries(folder) == entries;
        return description + (kept ? "; earlier companion kept" : "; maps holds " + GisReadBack::Entries(folder).join(",").toStdString());
    });
    const QString path = QDir(scratch.path()).filePath("maps/sheet.bdy.gpkg");
    QCOMPARE(QString::fromStdString(outcome),
             "Unable to write the companion file " + path + " (File access denied); earlier companion kept");
}

// A disk of 512 KB: a small companion fits, one of 10^5 vertices does not. The disk fills in
// the middle of the write, and the earlier companion is left as it was.
void TestCompanionFile::fullDiskLeavesTheEarlierCompanion()
{
    // The child cannot call QSKIP itself, so it returns its reason behind this prefix and the
    // parent skips on it.
    constexpr const char *SkipPrefix = "skip: ";
    QTemporaryDir scratch;
    const std::string outcome = ChildProcess::Run(QFile::encodeName(scratch.path()).toStdString(), ChildProcess::User::Same, [] {
        // Returns an empty string when the small disk is mounted at "disk", and otherwise a reason
        // to skip.
        const std::string reason = SmallDisk::Mount("disk", "512k");
        if (!reason.empty())
            return SkipPrefix + reason;
        const std::string path = QFile::encodeName(QDir::current().absoluteFilePath("disk/sheet.bdy.gpkg")).toStdString();
        WriteCompanionFile(path, GridDocument());
        const QByteArray before = FileBytes::Get(QString::fromStdString(path));
        const QStringList entries = GisReadBack::Entries("disk");
        CompanionContents large = GridDocument();
        // 100000 vertices take 2.4 MB in vertex bytes alone at 24 bytes each, far beyond the 512
        // KB disk.
        large.Segments = ManySegments(100000, 1000);
        std::string description = ErrorOf([&] { WriteCompanionFile(path, large); });
        const bool kept = FileBytes::Get(QString::fromStdString(path)) == before && GisReadBack::Entries("disk") == entries;
        description += kept ? "; earlier companion kept" : "; disk holds " + GisReadBack::Entries("disk").join(",").toStdString();
        CompanionContents read;
        const std::optional<std::string> error = ReadError(path, &read);
        // Besides being unchanged, the earlier companion must still read back equal to
        // GridDocument.
        if (error || !Comparison::Difference(GridDocument(), read).empty())
            description += "; earlier companion unreadable";
        return description;
    });
    if (outcome.rfind(SkipPrefix, 0) == 0)
        QSKIP(outcome.c_str() + std::strlen(SkipPrefix));
    // canonicalFilePath resolves links in the scratch path, so it matches the path the child built
    // from its working directory.
    const QString path = QFileInfo(scratch.path()).canonicalFilePath() + "/disk/sheet.bdy.gpkg";
    QCOMPARE(QString::fromStdString(outcome), "Unable to write the companion file " + path + " (Disk full); earlier companion kept");
}

// A run killed while it writes: the companion before it is still there, whole and readable.
void TestCompanionFile::killedWriteLeavesTheEarlierCompanion()
{
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    WriteCompanionFile(path, GridDocument());
    const QByteArray before = FileBytes::Get(QString::fromStdString(path));
    CompanionContents large = GridDocument();
    // Large enough that the write lasts long enough to be caught and killed part way through.
    large.Segments = ManySegments(400000, 1000);

    // The write runs in a forked child, so that killing it stands for the program dying mid-write.
    // _exit skips the child's exit handlers and destructors.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        try {
            WriteCompanionFile(path, large);
        } catch (...) {
        }
        ::_exit(0);
    }
    // Killed once its file in the making has grown past 256 KB: well inside the write.
    bool caught = false;
    QElapsedTimer waited;
    waited.start();
    // Polls every millisecond for up to 60 s.
    while (!caught && waited.elapsed() < 60000) {
        // The file being made grows inside a hidden folder beside the companion. Once any file
        // there passes 256 KB, the write is well under way.
        for (const QString &hidden : HiddenEntries(folder.path()))
            for (const QString &made : GisReadBack::Entries(folder.filePath(hidden)))
                caught = caught || QFileInfo(folder.filePath(hidden + "/" + made)).size() > 256 * 1024;
        int status = 0;
        // A child that has already ended wrote everything before it could be killed, so the test
        // could prove nothing.
        if (!caught && ::waitpid(child, &status, WNOHANG) == child)
            QFAIL("the write ended before it could be killed");
        if (!caught)
            ::usleep(1000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(caught);
    // The child must have died from the signal, not exited on its own.
    QVERIFY(WIFSIGNALED(status));

    QVERIFY(FileBytes::Get(QString::fromStdString(path)) == before);
    CompanionContents read;
    QCOMPARE(QString::fromStdString(ReadError(path, &read).value_or("")), QString());
    QCOMPARE(QString::fromStdString(Comparison::Difference(GridDocument(), read)), QString());
    // What the killed run left is its hidden folder, nothing under a name the user sees.
    QCOMPARE(HiddenEntries(folder.path()).size(), 1);
    // Two entries: the companion and the hidden folder the killed run left.
    QCOMPARE(GisReadBack::Entries(folder.path()).size(), 2);
}

// The user's locale may write numbers with a decimal comma; the companion never does.
void TestCompanionFile::decimalCommaLocaleChangesNothing()
{
    QTemporaryDir locales;
    const char *const commaLocale = "de_DE.UTF-8";
    // Saved so that LOCPATH can be put back when a locale made here fails to load.
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    if (std::setlocale(LC_ALL, commaLocale) == nullptr) {
        // None installed: make one where only this test looks.
        const QString command = QString("localedef -i de_DE -f UTF-8 %1/%2 >/dev/null 2>&1").arg(locales.path(), commaLocale);
        if (std::system(command.toLocal8Bit().constData()) != 0)
            QSKIP("no decimal-comma locale installed, and localedef cannot make one");
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        if (std::setlocale(LC_ALL, commaLocale) == nullptr) {
            qputenv("LOCPATH", oldLocPath);
            QSKIP("the decimal-comma locale made by localedef does not load");
        }
    }
    char formatted[16];
    // Confirms that the locale writes a decimal comma: 1.5 formats as "1,5".
    std::snprintf(formatted, sizeof formatted, "%.1f", 1.5);
    // Reset before the check, since a failing QCOMPARE returns from the slot with the locale still
    // set.
    std::setlocale(LC_ALL, "C");
    QCOMPARE(QByteArray(formatted), QByteArray("1,5"));

    CompanionContents contents = AwkwardNumbers();
    contents.Calibration.MapSW = {530.25, 180.5};
    contents.Calibration.Figures = DerivedFigures {12001, 9002, false, 1.25e-5, -2.5e-6, 0.5, -0.75};
    contents.Segments.push_back(ManySegments(500, 100).front());
    QTemporaryDir folder;
    const std::string path = PathIn(folder, "sheet.bdy.gpkg");
    // Both the write and the first read run under the comma locale, and "C" is restored before any
    // check.
    std::setlocale(LC_ALL, commaLocale);
    const std::string written = ErrorOf([&] { WriteCompanionFile(path, contents); });
    CompanionContents readInGerman;
    const std::optional<std::string> germanError = ReadError(path, &readInGerman);
    std::setlocale(LC_ALL, "C");
    QCOMPARE(QString::fromStdString(written), QString("written"));
    QCOMPARE(QString::fromStdString(germanError.value_or("")), QString());
    QCOMPARE(QString::fromStdString(Comparison::Difference(contents, readInGerman)), QString());

    CompanionContents readInC;
    QCOMPARE(QString::fromStdString(ReadError(path, &readInC).value_or("")), QString());
    QCOMPARE(QString::fromStdString(Comparison::Difference(contents, readInC)), QString());
    const auto rows = GisReadBack::Query(path, "SELECT value FROM qorn_document WHERE key IN ('map SW', 'figures') ORDER BY fid");
    // Values are stored as text with a decimal point in their shortest exact form, and the false
    // flag among the figures is written as 0.
    QCOMPARE(rows, (std::vector<std::vector<std::string>> {{"530.25 180.5"}, {"12001 9002 0 1.25e-05 -2.5e-06 0.5 -0.75"}}));
}

QTEST_GUILESS_MAIN(TestCompanionFile)
#include "tst_companionfile.moc"
