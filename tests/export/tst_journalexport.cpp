// File > Export: CSV and GeoJSON of a session's journal, checked against the expected text and
// read back as a spreadsheet and a GIS would read them.

#include "digitizing/DigitizingCommands.h"
#include "export/JournalExport.h"
#include "faults/ChildProcess.h"
#include "files/ReplacingFile.h"
#include "support/SavingDocument.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <cerrno>
#include <locale>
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

const char *const ExpectedCsv =
    "segment,point,closing,x,y,units\r\n"
    "1,1,0,251.23456,301.5,km\r\n"
    "1,2,0,252,302.03125,km\r\n"
    "1,3,0,0.1,-1e-07,km\r\n"
    "2,1,0,10,10,km\r\n"
    "2,2,0,20,10,km\r\n"
    "2,3,0,20,20,km\r\n"
    "2,4,0,10,20,km\r\n"
    "2,5,1,10,10,km\r\n"
    "3,1,0,-4.25,52.125,km\r\n"
    "4,1,0,1234567.891,-1e-06,km\r\n"
    "4,2,0,5,6,km\r\n";

const char *const ExpectedGeoJson =
    "{\"type\":\"FeatureCollection\",\"units\":\"km\",\"coordinates\":\"grid easting and northing in "
    "kilometres, not longitude and latitude\",\"features\":[\n"
    "{\"type\":\"Feature\",\"properties\":{\"segment\":1,\"units\":\"km\",\"closed\":false},"
    "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[251.23456,301.5],[252,302.03125],[0.1,-1e-07]]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"segment\":2,\"units\":\"km\",\"closed\":true},"
    "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[10,10],[20,10],[20,20],[10,20],[10,10]]]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"segment\":3,\"units\":\"km\",\"closed\":false},"
    "\"geometry\":{\"type\":\"Point\",\"coordinates\":[-4.25,52.125]}},\n"
    "{\"type\":\"Feature\",\"properties\":{\"segment\":4,\"units\":\"km\",\"closed\":false},"
    "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[1234567.891,-1e-06],[5,6]]}}\n"
    "]}\n";

// A decimal comma for C++ streams, as a German system would have it.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// The session as the journal holds it after the Undo of its last point.
struct Exporting {
    Document Doc;
    Exporting(bool degrees)
    {
        Doc.State.DegreeUnits = degrees;
        Doc.Digitize(Session);
        Doc.State.Digitizing = true;
        Undo1Click(Doc.Ctx);
    }
    QByteArray Export(ExportFormat format)
    {
        QByteArray text;
        ExportJournal(Doc.State.JournalFile, format, Doc.State.DegreeUnits,
                      [&](std::string_view piece) { text.append(piece.data(), qsizetype(piece.size())); });
        return text;
    }
};

// A disk with no room left.
ssize_t NoRoom(int, const void *, std::size_t)
{
    errno = ENOSPC;
    return -1;
}

Records JournalRecords(PointJournal &journal)
{
    journal.RewindJournal();
    Records records(std::size_t(journal.CountPoints()));
    journal.ReadPoints(records.data(), journal.CountPoints());
    return records;
}

} // namespace

class TestJournalExport : public QObject {
    Q_OBJECT
private slots:
    void expectedText_data();
    void expectedText();
    void csvReadsBackToTheJournal();
    void geoJsonReadsBackToTheJournal_data();
    void geoJsonReadsBackToTheJournal();
    void decimalCommaLocaleChangesNothing();
    void exportCommandWritesTheChosenFile();
    void exportFailureNamesTheFile_data();
    void exportFailureNamesTheFile();
    void exportToAFolderThatMayNotBeWritten();
};

void TestJournalExport::expectedText_data()
{
    QTest::addColumn<bool>("degrees");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray csv = ExpectedCsv;
    const QByteArray geoJson = ExpectedGeoJson;
    QTest::newRow("CSV, kilometres") << false << int(ExportFormat::Csv) << csv;
    QTest::newRow("GeoJSON, kilometres") << false << int(ExportFormat::GeoJson) << geoJson;
    QByteArray csvDegrees = csv;
    csvDegrees.replace(",km\r\n", ",degrees\r\n");
    QByteArray geoJsonDegrees = geoJson;
    geoJsonDegrees.replace("\"units\":\"km\"", "\"units\":\"degrees\"");
    // Longitude and latitude need no note: they are what GeoJSON means by default.
    geoJsonDegrees.replace(",\"coordinates\":\"grid easting and northing in kilometres, not longitude and latitude\"", "");
    QTest::newRow("CSV, degrees") << true << int(ExportFormat::Csv) << csvDegrees;
    QTest::newRow("GeoJSON, degrees") << true << int(ExportFormat::GeoJson) << geoJsonDegrees;
}

void TestJournalExport::expectedText()
{
    QFETCH(bool, degrees);
    QFETCH(int, format);
    QFETCH(QByteArray, expected);
    Exporting session(degrees);
    QCOMPARE(session.Export(ExportFormat(format)), expected);
}

void TestJournalExport::csvReadsBackToTheJournal()
{
    Exporting session(false);
    const Records records = JournalRecords(session.Doc.State.JournalFile);
    const QList<QByteArray> lines = session.Export(ExportFormat::Csv).split('\n');
    QCOMPARE(lines.size(), int(records.size()) + 2); // the header, and nothing after the last line end
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QList<QByteArray> fields = lines[int(i) + 1].trimmed().split(',');
        QCOMPARE(fields.size(), 6);
        bool ok = false;
        QCOMPARE(fields[3].toDouble(&ok), records[i].MapX); // the very same double
        QVERIFY(ok);
        QCOMPARE(fields[4].toDouble(&ok), records[i].MapY);
        QVERIFY(ok);
    }
}

void TestJournalExport::geoJsonReadsBackToTheJournal_data()
{
    QTest::addColumn<bool>("degrees");
    QTest::newRow("kilometres") << false;
    QTest::newRow("degrees") << true;
}

void TestJournalExport::geoJsonReadsBackToTheJournal()
{
    QFETCH(bool, degrees);
    Exporting session(degrees);
    const Records records = JournalRecords(session.Doc.State.JournalFile);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(session.Export(ExportFormat::GeoJson), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject collection = document.object();
    QCOMPARE(collection["type"].toString(), QStringLiteral("FeatureCollection"));
    const QJsonArray features = collection["features"].toArray();
    QCOMPARE(features.size(), 4);

    // Every position of every feature, in order, against the journal's records.
    std::size_t next = 0;
    const auto expectPosition = [&](const QJsonValue &position) {
        const QJsonArray pair = position.toArray();
        QCOMPARE(pair.size(), 2);
        QVERIFY(next < records.size());
        QCOMPARE(pair[0].toDouble(), records[next].MapX);
        QCOMPARE(pair[1].toDouble(), records[next].MapY);
        ++next;
    };
    const QStringList types{"LineString", "Polygon", "Point", "LineString"};
    for (int i = 0; i < features.size(); ++i) {
        const QJsonObject feature = features[i].toObject();
        QCOMPARE(feature["type"].toString(), QStringLiteral("Feature"));
        QCOMPARE(feature["properties"].toObject()["segment"].toInt(), i + 1);
        QCOMPARE(feature["properties"].toObject()["units"].toString(), degrees ? QStringLiteral("degrees") : QStringLiteral("km"));
        const QJsonObject geometry = feature["geometry"].toObject();
        QCOMPARE(geometry["type"].toString(), types[i]);
        const QJsonValue coordinates = geometry["coordinates"];
        if (types[i] == "Point") {
            expectPosition(coordinates);
        } else if (types[i] == "Polygon") {
            const QJsonArray ring = coordinates.toArray()[0].toArray();
            QVERIFY(ring.size() >= 4);
            QCOMPARE(ring.first(), ring.last()); // a closed linear ring
            for (const QJsonValue &position : ring)
                expectPosition(position);
        } else {
            for (const QJsonValue &position : coordinates.toArray())
                expectPosition(position);
        }
    }
    QCOMPARE(next, records.size());
}

void TestJournalExport::decimalCommaLocaleChangesNothing()
{
    const QByteArray csv = Exporting(false).Export(ExportFormat::Csv);
    const QByteArray geoJson = Exporting(false).Export(ExportFormat::GeoJson);
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray csvComma = Exporting(false).Export(ExportFormat::Csv);
    const QByteArray geoJsonComma = Exporting(false).Export(ExportFormat::GeoJson);
    std::locale::global(before);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(csvComma, csv);
    QCOMPARE(geoJsonComma, geoJson);
}

void TestJournalExport::exportCommandWritesTheChosenFile()
{
    Exporting session(false);
    Document &doc = session.Doc;
    doc.Ctx.OpenDialogFileName = "/maps/sheet 12.bmp";
    doc.Prompts.ExportAnswers = {std::nullopt};
    Export1Click(doc.Ctx); // cancelled: nothing written
    QCOMPARE(doc.Prompts.ExportDialogStarts, std::vector<std::string>{"/maps/sheet 12"});
    QCOMPARE(Entries(QDir::currentPath()), QStringList{"digtemp.$$$"});

    const QString path = QDir::current().absoluteFilePath("sheet 12.geojson");
    doc.Prompts.ExportAnswers = {ExportChoice{path.toStdString(), ExportFormat::GeoJson}};
    Export1Click(doc.Ctx);
    QCOMPARE(Contents(path), session.Export(ExportFormat::GeoJson));
    QVERIFY(doc.State.Saved == false); // exporting is not saving
    QCOMPARE(Entries(QDir::currentPath()), (QStringList{"digtemp.$$$", "sheet 12.geojson"}));
}

void TestJournalExport::exportFailureNamesTheFile_data()
{
    QTest::addColumn<QString>("place");   // what stands in the way
    QTest::addColumn<QString>("name");    // the file chosen, within a folder of the test's
    QTest::addColumn<QString>("message"); // %1 is the path chosen
    QTest::newRow("missing folder") << "" << "no such folder/points.csv"
                                    << "Unable to export to %1 (Invalid filename)";
    QTest::newRow("a file where the folder should be") << "file" << "sheet/points.csv"
                                                       << "Unable to export to %1 (Invalid filename)";
    QTest::newRow("a folder of that name") << "folder" << "points.csv"
                                           << "Unable to export to %1 (File access denied)";
    QTest::newRow("a pipe of that name") << "pipe" << "points.csv"
                                         << "Unable to export to %1 (not a regular file)";
    QTest::newRow("no room on the disk") << "full disk" << "points.csv" << "Unable to export to %1 (Disk full)";
    // The journal's own failure is told in the words Save uses for it, not blamed on the export.
    QTest::newRow("the journal deleted") << "no journal" << "points.csv" << "File not found";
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
    } else if (place == "full disk" || place == "no journal") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    const QStringList before = Entries(folder.path());

    Exporting session(false);
    Document &doc = session.Doc;
    if (place == "no journal")
        QVERIFY(QFile::remove(doc.JournalPath()));
    doc.Prompts.ExportAnswers = {ExportChoice{path.toStdString(), ExportFormat::Csv}};
    if (place == "full disk")
        ReplacingFileWrite = NoRoom;
    const auto error = ErrorOf(Export1Click, doc.Ctx);
    ReplacingFileWrite = ::write;

    QCOMPARE(QString::fromStdString(error.value_or("exported")), message.contains("%1") ? message.arg(path) : message);
    QCOMPARE(Entries(folder.path()), before);
    if (place == "full disk" || place == "no journal")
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
        const std::string path = QDir::current().absoluteFilePath("locked/points.geojson").toStdString();
        session.Doc.Prompts.ExportAnswers = {ExportChoice{path, ExportFormat::GeoJson}};
        const auto error = ErrorOf(Export1Click, session.Doc.Ctx);
        return error ? *error + (QDir("locked").isEmpty() ? "" : "; locked/ is not empty") : "exported";
    });
    const QString path = QFileInfo(folder.path()).canonicalFilePath() + "/locked/points.geojson";
    QCOMPARE(QString::fromStdString(outcome), "Unable to export to " + path + " (File access denied)");
}

QTEST_GUILESS_MAIN(TestJournalExport)
#include "tst_journalexport.moc"
