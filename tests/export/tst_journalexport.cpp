// File > Export: CSV and GeoJSON of a session's journal, checked against the expected text and
// read back as a spreadsheet and a GIS would read them.

#include "digitizing/DigitizingCommands.h"
#include "export/JournalExport.h"
#include "support/SavingDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTest>

#include <locale>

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

QTEST_GUILESS_MAIN(TestJournalExport)
#include "tst_journalexport.moc"
