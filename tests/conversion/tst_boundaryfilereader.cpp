// Boundary files read back as segments: what Save writes reads as it was journalled, and every
// way a file can be malformed is reported at its line before a segment is given out.

#include "conversion/BoundaryFileError.h"
#include "conversion/BoundaryFileReader.h"
#include "errors/Errors.h"
#include "export/BoundaryLines.h"

#include "support/FileBytes.h"

#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// A plain copy of a MapSegment's coordinates and its closed flag, so that what is read and what is
// expected can be compared with == and printed by Describe.
struct ExpectedSegment {
    std::vector<std::pair<double, double>> Points; // X, Y as MapPoint holds them
    bool Closed = false;
};
using ExpectedSegments = std::vector<ExpectedSegment>;

const QByteArray Header = "{ QORN Digitizer Version 3.0 (32-bit) }\r\n"
                          "{ BDY file creation date: 13/12/2025 }\r\n"
                          "{ BitMap image name: C:\\Maps\\Scan 1.bmp }\r\n"
                          "{ BitMap calibration co-ordinates:    102 87 1630 1205 }\r\n"
                          "{ Map calibration co-ordinates: 250.0000 300.0000 280.5000 325.2500 }\r\n";

// The file Save writes for a closed triangle-less polygon and an open line: the reference case.
const QByteArray SavedBody = "251.2346,301.5000\r\n"
                             "252.0000,302.0313\r\n"
                             "251.2346,301.5000\r\n"
                             "-1\r\n"
                             "-0.0000,1234567.8910\r\n"
                             "261.0000,310.4000\r\n"
                             "-1\r\n";

// The first segment is closed because its last line repeats the text of its first. "-0.0000" reads
// as -0.0, and 1234567.8910 as 1234567.891.
const ExpectedSegments SavedSegments = {
    {{{251.2346, 301.5}, {252.0, 302.0313}, {251.2346, 301.5}}, true},
    {{{-0.0, 1234567.891}, {261.0, 310.4}}, false},
};

// Calls Next until it returns false and copies each point's X and Y. It does not rewind, so a
// second call without Rewind returns nothing.
ExpectedSegments ReadAll(SegmentSource &source)
{
    ExpectedSegments read;
    MapSegment segment;
    while (source.Next(segment)) {
        ExpectedSegment &copy = read.emplace_back();
        copy.Closed = segment.Closed;
        for (const MapPoint &point : segment.Points)
            copy.Points.emplace_back(point.X, point.Y);
    }
    return read;
}

// Turns every CR LF into LF. The argument is taken by value, so the caller's array stays as it
// was.
QByteArray Lf(QByteArray crlf)
{
    return crlf.replace("\r\n", "\n");
}

// A readable form for failure messages. std::to_string keeps only six decimals, so the tests also
// compare the point vectors exactly.
std::string Describe(const ExpectedSegments &segments)
{
    std::string text;
    for (const ExpectedSegment &segment : segments) {
        text += segment.Closed ? "closed:" : "open:";
        for (const auto &[x, y] : segment.Points)
            text += " " + std::to_string(x) + "/" + std::to_string(y);
        text += "\n";
    }
    return text;
}

} // namespace

// Required so that ExpectedSegments can be a column in QTest::addColumn.
Q_DECLARE_METATYPE(ExpectedSegments)

class TestBoundaryFileReader : public QObject {
    Q_OBJECT

private:
    // One temporary folder lives as long as the test object. Put reuses the name a.bdy, so each
    // data row overwrites the file of the row before it.
    QTemporaryDir folder_;

    // Writes the bytes and returns the path. A failed write ends the whole run with qFatal,
    // because QVERIFY cannot return from a function that returns a value.
    QString Put(const QByteArray &bytes, const QString &name = QStringLiteral("a.bdy"))
    {
        const QString path = folder_.filePath(name);
        if (!FileBytes::Put(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void goodFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ExpectedSegments>("segments");
        QTest::addColumn<bool>("degrees");

        QTest::newRow("as Save writes it") << Header + SavedBody << SavedSegments << false;
        QTest::newRow("LF line ends") << Lf(Header + SavedBody) << SavedSegments << false;
        // SavedBody.left(40) covers two 19-byte lines and "25" of the third. Those first two lines
        // end in LF, and the rest keep CR LF.
        QTest::newRow("line ends mixed") << Header + Lf(SavedBody.left(40)) + SavedBody.mid(40)
                                         << SavedSegments << false;
        QByteArray noLastEnd = Header + SavedBody;
        // chop(2) removes the CR LF after the final -1, so the file ends in "-1".
        noLastEnd.chop(2);
        QTest::newRow("no line end after the final -1") << noLastEnd << SavedSegments << false;
        // With no point there are no segments, and goodFiles expects Units() to be empty.
        QTest::newRow("no points: the header and a lone -1") << Header + "-1\r\n" << ExpectedSegments {} << false;
        // In degree form "+" separates the numbers and latitude comes first: "52.2500+-4.0123"
        // gives X -4.0123 and Y 52.25.
        QTest::newRow("degrees: latitude first, X is the longitude")
            << Header + "52.2500+-4.0123\r\n53.0000+-3.5000\r\n-1\r\n"
            << ExpectedSegments {{{{-4.0123, 52.25}, {-3.5, 53.0}}, false}} << true;
        QTest::newRow("negative values") << Header + "-12.5000,-0.0001\r\n-0.0000,-7.0000\r\n-1\r\n"
                                         << ExpectedSegments {{{{-12.5, -0.0001}, {-0.0, -7.0}}, false}} << false;
        QTest::newRow("scientific form in kilometres")
            << Header + "1.500000E+0040,-1.500000E+0040\r\n1.0000,2.0000\r\n-1\r\n"
            << ExpectedSegments {{{{1.5e40, -1.5e40}, {1.0, 2.0}}, false}} << false;
        // The exponent's "+" is not the separator: the number is read whole first.
        QTest::newRow("scientific form in degrees")
            << Header + "1.500000E+0040+-1.500000E+0040\r\n-1.500000E+0040+1.0000\r\n-1\r\n"
            << ExpectedSegments {{{{-1.5e40, 1.5e40}, {1.0, -1.5e40}}, false}} << true;
        // The reader accepts "1.", ".5" and exponents in either case, not only the fixed four
        // decimals that Save writes.
        QTest::newRow("any decimal number") << Header + "1,2\r\n1.,.5\r\n1e3,2E-2\r\n-1\r\n"
                                            << ExpectedSegments {{{{1, 2}, {1, 0.5}, {1000, 0.02}}, false}}
                                            << false;
        QTest::newRow("one point is no closed polygon") << Header + "5.0000,5.0000\r\n-1\r\n"
                                                        << ExpectedSegments {{{{5, 5}}, false}} << false;
        QTest::newRow("two points the same are closed") << Header + "5.0000,5.0000\r\n5.0000,5.0000\r\n-1\r\n"
                                                        << ExpectedSegments {{{{5, 5}, {5, 5}}, true}} << false;
        // Close Polygon copies the first point's line: a hand-made line of the same value is not it.
        QTest::newRow("same value in other text: open") << Header + "5.0000,5.0000\r\n6,6\r\n5,5\r\n-1\r\n"
                                                        << ExpectedSegments {{{{5, 5}, {6, 6}, {5, 5}}, false}}
                                                        << false;
        // The first segment passes through its start again, but its last line "2,2" is not its
        // first line "1,1", so it stays open.
        QTest::newRow("closed only where the last line is the first")
            << Header + "1,1\r\n2,2\r\n1,1\r\n2,2\r\n-1\r\n3,3\r\n4,4\r\n3,3\r\n-1\r\n"
            << ExpectedSegments {{{{1, 1}, {2, 2}, {1, 1}, {2, 2}}, false}, {{{3, 3}, {4, 4}, {3, 3}}, true}}
            << false;
    }
    void goodFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ExpectedSegments, segments);
        QFETCH(bool, degrees);
        // The constructor checks the whole file, so the counts and the units are known before the
        // first Next.
        BoundaryFileReader reader(Put(bytes).toStdString());
        QCOMPARE(reader.DegreeUnits(), degrees);
        // Units has a value only once there is a point to take the units from.
        QCOMPARE(reader.Units().has_value(), !segments.empty());
        QCOMPARE(reader.SegmentCount(), std::int64_t(segments.size()));
        std::int64_t points = 0;
        for (const ExpectedSegment &segment : segments)
            points += std::int64_t(segment.Points.size());
        QCOMPARE(reader.PointCount(), points);
        const ExpectedSegments read = ReadAll(reader);
        QCOMPARE(Describe(read), Describe(segments));
        // Exact: the same text read twice gives the same double, and from_chars rounds correctly.
        QVERIFY(read.size() == segments.size());
        for (std::size_t i = 0; i < read.size(); ++i)
            QVERIFY2(read[i].Points == segments[i].Points, Describe({read[i]}).c_str());
        // Once at the end, nothing more until Rewind.
        MapSegment segment;
        // After the last segment Next keeps returning false; only Rewind starts the file again.
        QVERIFY(!reader.Next(segment));
        reader.Rewind();
        QCOMPARE(Describe(ReadAll(reader)), Describe(segments));
        reader.Rewind();
        while (reader.Next(segment))
            for (const MapPoint &point : segment.Points)
                QVERIFY(!point.HasPixel); // a boundary file knows no pixels
    }

    void malformedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("problem");

        const QByteArray firstLines = Header.left(Header.indexOf("{ BitMap calibration"));
        QTest::newRow("empty") << QByteArray() << 1 << "not a boundary file (empty)";
        QTest::newRow("header cut short") << firstLines << 3 << "truncated: the header has 3 of its 5 lines";
        QTest::newRow("header only, no -1") << Header << 5 << "truncated: the file ends without its final -1";
        QTest::newRow("header line not in braces")
            << QByteArray(Header).replace("{ BDY file creation date: 13/12/2025 }", "BDY file creation date")
            << 2 << "not a boundary file (header line not in braces): BDY file creation date";
        QTest::newRow("four header lines, then points") << firstLines + "{ one more }\r\n1,2\r\n-1\r\n" << 5
                                                        << "not a boundary file (header line not in braces): 1,2";
        // The length 16 is given because the bytes contain NULs, where a char* constructor would
        // stop. The quoted first line is everything before the first CR LF, read as Latin-1.
        QTest::newRow("a picture named by mistake") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << 1
                                                    << QString::fromLatin1("not a boundary file (header line not in braces): \x89PNG");
        QTest::newRow("bad number") << Header + "12.5000,3.0000\r\n12.5;3\r\n-1\r\n" << 7 << "not a point: 12.5;3";
        QTest::newRow("a -1 first") << Header + "-1\r\n1,2\r\n-1\r\n" << 6
                                    << "a -1 first: the first segment needs no -1 before it";
        QTest::newRow("two -1 in a row") << Header + "1,2\r\n-1\r\n-1\r\n3,4\r\n-1\r\n" << 8
                                         << "an empty segment: -1 twice in a row";
        QTest::newRow("two -1 at the end") << Header + "1,2\r\n-1\r\n-1\r\n" << 8
                                           << "an empty segment: -1 twice in a row";
        QTest::newRow("missing final -1") << Header + "1,2\r\n3,4\r\n" << 7
                                          << "truncated: the file ends without its final -1";
        QTest::newRow("missing final -1 of a later segment") << Header + "1,2\r\n-1\r\n3,4" << 8
                                                             << "truncated: the file ends without its final -1";
        // Strict: Save writes no blanks, and a closed polygon is known by its last line being its
        // first, which a blank at the end would silently break.
        QTest::newRow("trailing blank") << Header + "1,2 \r\n-1\r\n" << 6 << "not a point: 1,2 ";
        // Characters that cannot be printed, such as a tab or a lone CR, appear as "?" in the
        // quoted line.
        QTest::newRow("trailing tab") << Header + "1,2\t\r\n-1\r\n" << 6 << "not a point: 1,2?";
        QTest::newRow("leading blank") << Header + " 1,2\r\n-1\r\n" << 6 << "not a point:  1,2";
        QTest::newRow("blank inside") << Header + "1, 2\r\n-1\r\n" << 6 << "not a point: 1, 2";
        QTest::newRow("an empty line") << Header + "1,2\r\n\r\n-1\r\n" << 7 << "not a point: ";
        QTest::newRow("-1 with blanks") << Header + "1,2\r\n-1 \r\n" << 7 << "not a point: -1 ";
        QTest::newRow("three figures") << Header + "1,2,3\r\n-1\r\n" << 6 << "not a point: 1,2,3";
        QTest::newRow("one figure") << Header + "1.0000\r\n-1\r\n" << 6 << "not a point: 1.0000";
        QTest::newRow("decimal comma") << Header + "1,5;2,5\r\n-1\r\n" << 6 << "not a point: 1,5;2,5";
        QTest::newRow("leading plus") << Header + "+1,2\r\n-1\r\n" << 6 << "not a point: +1,2";
        // "inf" and "nan" are refused, although std::from_chars would accept them.
        QTest::newRow("infinity") << Header + "inf,2\r\n-1\r\n" << 6 << "not a point: inf,2";
        QTest::newRow("not a number") << Header + "1+nan\r\n-1\r\n" << 6 << "not a point: 1+nan";
        QTest::newRow("exponent without digits") << Header + "1.5E+,2\r\n-1\r\n" << 6 << "not a point: 1.5E+,2";
        // 1e400 is beyond the largest double, about 1.8e308, and gets its own message rather than
        // "not a point".
        QTest::newRow("too large for a double") << Header + "1,2\r\n1e400,2\r\n-1\r\n" << 7
                                                << "number out of range: 1e400,2";
        QTest::newRow("degrees among kilometres") << Header + "1,2\r\n-1\r\n3,4\r\n52.2500+-4.0123\r\n-1\r\n" << 9
                                                  << "a point in degrees among points in kilometres: 52.2500+-4.0123";
        QTest::newRow("kilometres among degrees") << Header + "52.2500+-4.0123\r\n1,2\r\n-1\r\n" << 7
                                                  << "a point in kilometres among points in degrees: 1,2";
        // CR alone ends no line: the program writes CR LF.
        QTest::newRow("CR line ends") << Header + "1,2\r-1\r" << 6 << "not a point: 1,2?-1";
        QTest::newRow("line too long") << Header + QByteArray(70000, '7') + "\r\n-1\r\n" << 6
                                       << "line too long (over 65536 characters)";
        QTest::newRow("line too long, without a line end") << Header + "1,2\r\n" + QByteArray(300000, '7') << 7
                                                           << "line too long (over 65536 characters)";
        // Only the first 40 characters of a quoted line are shown, followed by "...".
        QTest::newRow("quoted lines are held short") << Header + QByteArray(50, 'x') + "\r\n-1\r\n" << 6
                                                     << "not a point: " + QString(40, 'x') + "...";
    }
    void malformedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, problem);
        // A name with a blank shows that the message starts with the path as given, then ":line:
        // problem".
        const std::string path = Put(bytes, QStringLiteral("Maps a.bdy")).toStdString();
        try {
            BoundaryFileReader reader(path);
            QFAIL("accepted");
        } catch (const BoundaryFileError &error) {
            QCOMPARE(QString::fromStdString(error.File()), QString::fromStdString(path));
            QCOMPARE(error.Line(), std::int64_t(line));
            QCOMPARE(QString::fromLatin1(error.what()),
                     QString::fromStdString(path) + ":" + QString::number(line) + ": " + problem);
        }
    }

    // Line numbers stay right across the buffer's refills, deep into a large file.
    void errorsDeepInALargeFileNameTheirLine()
    {
        // About 200000 lines of some 20 bytes each, so the bad line lies far beyond any single
        // read of the file.
        QByteArray bytes = Header;
        const int badLine = 200003;
        for (int line = 6; line < badLine; ++line)
            bytes += QByteArray::number(line) + ".0000," + QByteArray::number(line % 977) + ".5000\r\n";
        bytes += "1.0000,2.0000x\r\n3,4\r\n-1\r\n";
        try {
            BoundaryFileReader reader(Put(bytes).toStdString());
            QFAIL("accepted");
        } catch (const BoundaryFileError &error) {
            QCOMPARE(error.Line(), std::int64_t(badLine));
        }
    }

    // Lines cut by the buffer's end are joined again, at every cut, and CR LF split across
    // two reads is one line end.
    void largeFilesReadWhole()
    {
        QByteArray bytes = Header;
        ExpectedSegments expected;
        std::mt19937 random(7);
        int line = 0;
        for (int segment = 0; segment < 40; ++segment) {
            ExpectedSegment &points = expected.emplace_back();
            // Between 1 and 5000 points per segment, so segment ends fall at no regular place in
            // the file.
            const int count = 1 + int(random() % 5000);
            for (int i = 0; i < count; ++i, ++line) {
                // Quarters are exact in binary and in four decimals.
                const double x = (line % 100000) / 4.0;
                const double y = -(line % 777) / 4.0;
                points.Points.emplace_back(x, y);
                bytes += QByteArray::number(x, 'f', 4) + "," + QByteArray::number(y, 'f', 4)
                    + ((line % 3) != 0 ? "\r\n" : "\n");
            }
            bytes += "-1\r\n";
        }
        // 4 × 4 × 65536 bytes is 1 MiB, which makes sure the file is large and not just a few
        // lines.
        QVERIFY(bytes.size() > 4 * 4 * 65536);
        BoundaryFileReader reader(Put(bytes).toStdString());
        QCOMPARE(reader.SegmentCount(), std::int64_t(40));
        QCOMPARE(reader.PointCount(), std::int64_t(line));
        // Two passes with Rewind between them must give the same segments, after the constructor's
        // check has already read the file once.
        for (int pass = 0; pass < 2; ++pass) {
            const ExpectedSegments read = ReadAll(reader);
            QCOMPARE(read.size(), expected.size());
            for (std::size_t i = 0; i < read.size(); ++i)
                QVERIFY2(read[i].Points == expected[i].Points, qPrintable(QString("segment %1").arg(i)));
            reader.Rewind();
        }
    }

    // Rewind half-way through starts again from the first segment.
    void rewindPartWay()
    {
        // The reader stops after the first of the two segments.
        BoundaryFileReader reader(Put(Header + SavedBody).toStdString());
        MapSegment segment;
        QVERIFY(reader.Next(segment));
        reader.Rewind();
        QCOMPARE(Describe(ReadAll(reader)), Describe(SavedSegments));
    }

    // Every line Save writes reads back as the value it was written from, to its four decimals,
    // and writing what was read gives the same line again.
    void linesSaveWritesReadBack()
    {
        std::mt19937_64 random(11);
        std::uniform_real_distribution<double> spread(-1e6, 1e6);
        // Signed zeros, values at the four-decimal rounding edge, and magnitudes large enough to
        // be written in scientific form, as 1.5e40 is elsewhere in this file.
        std::vector<double> values = {0.0, -0.0, 0.00005, -0.00004, 1e30, -1.33e36, 1.5e40, -2e300};
        for (int i = 0; i < 2000; ++i)
            values.push_back(spread(random));
        for (const bool degrees : {false, true}) {
            QByteArray bytes = Header;
            std::vector<std::string> lines;
            // 2008 values make 1004 lines, each taking one pair as MapX and MapY.
            for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
                JournalRecord record;
                record.MapX = values[i];
                record.MapY = values[i + 1];
                lines.push_back(PointLine(record, degrees));
                bytes += QByteArray::fromStdString(lines.back()) + "\r\n";
            }
            bytes += "-1\r\n";
            BoundaryFileReader reader(Put(bytes).toStdString());
            QCOMPARE(reader.DegreeUnits(), degrees);
            MapSegment segment;
            QVERIFY(reader.Next(segment));
            QCOMPARE(segment.Points.size(), lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const MapPoint &point = segment.Points[i];
                const double x = values[2 * i];
                const double y = values[2 * i + 1];
                // The allowance is half of the fourth decimal plus a relative 1e-6, which covers
                // the significant digits of the scientific form.
                QVERIFY2(std::abs(point.X - x) <= 0.00005 + std::abs(x) * 1e-6, lines[i].c_str());
                QVERIFY2(std::abs(point.Y - y) <= 0.00005 + std::abs(y) * 1e-6, lines[i].c_str());
                JournalRecord again;
                again.MapX = point.X;
                again.MapY = point.Y;
                // Writing the value that was read gives the same line again, so text that has been
                // read and saved once stays as it is.
                QCOMPARE(PointLine(again, degrees), lines[i]);
            }
        }
    }

    void headerFields_data()
    {
        QTest::addColumn<QByteArray>("imageLine");
        QTest::addColumn<QByteArray>("pixelLine");
        QTest::addColumn<QByteArray>("mapLine");
        QTest::addColumn<QString>("bitmapPath");
        QTest::addColumn<QString>("pixels");
        QTest::addColumn<QString>("map");

        // The map corners are printed with QString's default number format, so 250.0000 shows as
        // 250 and 1.500000E+0040 as 1.5e+40.
        QTest::newRow("as Save writes it")
            << QByteArray("{ BitMap image name: C:\\Maps\\Scan 1.bmp }")
            << QByteArray("{ BitMap calibration co-ordinates:    102 87 1630 1205 }")
            << QByteArray("{ Map calibration co-ordinates: 250.0000 300.0000 280.5000 325.2500 }")
            << "C:\\Maps\\Scan 1.bmp" << "102 87 1630 1205" << "250 300 280.5 325.25";
        // The path is everything between "name: " and " }", so the extra blank at each end belongs
        // to it.
        QTest::newRow("blanks at the ends of the path are the path's")
            << QByteArray("{ BitMap image name:  /maps/a b.bmp  }")
            << QByteArray("{ BitMap calibration co-ordinates:    -3 0 12000 9000 }")
            << QByteArray("{ Map calibration co-ordinates: -4.0123 52.2500 1.500000E+0040 -7.2500 }")
            << " /maps/a b.bmp " << "-3 0 12000 9000" << "-4.0123 52.25 1.5e+40 -7.25";
        QTest::newRow("saved before a calibration")
            << QByteArray("{ BitMap image name:  }")
            << QByteArray("{ BitMap calibration co-ordinates:     }")
            << QByteArray("{ Map calibration co-ordinates:  }")
            << "" << "none" << "none";
        // Each field falls back on its own: the image line has no label, the pixel line has three
        // figures, and the map line uses a decimal comma.
        QTest::newRow("lines of other forms")
            << QByteArray("{ a picture }")
            << QByteArray("{ BitMap calibration co-ordinates:    102 87 1630 }")
            << QByteArray("{ Map calibration co-ordinates: 250.0000 300,0000 280.5000 325.2500 }")
            << "" << "none" << "none";
        // Pixel corners must be whole numbers and map corners exactly four figures, or the field
        // is left empty.
        QTest::newRow("five figures, fractional pixels")
            << QByteArray("{ BitMap image name: x.bmp }")
            << QByteArray("{ BitMap calibration co-ordinates:    102.5 87 1630 1205 }")
            << QByteArray("{ Map calibration co-ordinates: 1 2 3 4 5 }")
            << "x.bmp" << "none" << "none";
    }
    void headerFields()
    {
        QFETCH(QByteArray, imageLine);
        QFETCH(QByteArray, pixelLine);
        QFETCH(QByteArray, mapLine);
        QFETCH(QString, bitmapPath);
        QFETCH(QString, pixels);
        QFETCH(QString, map);
        // The first two header lines, the ones these rows do not replace.
        const QByteArray firstLines = Header.left(Header.indexOf("{ BitMap image name"));
        BoundaryFileReader reader(
            Put(firstLines + imageLine + "\r\n" + pixelLine + "\r\n" + mapLine + "\r\n-1\r\n").toStdString());
        const BoundaryFileHeader &header = reader.Header();
        // Lines keeps each header line as it was written, braces included, without its line end.
        QCOMPARE(QByteArray::fromStdString(header.Lines[0]), QByteArray("{ QORN Digitizer Version 3.0 (32-bit) }"));
        QCOMPARE(QByteArray::fromStdString(header.Lines[2]), imageLine);
        QCOMPARE(QByteArray::fromStdString(header.Lines[4]), mapLine);
        QCOMPARE(QString::fromStdString(header.BitmapPath), bitmapPath);
        const QString readPixels = header.PixelCorners
            ? QString("%1 %2 %3 %4").arg(header.PixelCorners->X0).arg(header.PixelCorners->Y0)
                  .arg(header.PixelCorners->X1).arg(header.PixelCorners->Y1)
            : QString("none");
        QCOMPARE(readPixels, pixels);
        const QString readMap = header.MapCorners
            ? QString("%1 %2 %3 %4").arg(header.MapCorners->E0).arg(header.MapCorners->N0)
                  .arg(header.MapCorners->E1).arg(header.MapCorners->N1)
            : QString("none");
        QCOMPARE(readMap, map);
    }

    // A file changed after it was checked is checked again as it is read: never other segments.
    void aFileChangedSinceItWasCheckedIsRefused()
    {
        const QString path = Put(Header + SavedBody);
        BoundaryFileReader reader(path.toStdString());
        // The file is overwritten after the constructor checked it. After Rewind, Next must find
        // the bad line and throw rather than hand out segments from the new content.
        QVERIFY(FileBytes::Put(path, Header + "1,2\r\n3;4\r\n-1\r\n"));
        reader.Rewind();
        MapSegment segment;
        QVERIFY_THROWS_EXCEPTION(BoundaryFileError, reader.Next(segment));
        // A rewritten file that lost its final -1 is refused in the same way.
        QVERIFY(FileBytes::Put(path, Header + "1,2\r\n"));
        reader.Rewind();
        QVERIFY_THROWS_EXCEPTION(BoundaryFileError, reader.Next(segment));
    }

    void filesThatCannotBeRead()
    {
        QVERIFY_THROWS_EXCEPTION(InOutError, BoundaryFileReader(folder_.filePath("none.bdy").toStdString()));
        // A directory is refused as a file that cannot be read, just as a missing file is.
        QVERIFY_THROWS_EXCEPTION(InOutError, BoundaryFileReader(folder_.path().toStdString()));
        const QByteArray pipe = folder_.filePath("pipe.bdy").toLocal8Bit();
        // mkfifo makes a named pipe, and the reader refuses it with a separate error because it is
        // not a regular file.
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        QVERIFY_THROWS_EXCEPTION(NotRegularFileError, BoundaryFileReader(pipe.toStdString()));
    }
};

// The slots are run without any Qt application object.
QTEST_APPLESS_MAIN(TestBoundaryFileReader)
#include "tst_boundaryfilereader.moc"
