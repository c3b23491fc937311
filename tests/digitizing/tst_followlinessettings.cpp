// Follow Lines in DIGITIZE.INI: what reads as the user meant, what falls back to the default
// key by key, and a write that touches nothing but its own three keys.

#include "digitizing/FollowLinesSettings.h"
#include "settings/IniFile.h"
#include "support/FileBytes.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <cmath>

namespace {

using FileBytes::Get;
using FileBytes::Put;

} // namespace

// Data-driven Qt Test cases for reading, range-checking, formatting and writing the Follow Lines
// keys; each row builds its own temporary folder, so no file carries over from one row to the
// next.
class TestFollowLinesSettings : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the raw file bytes and the expected On, Tolerance and MaximumGap; a missing
    // or rejected key yields false, 0.5 or 12.
    void read_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("on");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("gap");
        QTest::newRow("empty file") << QByteArray() << false << 0.5 << 12;
        QTest::newRow("keys in another section")
            << QByteArray("[Settings]\nOn=1\nTolerance=2\nMaximumGap=20\n") << false << 0.5 << 12;
        QTest::newRow("all three") << QByteArray("[Follow Lines]\nOn=1\nTolerance=1.5\nMaximumGap=30\n") << true << 1.5 << 30;
        QTest::newRow("off") << QByteArray("[Follow Lines]\nOn=0\n") << false << 0.5 << 12;
        // Section and key names match whatever their case, blanks around names and values are
        // trimmed, and CRLF line ends read like LF.
        QTest::newRow("names ignore case, blanks around")
            << QByteArray("[ follow lines ]\r\n on = 1 \r\n TOLERANCE = 2.25 \r\n maximumgap = 0 \r\n") << true << 2.25 << 0;
        QTest::newRow("smallest values") << QByteArray("[Follow Lines]\nTolerance=0.1\nMaximumGap=0\n") << false << 0.1 << 0;
        QTest::newRow("largest values") << QByteArray("[Follow Lines]\nTolerance=5\nMaximumGap=50\n") << false << 5.0 << 50;
        QTest::newRow("whole tolerance") << QByteArray("[Follow Lines]\nTolerance=3\n") << false << 3.0 << 12;
        QTest::newRow("tolerance without a leading zero") << QByteArray("[Follow Lines]\nTolerance=.25\n") << false << 0.25 << 12;
        QTest::newRow("tolerance with an exponent") << QByteArray("[Follow Lines]\nTolerance=2e-1\n") << false << 0.2 << 12;
        // The expected gap follows from the hex digits: $14 is 1×16 + 4 = 20.
        QTest::newRow("gap in hexadecimal, as integers read")
            << QByteArray("[Follow Lines]\nMaximumGap=$14\n") << false << 0.5 << 20;
        // Each key falls back on its own: a bad one does not spoil the others.
        QTest::newRow("on 2") << QByteArray("[Follow Lines]\nOn=2\nTolerance=1\n") << false << 1.0 << 12;
        // Only 0 or 1 count for On, so "yes" gives false while MaximumGap=4 on the next line is
        // still read.
        QTest::newRow("on as a word") << QByteArray("[Follow Lines]\nOn=yes\nMaximumGap=4\n") << false << 0.5 << 4;
        // The smallest and largest rows bound the tolerance at 0.1 and 5 inclusive; 0.05 falls
        // below, so Tolerance drops to 0.5 while On=1 is kept.
        QTest::newRow("tolerance below range") << QByteArray("[Follow Lines]\nOn=1\nTolerance=0.05\n") << true << 0.5 << 12;
        QTest::newRow("tolerance zero") << QByteArray("[Follow Lines]\nTolerance=0\n") << false << 0.5 << 12;
        QTest::newRow("tolerance negative") << QByteArray("[Follow Lines]\nTolerance=-1\n") << false << 0.5 << 12;
        QTest::newRow("tolerance above range") << QByteArray("[Follow Lines]\nTolerance=5.01\nMaximumGap=7\n") << false << 0.5 << 7;
        // Only a plain number with a point is taken: a comma, a leading plus, nan, inf, a trailing
        // unit or an empty value each give 0.5.
        QTest::newRow("tolerance with a decimal comma") << QByteArray("[Follow Lines]\nTolerance=1,5\n") << false << 0.5 << 12;
        QTest::newRow("tolerance with a plus sign") << QByteArray("[Follow Lines]\nTolerance=+1\n") << false << 0.5 << 12;
        QTest::newRow("tolerance not a number") << QByteArray("[Follow Lines]\nTolerance=nan\n") << false << 0.5 << 12;
        QTest::newRow("tolerance infinite") << QByteArray("[Follow Lines]\nTolerance=inf\n") << false << 0.5 << 12;
        QTest::newRow("tolerance with a unit") << QByteArray("[Follow Lines]\nTolerance=1px\n") << false << 0.5 << 12;
        QTest::newRow("tolerance empty") << QByteArray("[Follow Lines]\nTolerance=\n") << false << 0.5 << 12;
        // The gap runs from 0 to 50; 51 drops to 12 while Tolerance=2 in the same section is still
        // read.
        QTest::newRow("gap above range") << QByteArray("[Follow Lines]\nMaximumGap=51\nTolerance=2\n") << false << 2.0 << 12;
        QTest::newRow("gap negative") << QByteArray("[Follow Lines]\nMaximumGap=-1\n") << false << 0.5 << 12;
        // A fractional gap is rejected as a whole and gives 12, not the truncated 12 by
        // coincidence of a cut-off.
        QTest::newRow("gap with a fraction") << QByteArray("[Follow Lines]\nMaximumGap=12.5\n") << false << 0.5 << 12;
    }
    void read()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, on);
        QFETCH(double, tolerance);
        QFETCH(int, gap);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        QVERIFY(Put(path, contents));
        const FollowLinesSettings settings = ReadFollowLinesSettings(IniFile(path.toStdString()));
        QCOMPARE(settings.On, on);
        // QCOMPARE on doubles compares fuzzily, so the 0.2 parsed from "2e-1" matches the literal
        // 0.2.
        QCOMPARE(settings.Follow.Tolerance, tolerance);
        QCOMPARE(settings.Follow.MaximumGap, gap);
    }

    void noFileGivesDefaults()
    {
        const QTemporaryDir folder;
        // No file is ever written to the folder, so the reader sees a path that does not exist and
        // must give all three defaults.
        const FollowLinesSettings settings = ReadFollowLinesSettings(IniFile(folder.filePath("DIGITIZE.INI").toStdString()));
        QCOMPARE(settings.On, false);
        QCOMPARE(settings.Follow.Tolerance, 0.5);
        QCOMPARE(settings.Follow.MaximumGap, 12);
    }

    // Every tolerance the settings dialog offers (tenths from 0.1 to 5) reads back as itself,
    // written in a German locale too, and every gap.
    void roundTrip()
    {
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        IniFile file(path.toStdString());
        // Querying with nullptr returns the current locale name; it is copied at once because the
        // next setlocale call may overwrite the returned buffer.
        const char *saved = std::setlocale(LC_ALL, nullptr);
        const std::string previous = saved ? saved : "C";
        // Where this locale is not installed, setlocale fails and the C locale stays, so the loop
        // still runs but the comma check proves less.
        std::setlocale(LC_ALL, "de_DE.UTF-8"); // where it exists: decimals with a comma
        for (int tenths = 1; tenths <= 50; ++tenths) {
            // Formatting to one decimal and parsing back gives the value a one-decimal spin box
            // would hand over.
            const double tolerance = QString::number(tenths / 10.0, 'f', 1).toDouble(); // as a spin box gives it
            // With tenths from 1 to 50 the modulus keeps the gap within LargestGap; the final file
            // expects 50 from tenths 50.
            const int gap = tenths % (LargestGap + 1);
            // On alternates with odd tenths, so the last pass (tenths 50) writes On=0.
            const bool on = tenths % 2 == 1;
            WriteFollowLinesSettings(file, {on, {tolerance, gap}});
            const FollowLinesSettings read = ReadFollowLinesSettings(file);
            QCOMPARE(read.On, on);
            QCOMPARE(read.Follow.Tolerance, tolerance);
            QCOMPARE(read.Follow.MaximumGap, gap);
            // The whole file must stay free of commas after every write, whatever the locale; the
            // file's bytes become the failure message.
            QVERIFY2(!Get(path).contains(','), Get(path).constData());
        }
        // The process locale is restored before any further test runs.
        std::setlocale(LC_ALL, previous.c_str());
        // After fifty writes the file holds only the last values, 5 written as "5", 50 and 0, so
        // each write replaces the keys rather than adding lines.
        QCOMPARE(Get(path), QByteArray("[Follow Lines]\nOn=0\nTolerance=5\nMaximumGap=50\n"));
    }

    void toleranceText_data()
    {
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<QString>("text");
        // ToleranceText gives the shortest form: 2.0 becomes "2" and 1.25 keeps both decimals.
        QTest::newRow("default") << 0.5 << "0.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("two decimals") << 1.25 << "1.25";
        QTest::newRow("largest") << 5.0 << "5";
    }
    void toleranceText()
    {
        QFETCH(double, tolerance);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(ToleranceText(tolerance)), text);
    }

    void withinRange_data()
    {
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("gap");
        QTest::addColumn<double>("expectedTolerance");
        QTest::addColumn<int>("expectedGap");
        QTest::newRow("inside") << 1.5 << 20 << 1.5 << 20;
        QTest::newRow("ends") << 0.1 << 0 << 0.1 << 0;
        QTest::newRow("other ends") << 5.0 << 50 << 5.0 << 50;
        // Each field is checked on its own: tolerance 0.0 becomes 0.5 while gap 3 stays.
        QTest::newRow("tolerance below") << 0.0 << 3 << 0.5 << 3;
        QTest::newRow("tolerance above, gap above") << 9.0 << 60 << 0.5 << 12;
        QTest::newRow("gap below") << 2.0 << -5 << 2.0 << 12;
        // A NaN tolerance is not taken as in range and becomes 0.5.
        QTest::newRow("tolerance NaN") << std::nan("") << 1 << 0.5 << 1;
    }
    void withinRange()
    {
        QFETCH(double, tolerance);
        QFETCH(int, gap);
        QFETCH(double, expectedTolerance);
        QFETCH(int, expectedGap);
        const FollowSettings settings = WithinRange({tolerance, gap});
        QCOMPARE(settings.Tolerance, expectedTolerance);
        QCOMPARE(settings.MaximumGap, expectedGap);
    }

    void writeKeepsOtherLines_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The new section goes at the end after a blank line and uses the file's own CRLF line
        // ends.
        QTest::newRow("no section yet")
            << QByteArray("[Settings]\r\nDigPenSize=3\r\n\r\n[View]\r\nMagnifier=1\r\nMagnifierFactor=8\r\n")
            << QByteArray("[Settings]\r\nDigPenSize=3\r\n\r\n[View]\r\nMagnifier=1\r\nMagnifierFactor=8\r\n\r\n"
                          "[Follow Lines]\r\nOn=1\r\nTolerance=1.5\r\nMaximumGap=20\r\n");
        // The user's spacing, comments, other sections and same-named keys elsewhere stay; only
        // the values change, and the missing key joins the section's end.
        QTest::newRow("values changed in place")
            << QByteArray("; mine\n[Follow Lines]\n; traced\nTolerance = 0.5 \nOn=0\n\n[Other]\nMaximumGap=99\n")
            << QByteArray("; mine\n[Follow Lines]\n; traced\nTolerance = 1.5\nOn=1\nMaximumGap=20\n\n[Other]\nMaximumGap=99\n");
    }
    void writeKeepsOtherLines()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        QVERIFY(Put(path, before));
        IniFile file(path.toStdString());
        // Both rows write the same values, On true, tolerance 1.5 and gap 20, so only the starting
        // bytes differ.
        WriteFollowLinesSettings(file, {true, {1.5, 20}});
        QCOMPARE(Get(path), after);
    }
};

// The tests need no widgets, so they run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestFollowLinesSettings)
#include "tst_followlinessettings.moc"
