// The lines of the boundary file and the date text, one builder at a time.

#include "export/BoundaryLines.h"
#include "export/TodayText.h"

#include <QDate>
#include <QLocale>
#include <QTest>

#include <string>

namespace {

// Only the map coordinates are set, so every other field of the record keeps what a
// default-constructed JournalRecord holds.
JournalRecord Point(double mapX, double mapY)
{
    JournalRecord record;
    record.MapX = mapX;
    record.MapY = mapY;
    return record;
}

} // namespace

// Each name_data slot adds rows, and QtTest runs the slot of the same name once per row, fetching
// the columns by name.
class TestBoundaryLines : public QObject {
    Q_OBJECT

private slots:
    void pointLine_data();
    void pointLine();
    void pointLineIgnoresFlagAndPixels();
    void headerLines_data();
    void headerLines();
    void formatDayText_data();
    void formatDayText();
    void dateSeparator_data();
    void dateSeparator();
    void todayTextIsToday();
};

// Kilometre lines are "x,y" with four decimals. Degree lines put MapY first and join the two with
// '+'.
void TestBoundaryLines::pointLine_data()
{
    QTest::addColumn<double>("mapX");
    QTest::addColumn<double>("mapY");
    QTest::addColumn<bool>("degrees");
    QTest::addColumn<QString>("expected");

    QTest::newRow("km, rounded to four decimals") << 251.23456 << 301.5 << false << "251.2346,301.5000";
    // 0.03125 is exactly 1/32 in binary, so 302.03125 is a true tie at the fourth decimal and must
    // round away from zero to 302.0313.
    QTest::newRow("km, tie away from zero") << 252.0 << 302.03125 << false << "252.0000,302.0313";
    QTest::newRow("km, tiny negative keeps its sign") << -0.00001 << 1234567.891 << false
                                                      << "-0.0000,1234567.8910";
    QTest::newRow("km, carry into a new digit") << 260.99996 << 310.4 << false << "261.0000,310.4000";
    // A negative zero keeps its minus sign in the written text.
    QTest::newRow("km, negative zero") << -0.0 << 0.0 << false << "-0.0000,0.0000";
    QTest::newRow("km, negative tie") << -0.03125 << -12.5 << false << "-0.0313,-12.5000";
    // The integer part is written in full, however many digits it has.
    QTest::newRow("km, wider than fifteen, never cut") << 123456789012.3456 << 1.0 << false
                                                        << "123456789012.3456,1.0000";
    // Values this large are written with six decimals, an upper-case E, a sign and a four-digit
    // exponent.
    QTest::newRow("km, scientific") << 1.5e40 << -1.5e40 << false
                                    << "1.500000E+0040,-1.500000E+0040";
    QTest::newRow("km, below one") << 0.5 << 0.0 << false << "0.5000,0.0000";
    // MapY (52.25) comes first and MapX follows the '+', so a negative longitude gives "+-".
    QTest::newRow("degrees, latitude first") << -4.0123 << 52.25 << true << "52.2500+-4.0123";
    // -3.99999 rounds to -4.0000 at four decimals, carrying into the whole degree.
    QTest::newRow("degrees, rounding to a whole degree") << -3.99999 << 52.2513 << true
                                                         << "52.2513+-4.0000";
    QTest::newRow("degrees, both positive") << 13.5 << 52.0 << true << "52.0000+13.5000";
    QTest::newRow("degrees, negative zero longitude") << -0.0 << 51.4779 << true << "51.4779+-0.0000";
    QTest::newRow("degrees, southern hemisphere") << 151.2093 << -33.8688 << true
                                                  << "-33.8688+151.2093";
}

void TestBoundaryLines::pointLine()
{
    QFETCH(double, mapX);
    QFETCH(double, mapY);
    QFETCH(bool, degrees);
    QFETCH(QString, expected);
    // PointLine returns a std::string, which is turned into a QString so it can be compared with
    // the row's expected text.
    QCOMPARE(QString::fromStdString(PointLine(Point(mapX, mapY), degrees)), expected);
}

// The start flag and pixel coordinates must not change the line in either unit mode. Only MapX and
// MapY are used.
void TestBoundaryLines::pointLineIgnoresFlagAndPixels()
{
    JournalRecord plain = Point(1.25, 2.5);
    JournalRecord start = plain;
    start.StartFlag = 7;
    start.PixelX = -40;
    start.PixelY = 99999;
    for (const bool degrees : {false, true})
        QCOMPARE(PointLine(start, degrees), PointLine(plain, degrees));
}

// kind picks the builder to call. The input is a QByteArray so raw bytes reach the builder
// unchanged.
void TestBoundaryLines::headerLines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("version") << "version" << QByteArray("Version 3.0 (32-bit)")
                             << QByteArray("{ QORN Digitizer Version 3.0 (32-bit) }");
    // With empty text, the blank after the label and the blank before the brace both stay.
    QTest::newRow("empty version") << "version" << QByteArray() << QByteArray("{ QORN Digitizer  }");
    QTest::newRow("date") << "date" << QByteArray("13/12/2025")
                          << QByteArray("{ BDY file creation date: 13/12/2025 }");
    QTest::newRow("short date") << "date" << QByteArray("1/2/2026")
                                << QByteArray("{ BDY file creation date: 1/2/2026 }");
    // The date part is cut to ten characters, here "2025-12-13". Together with the 26 characters
    // of "{ BDY file creation date: ", that makes the 36.
    QTest::newRow("date longer than its room is held to 36") << "date" << QByteArray("2025-12-13 extra")
                                                             << QByteArray("{ BDY file creation date: 2025-12-13 }");
    QTest::newRow("path with blanks unchanged") << "image" << QByteArray("C:\\Maps\\Scan 1.bmp")
                                                << QByteArray("{ BitMap image name: C:\\Maps\\Scan 1.bmp }");
    QTest::newRow("posix path with blanks") << "image" << QByteArray("/home/ann/My Maps/scan  2.bmp")
                                            << QByteArray("{ BitMap image name: /home/ann/My Maps/scan  2.bmp }");
    // CR and LF are each replaced by one blank on their own, so the "\r\n" pair becomes two
    // blanks.
    QTest::newRow("CR and LF in a path become blanks") << "image" << QByteArray("/maps/a\rb\nc\r\n.bmp")
                                                       << QByteArray("{ BitMap image name: /maps/a b c  .bmp }");
    // Bytes above 0x7F and the tab pass through byte for byte.
    QTest::newRow("8-bit and tab bytes kept") << "image" << QByteArray("/maps/K\xc3\xb6ln\t1.bmp")
                                              << QByteArray("{ BitMap image name: /maps/K\xc3\xb6ln\t1.bmp }");
    QTest::newRow("no bitmap chosen") << "image" << QByteArray() << QByteArray("{ BitMap image name:  }");
}

void TestBoundaryLines::headerLines()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // Any kind other than "version" or "date" goes to ImageNameLine.
    const std::string text = input.toStdString();
    std::string line;
    if (kind == "version")
        line = VersionLine(text);
    else if (kind == "date")
        line = DateLine(text);
    else
        line = ImageNameLine(text);
    QCOMPARE(QByteArray::fromStdString(line), expected);
}

// Day and month are written without leading zeros and the year is padded to four digits. The whole
// text is held to ten characters.
void TestBoundaryLines::formatDayText_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two-digit day and month") << 13 << 12 << 2025 << '/' << "13/12/2025";
    QTest::newRow("no leading zeros") << 1 << 2 << 2026 << '/' << "1/2/2026";
    QTest::newRow("dot separator") << 13 << 12 << 2025 << '.' << "13.12.2025";
    QTest::newRow("dash separator") << 9 << 10 << 2024 << '-' << "9-10-2024";
    QTest::newRow("year padded to four digits") << 5 << 6 << 987 << '/' << "5/6/0987";
    // "31/12/12345" is eleven characters long, so the cut to ten drops the year's last digit.
    QTest::newRow("five-digit year cut to ten") << 31 << 12 << 12345 << '/' << "31/12/1234";
}

void TestBoundaryLines::formatDayText()
{
    QFETCH(int, day);
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(char, separator);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(FormatDayText(day, month, year, separator)), expected);
}

// The separator is the first ASCII non-letter in the format that is not a blank, not inside quotes
// and not a direction mark. If there is none, it falls back to '/'.
void TestBoundaryLines::dateSeparator_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<char>("expected");

    QTest::newRow("slash") << "M/d/yy" << '/';
    QTest::newRow("dot") << "dd.MM.yy" << '.';
    QTest::newRow("dash") << "yyyy-MM-dd" << '-';
    QTest::newRow("after a blank and a dot") << "y. MM. dd." << '.';
    // The quotes and the letters between them are passed over, so the first separator found is the
    // '/'.
    QTest::newRow("quoted letters skipped") << "d'de'MMM/yy" << '/';
    QTest::newRow("no separator") << "d MMM yyyy" << '/';
    QTest::newRow("empty format") << "" << '/';
    // U+200F (right-to-left mark) sits before each dot. It is skipped, so the dot is still found.
    QTest::newRow("right-to-left mark skipped") << QString::fromUtf8("d\u200f.M\u200f.yyyy") << '.';
    // The CJK characters count as letters, so nothing qualifies and '/' is used.
    QTest::newRow("ideographs are letters") << QString::fromUtf8("yyyy\u5e74M\u6708d\u65e5") << '/';
    // U+3001 is punctuation but not ASCII, so it is never returned.
    QTest::newRow("non-ASCII punctuation falls back") << QString::fromUtf8("d\u3001M\u3001yyyy") << '/';
}

void TestBoundaryLines::dateSeparator()
{
    QFETCH(QString, format);
    QFETCH(char, expected);
    QCOMPARE(DateSeparatorOf(format), expected);
}

void TestBoundaryLines::todayTextIsToday()
{
    // Read the date on both sides of the call so a midnight in between cannot fail the test.
    const QDate before = QDate::currentDate();
    const std::string text = TodayText();
    const QDate after = QDate::currentDate();
    // The expected separator comes from the system locale's short date format, the same input the
    // test expects TodayText to reflect.
    const char separator = DateSeparatorOf(QLocale::system().dateFormat(QLocale::ShortFormat));
    const std::string expectedBefore = FormatDayText(before.day(), before.month(), before.year(), separator);
    const std::string expectedAfter = FormatDayText(after.day(), after.month(), after.year(), separator);
    QVERIFY2(text == expectedBefore || text == expectedAfter, text.c_str());
    // The ten-character limit from formatDayText must also hold for today's text.
    QVERIFY(text.size() <= 10);
}

// Runs the tests under a QCoreApplication, without a GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestBoundaryLines)
#include "tst_boundarylines.moc"
