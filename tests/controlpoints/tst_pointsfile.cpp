// The georeferencer's .points file: written and read back, sourceY the negative of the row, the
// older header, a sample as QGIS writes it, lines that cannot be read, and a failed write that
// leaves the old file standing.

#include "controlpoints/PointsFile.h"
#include "errors/Errors.h"
#include "files/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>

namespace {

// A WKT definition of a coordinate reference system. Sample stores it as CrsWkt, and
// sampleAsQgisWritesIt puts it after "#CRS: ", so both tests can compare the text that is read
// back with this string exactly.
const char *const SampleWkt =
    "PROJCRS[\"ETRS89 / UTM zone 32N\",BASEGEOGCRS[\"ETRS89\",DATUM[\"European Terrestrial "
    "Reference System 1989\",ELLIPSOID[\"GRS 1980\",6378137,298.257222101]]],CONVERSION[\"UTM zone "
    "32N\",METHOD[\"Transverse Mercator\"]],ID[\"EPSG\",25832]]";

// Four points that test the round trip in different ways: fractional pixels, map values with more
// digits than fixed decimals keep, one switched-off point, a point at pixel row 0 (whose sourceY
// is the negative of zero), and thirds and sevenths that have no finite decimal form.
PointsFileContents Sample()
{
    PointsFileContents contents;
    contents.CrsWkt = SampleWkt;
    contents.Points = {
        {120.5, 250.25, 512.345678901234, 5301.1, true},
        {19999.75, 27999.5, 611.9999999999, 5161.000000001, false},
        {0, 0, 500, 5300, true},
        {1e4 / 3, 2e4 / 3, 555.0 / 7, 5250.0 / 3, true},
    };
    return contents;
}

// Returns the file's raw bytes, or an empty string if the file cannot be opened, so that whole
// files can be compared before and after a write.
std::string ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Has the shape of a FileWriteFunction (descriptor, buffer, size). Like a write to a full disk, it
// sets errno to ENOSPC and returns -1, so every write fails once it is installed as
// ReplacingFileWrite.
ssize_t FullDisk(int, const void *, std::size_t)
{
    errno = ENOSPC;
    return -1;
}

} // namespace

class TestPointsFile : public QObject {
    Q_OBJECT

private slots:
    void writtenAndReadBack_data();
    void writtenAndReadBack();
    void sourceYIsMinusTheRow();
    void residualsInPixels();
    void sampleAsQgisWritesIt();
    void olderHeaderRead();
    void unreadableLinesRefused_data();
    void unreadableLinesRefused();
    void failedWriteLeavesOldFile();
};

void TestPointsFile::writtenAndReadBack_data()
{
    QTest::addColumn<double>("toCrsUnits");
    QTest::addColumn<bool>("withCrs");
    // The factor converts the program's kilometres into the file's units: with 1000,
    // 512.345678901234 km is written as metres and divided back on reading.
    QTest::newRow("kilometres as metres, with a CRS") << 1000.0 << true;
    QTest::newRow("as they are, no CRS") << 1.0 << false;
}

void TestPointsFile::writtenAndReadBack()
{
    QFETCH(double, toCrsUnits);
    QFETCH(bool, withCrs);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath("sheet.points").toStdString();
    PointsFileContents written = Sample();
    if (!withCrs)
        written.CrsWkt.clear();
    // Both calls must be given the same factor, or the map values come back scaled by it.
    WritePointsFile(path, written, toCrsUnits);
    const PointsFileContents read = ReadPointsFile(path, toCrsUnits);

    QCOMPARE(read.CrsWkt, written.CrsWkt);
    QCOMPARE(read.Points.size(), written.Points.size());
    for (std::size_t i = 0; i < written.Points.size(); ++i) {
        const ControlPoint &a = written.Points[i], &b = read.Points[i];
        QCOMPARE(b.PixelX, a.PixelX); // the shortest text that reads back exactly
        QCOMPARE(b.PixelY, a.PixelY);
        // Through metres and back: within a rounding of the product.
        QVERIFY(std::abs(b.MapX - a.MapX) <= 2e-16 * std::abs(a.MapX));
        QVERIFY(std::abs(b.MapY - a.MapY) <= 2e-16 * std::abs(a.MapY));
        // With a factor of 1 nothing is multiplied, so the map values must come back bit for bit,
        // as the pixels do.
        if (toCrsUnits == 1) {
            QCOMPARE(b.MapX, a.MapX);
            QCOMPARE(b.MapY, a.MapY);
        }
        QCOMPARE(b.Enabled, a.Enabled);
    }
    const std::string text = ReadAll(folder.filePath("sheet.points"));
    // rfind at position 0 tests whether the text starts with the string. The CRS line comes first
    // when there is a WKT, and no "#CRS:" line at all is written when CrsWkt is empty.
    QCOMPARE(text.rfind("#CRS: PROJCRS[", 0) == 0, withCrs);
}

void TestPointsFile::sourceYIsMinusTheRow()
{
    PointsFileContents contents;
    contents.Points = {{120.5, 250.25, 512.5, 5301.5, true}};
    // The file's text, built without a file. With a factor of 1000, 512.5 km becomes 512500, row
    // 250.25 becomes sourceY -250.25, and with no residuals given dX, dY and residual are written
    // as 0.
    const std::string text = PointsFileText(contents, 1000);
    QCOMPARE(text, std::string("mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
                               "512500,5301500,120.5,-250.25,1,0,0,0\n"));
    // Parsing with the same factor divides the map values back and negates sourceY again.
    const PointsFileContents read = ParsePointsFileText(text, 1000);
    QCOMPARE(read.Points.at(0).PixelY, 250.25);
    QCOMPARE(read.Points.at(0).MapX, 512.5);
}

// dX, dY and residual: the map residual over the local scale, in pixels.
void TestPointsFile::residualsInPixels()
{
    PointsFileContents contents;
    contents.Points = {{10, 20, 1, 2, true}};
    PointResidual residual;
    residual.MapDX = 0.003;
    residual.MapDY = -0.004;
    residual.MapLength = 0.005;
    residual.PixelLength = 2; // 2.5 m a pixel
    const std::vector<PointResidual> residuals{residual};
    // The local scale is PixelLength over MapLength, 2 / 0.005 = 400 pixels per km. So dX = 0.003
    // × 400 = 1.2, dY = -0.004 × 400 = -1.6 and residual = 2, after the map 1,2 and pixel 10,-20
    // columns.
    const std::string text = PointsFileText(contents, 1, &residuals);
    QVERIFY2(text.find("\n1,2,10,-20,1,1.2,-1.6,2\n") != std::string::npos, text.c_str());
}

void TestPointsFile::sampleAsQgisWritesIt()
{
    // CR LF line ends, a blank line that is skipped, and residual columns whose values are not
    // read back. The result is three points from four data lines.
    const std::string sample = std::string("#CRS: ") + SampleWkt + "\r\n"
        "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\r\n"
        "512345.678,5301100.25,120.5,-250.25,1,0.312,-0.118,0.33357\r\n"
        "611999.5,5161000,19999.75,-27999.5,0,0,0,0\r\n"
        "\r\n"
        "500000,5300000,0,0,1,-0.5,0.25,0.559\r\n";
    const PointsFileContents read = ParsePointsFileText(sample, 1000);
    QCOMPARE(read.CrsWkt, std::string(SampleWkt));
    QCOMPARE(read.Points.size(), std::size_t(3));
    // The expected value is the metre figure divided by 1000. Exact comparison therefore holds
    // only when the reader divides in the same way.
    QCOMPARE(read.Points[0].MapX, 512345.678 / 1000);
    QCOMPARE(read.Points[0].MapY, 5301100.25 / 1000);
    QCOMPARE(read.Points[0].PixelX, 120.5);
    QCOMPARE(read.Points[0].PixelY, 250.25);
    QVERIFY(read.Points[0].Enabled);
    QVERIFY(!read.Points[1].Enabled);
    QCOMPARE(read.Points[1].PixelY, 27999.5);
    QCOMPARE(read.Points[2].PixelY, 0.0);
    // Negating the "0" sourceY can give -0.0, and QCOMPARE treats -0.0 as equal to 0.0, so signbit
    // checks that the row is a plain zero.
    QVERIFY(!std::signbit(read.Points[2].PixelY));
}

void TestPointsFile::olderHeaderRead()
{
    // The older column names pixelX and pixelY, five columns only. Without a factor, the map
    // values come back unscaled: "5302" reads as 5302.
    const PointsFileContents read = ParsePointsFileText(
        "mapX,mapY,pixelX,pixelY,enable\n"
        "512.5,5301.5,120,-250,0\n"
        "513,5302,130,-260,1\n");
    QVERIFY(read.CrsWkt.empty());
    QCOMPARE(read.Points.size(), std::size_t(2));
    // The older header's pixelY is negated too: -250 is row 250.
    QCOMPARE(read.Points[0].PixelY, 250.0);
    QVERIFY(!read.Points[0].Enabled);
    QCOMPARE(read.Points[1].MapY, 5302.0);
    QVERIFY(read.Points[1].Enabled);
}

void TestPointsFile::unreadableLinesRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("a word for a number")
        << "mapX,mapY,sourceX,sourceY,enable\n1,2,3,-4,1\n1,north,3,-4,1\n"
        << "Line 3 of the control points file cannot be read: \"north\" is not a number";
    QTest::newRow("a short row")
        << "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n1,2,3\n"
        << "Line 2 of the control points file cannot be read: it has 3 fields where 5 are needed";
    QTest::newRow("no header")
        << "1,2,3,-4,1\n"
        << "Line 1 of the control points file cannot be read: the header names no mapX, mapY, sourceX and sourceY";
    QTest::newRow("nothing") << "" << "The control points file has no header line";
}

void TestPointsFile::unreadableLinesRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        ParsePointsFileText(text.toStdString());
        QFAIL("read");
    } catch (const DigitizerError &error) {
        QCOMPARE(QString(error.what()), message);
    }
}

void TestPointsFile::failedWriteLeavesOldFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.filePath("sheet.points").toStdString();
    WritePointsFile(path, Sample());
    const std::string before = ReadAll(folder.filePath("sheet.points"));
    PointsFileContents changed = Sample();
    changed.Points.resize(1);
    // The current write hook is kept so it can be put back once the failing write has been tried.
    const FileWriteFunction write = ReplacingFileWrite;
    ReplacingFileWrite = FullDisk;
    QVERIFY_THROWS_EXCEPTION(InOutError, WritePointsFile(path, changed));
    ReplacingFileWrite = write;
    // The failed replacement leaves the old file's bytes as they were.
    QCOMPARE(ReadAll(folder.filePath("sheet.points")), before);
    // No temporary file is left beside it: the folder holds only sheet.points.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"sheet.points"});
}

QTEST_GUILESS_MAIN(TestPointsFile)
#include "tst_pointsfile.moc"
