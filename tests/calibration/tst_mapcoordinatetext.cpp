// Reading typed map co-ordinates: the accepted syntax, correct rounding, underflow, overflow,
// and independence of the regional settings.

#include "calibration/MapCoordinateText.h"
#include "errors/Errors.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Doubles compared bit for bit: a conversion one unit off in the last place, or a zero of the
// wrong sign, is a different value.
bool SameDouble(double a, double b)
{
    // Compares the raw bit patterns, so 0.0 and -0.0 count as different and a NaN matches only a
    // NaN with the same bits. A plain == would call the two zeros equal and a NaN unequal to
    // itself.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Used for failure messages only, so that a read that is one unit in the last place off shows as a
// different number.
QByteArray Shown(double value)
{
    // Seventeen significant digits tell any two distinct doubles apart. For example, 0.1 shows as
    // 0.10000000000000001.
    return QByteArray::number(value, 'g', 17);
}

// A locale whose decimal separator is ",". An installed one is used when there is one;
// otherwise one is compiled into `folder` from the system's locale sources.
std::string CommaLocale(const QTemporaryDir &folder)
{
    // The names are tried in order, and the first one setlocale accepts is returned.
    const char *installed[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"};
    for (const char *name : installed) {
        // A non-null result means the locale is installed. The global locale goes straight back to
        // "C" so that this probe changes no formatting in later tests; only the name is kept.
        if (std::setlocale(LC_ALL, name) != nullptr) {
            std::setlocale(LC_ALL, "C");
            return name;
        }
    }
    // Without localedef no locale can be built. The empty name this returns makes
    // regionalSettingsDoNotMatter skip.
    if (QStandardPaths::findExecutable("localedef").isEmpty())
        return {};
    const QString target = folder.filePath("de_DE.UTF-8");
    // localedef compiles the de_DE sources with the UTF-8 character map into `target`. A nonzero
    // exit status counts as failure, and the empty name is returned.
    if (QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", target}) != 0)
        return {};
    // LOCPATH makes the C library look in `folder` for locales, so a later setlocale with the
    // returned name finds the compiled one. This needs `folder` to exist for as long as that name
    // is used.
    qputenv("LOCPATH", folder.path().toLocal8Bit());
    return "de_DE.UTF-8";
}

} // namespace

// A Qt Test class. Each slot ending in _data fills the rows of its namesake, and initTestCase runs
// once before all of them, so commaLocale_ is settled before any row runs.
class TestMapCoordinateText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsNumberSyntax_data();
    void readsNumberSyntax();
    void overflowRaises_data();
    void overflowRaises();
    void regionalSettingsDoNotMatter_data();
    void regionalSettingsDoNotMatter();

private:
    // A member rather than a local, so that a locale compiled into it stays in place for every
    // test while LOCPATH points at it.
    QTemporaryDir localeFolder_;
    // Empty when no decimal-comma locale was found or could be made; regionalSettingsDoNotMatter
    // skips in that case.
    std::string commaLocale_;
};

void TestMapCoordinateText::initTestCase()
{
    // Without a valid folder, CommaLocale would have nowhere to compile a locale.
    QVERIFY(localeFolder_.isValid());
    commaLocale_ = CommaLocale(localeFolder_);
}

void TestMapCoordinateText::readsNumberSyntax_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    // The least positive subnormal, 2^-1074, used by the "least subnormal" row.
    const double min = std::numeric_limits<double>::denorm_min();
    const double max = std::numeric_limits<double>::max();

    // The rows show the syntax accepted: leading spaces but no other blanks, one optional sign,
    // digits with at most one point, and an optional exponent with e or E whose digits must be
    // present once the letter is.
    QTest::newRow("plain") << QByteArray("12.5") << true << 12.5;
    QTest::newRow("leading blank") << QByteArray(" 12.5") << true << 12.5;
    QTest::newRow("leading blanks and sign") << QByteArray("    -7") << true << -7.0;
    QTest::newRow("plus sign") << QByteArray("+4e-1") << true << 0.4;
    QTest::newRow("exponent E") << QByteArray("-3.25E2") << true << -325.0;
    QTest::newRow("exponent e with sign") << QByteArray("2.5e+3") << true << 2500.0;
    QTest::newRow("no fraction digits") << QByteArray("5.") << true << 5.0;
    QTest::newRow("no integer digits") << QByteArray(".25") << true << 0.25;
    // A mantissa without digits reads as zero and keeps its sign. So "." gives 0.0, and "-." gives
    // -0.0, which SameDouble tells apart from 0.0.
    QTest::newRow("lone point") << QByteArray(".") << true << 0.0;
    QTest::newRow("exponent alone") << QByteArray("E5") << true << 0.0;
    QTest::newRow("sign, point, exponent") << QByteArray("+.e+0") << true << 0.0;
    QTest::newRow("minus and point") << QByteArray("-.") << true << -0.0;
    QTest::newRow("minus and exponent") << QByteArray("-E5") << true << -0.0;
    QTest::newRow("blanks, minus, point and exponent") << QByteArray("  -.e3") << true << -0.0;
    QTest::newRow("minus zero") << QByteArray("-0") << true << -0.0;
    QTest::newRow("plus and point") << QByteArray("+.") << true << 0.0;
    // Zero times any power of ten is zero, so an exponent too large for any integer type must
    // neither overflow nor raise.
    QTest::newRow("zero with huge exponent") << QByteArray("0e999999999999") << true << 0.0;
    // Underflow is silent. 1e-400 lies below the least subnormal, about 4.94e-324, and reads as
    // 0.0 with no error, unlike overflow.
    QTest::newRow("underflow to zero") << QByteArray("1e-400") << true << 0.0;
    QTest::newRow("underflow, huge exponent") << QByteArray("1e-99999999999999999999") << true << 0.0;
    // Half the least subnormal is about 2.47e-324. 2e-324 lies below it, so the nearest double is
    // 0.0 and not denorm_min.
    QTest::newRow("below half the least subnormal") << QByteArray("2e-324") << true << 0.0;
    QTest::newRow("least subnormal") << QByteArray("4.9406564584124654e-324") << true << min;
    // The largest finite double has to read as itself and must not be taken for an overflow.
    QTest::newRow("largest double") << QByteArray("1.7976931348623157e308") << true << max;
    QTest::newRow("tenth") << QByteArray("0.1") << true << 0.1;
    // This decimal is exactly 1 + 2^-53, halfway between 1.0 and the next double, 1 + 2^-52.
    // Round-half-to-even picks 1.0, whose last mantissa bit is 0.
    QTest::newRow("tie rounds to even")
        << QByteArray("1.00000000000000011102230246251565404236316680908203125") << true << 1.0;
    // One unit in the 54th decimal above the tie. A reader that drops trailing digits would still
    // give 1.0; correct rounding goes up to 1 + 2^-52.
    QTest::newRow("just past the tie")
        << QByteArray("1.00000000000000011102230246251565404236316680908203126") << true
        << std::nextafter(1.0, 2.0);
    // 400 zeros after the point make 10^-401, and e401 cancels that exactly to 1.0. The digits
    // have to be counted however many there are.
    QTest::newRow("long leading zeros") << QByteArray("0." + QByteArray(400, '0') + "1e401")
                                        << true << 1.0;
    QTest::newRow("large co-ordinate") << QByteArray("1234567.891") << true << 1234567.891;

    // Every row from here on must return false, and, because the expected value 0.0 is compared
    // bit for bit, must leave +0.0 in the output rather than the 99 put there first.
    QTest::newRow("empty") << QByteArray("") << false << 0.0;
    QTest::newRow("blanks only") << QByteArray("   ") << false << 0.0;
    QTest::newRow("lone minus") << QByteArray("-") << false << 0.0;
    QTest::newRow("lone plus") << QByteArray("+") << false << 0.0;
    QTest::newRow("blanks and sign") << QByteArray("  -") << false << 0.0;
    // Leading blanks are accepted, but a trailing blank is not.
    QTest::newRow("trailing blank") << QByteArray("12.5 ") << false << 0.0;
    QTest::newRow("comma") << QByteArray("1,5") << false << 0.0;
    QTest::newRow("exponent without digits") << QByteArray("1e") << false << 0.0;
    QTest::newRow("exponent sign without digits") << QByteArray("1e+") << false << 0.0;
    QTest::newRow("exponent letter alone") << QByteArray("E") << false << 0.0;
    QTest::newRow("second point") << QByteArray("1.2.3") << false << 0.0;
    QTest::newRow("fractional exponent") << QByteArray("1e5.5") << false << 0.0;
    QTest::newRow("two signs") << QByteArray("+-1") << false << 0.0;
    QTest::newRow("tab before") << QByteArray("\t1") << false << 0.0;
    QTest::newRow("blank after sign") << QByteArray("- 1") << false << 0.0;
    QTest::newRow("digit group") << QByteArray("1 000") << false << 0.0;
    QTest::newRow("hexadecimal") << QByteArray("0x10") << false << 0.0;
    QTest::newRow("infinity word") << QByteArray("inf") << false << 0.0;
    QTest::newRow("not-a-number word") << QByteArray("nan") << false << 0.0;
    QTest::newRow("letter after") << QByteArray("12a") << false << 0.0;
    // The syntax is judged before the range. A text that would overflow but has a trailing blank
    // is refused as invalid, where the same text without the blank raises in overflowRaises.
    QTest::newRow("overflowing text with trailing blank") << QByteArray("1e309 ") << false << 0.0;
    // The explicit size 3 keeps the NUL inside the text. A reader that stopped at the NUL would
    // see "1" and accept it.
    QTest::newRow("NUL inside") << QByteArray("1\0" "5", 3) << false << 0.0;
}

void TestMapCoordinateText::readsNumberSyntax()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    double read = 99; // a stale value that an invalid text must not leave behind
    // The string_view is built from the pointer and the size together, so embedded NULs and the
    // exact length reach the reader.
    QCOMPARE(ReadMapCoordinate(std::string_view(text.constData(), text.size()), read), valid);
    QVERIFY2(SameDouble(read, value), Shown(read));
}

void TestMapCoordinateText::overflowRaises_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("1e309") << QByteArray("1e309");
    QTest::newRow("-1e309") << QByteArray("-1e309");
    // The next power of two above the largest double is 2^1024, about 1.797693134862315907e308,
    // and the halfway point is about 1.7976931348623158079e308. This text lies above halfway, so
    // it rounds to infinity and counts as overflow.
    QTest::newRow("past the largest double") << QByteArray("1.7976931348623159e308");
    QTest::newRow("with blanks and plus") << QByteArray("  +2E+400");
    QTest::newRow("huge exponent") << QByteArray("1e99999999999999999999");
    // 10^400 is written without an exponent, so the overflow has to be caught from the count of
    // digits alone.
    QTest::newRow("many digits") << QByteArray("1" + QByteArray(400, '0'));
}

void TestMapCoordinateText::overflowRaises()
{
    QFETCH(QByteArray, text);
    double read = 99;
    try {
        ReadMapCoordinate(text.toStdString(), read);
        // Reached only when no exception was thrown; the message shows what was read instead.
        QFAIL(qPrintable("no error for " + text + ", read " + Shown(read)));
    } catch (const FloatingPointError &error) {
        QCOMPARE(error.Fault(), FloatingPointError::Kind::Overflow);
        QCOMPARE(QByteArray(error.what()), QByteArray("Floating point overflow"));
    }
}

void TestMapCoordinateText::regionalSettingsDoNotMatter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    // These texts have the same outcomes as in the "C" locale. In particular, "1,5" is still
    // refused where the comma is the decimal separator.
    QTest::newRow("point") << QByteArray("12.5") << true << 12.5;
    QTest::newRow("exponent") << QByteArray("-3.25E2") << true << -325.0;
    QTest::newRow("comma") << QByteArray("1,5") << false << 0.0;
    QTest::newRow("lone point") << QByteArray(".") << true << 0.0;
}

void TestMapCoordinateText::regionalSettingsDoNotMatter()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    if (commaLocale_.empty())
        QSKIP("no locale with a decimal comma is available or can be made here");
    // setlocale changes number handling for the whole process. It is set just around the read and
    // put back to "C" before any check, because a failing check returns from the slot and would
    // leave the comma locale in force.
    QVERIFY(std::setlocale(LC_ALL, commaLocale_.c_str()) != nullptr);
    // Read while the locale is active. If the decimal point were not a comma, the test would prove
    // nothing, which is why this is checked below.
    const bool decimalComma = std::string(std::localeconv()->decimal_point) == ",";
    double read = 99;
    const bool readValid = ReadMapCoordinate(text.toStdString(), read);
    std::setlocale(LC_ALL, "C");

    QVERIFY2(decimalComma, "the locale chosen does not use a decimal comma");
    QCOMPARE(readValid, valid);
    QVERIFY2(SameDouble(read, value), Shown(read));
}

// QTEST_GUILESS_MAIN builds a main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestMapCoordinateText)
#include "tst_mapcoordinatetext.moc"
