// Number texts: the exact characters every shown or written figure depends on.

#include "app/text/FixedText.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cfenv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <locale>
#include <string>
#include <vector>

namespace {

struct TextCase {
    const char *name;
    double value; // callers hold 64-bit values and pass them widened
    int width;
    int decimals;
    std::string text;
};

// Quiet NaN and infinity in double, the type the rows hold, so each row feeds FixedText a value
// widened from double exactly as callers do.
const double NotANumber = std::numeric_limits<double>::quiet_NaN();
const double Infinity = std::numeric_limits<double>::infinity();

// The texts the status panels, the statistics dialog and the boundary file are known to show.
std::vector<TextCase> KnownTexts()
{
    // At width 0 no blanks are added, and a text longer than its width is never cut ("wider than
    // width", "panel uncut"). Above 2^120 the scientific form takes over and keeps width minus 8
    // significant digits: 1e300 at width 10 keeps 2 digits, " 1.0E+0300", and 1.5e40 at width 15
    // keeps 7 digits. Rounding goes half away from zero on the stored value.
    return {
        {"zero", 0.0, 15, 4, "         0.0000"},
        {"negative zero", -0.0, 15, 4, "        -0.0000"},
        {"rounded up", 251.23456, 15, 4, "       251.2346"},
        {"negative", -12.5, 15, 4, "       -12.5000"},
        {"seven integer digits", 1234567.891, 15, 4, "   1234567.8910"},
        {"wider than width", 123456789012.3456, 15, 4, "123456789012.3456"},
        {"ten to the 20", 1e20, 15, 4, "100000000000000000000.0000"},
        {"carry into a new digit", 99999.99996, 10, 4, "100000.0000"},
        {"panel figure", 19.62875, 10, 4, "   19.6288"},
        {"negative small slope", -0.0004999, 10, 6, " -0.000500"},
        {"small slope", 0.0123456, 10, 6, "  0.012346"},
        {"ten to the 300", 1e300, 10, 4, " 1.0E+0300"},
        {"not a number", NotANumber, 15, 4, "            Nan"},
        {"minus infinity", -Infinity, 10, 4, "      -Inf"},
        {"plus infinity", Infinity, 15, 4, "           +Inf"},
        {"zeros beyond 18 digits", 1.2e36, 15, 4, "1199999999999999962" + std::string(18, '0') + ".0000"},
        {"scientific at 15", 1.5e40, 15, 4, " 1.500000E+0040"},
        {"scientific at 10", 1.5e40, 10, 4, " 1.5E+0040"},
        {"negative scientific", -1.5e40, 15, 4, "-1.500000E+0040"},
        {"tie on the expansion", 0.03125, 0, 4, "0.0313"},
        {"tie after integer digits", 302.03125, 0, 4, "302.0313"},
        {"negative tie", -0.03125, 0, 4, "-0.0313"},
        {"nines carry", 9.99996, 0, 4, "10.0000"},
        {"stored just below the tie", 2.00005, 0, 4, "2.0000"},
        // Taken to 18 digits first, the hair below the tie becomes the tie itself.
        {"18 digits before the place", 1.5e-4, 0, 4, "0.0002"},
        {"negative rounding to zero", -0.00001, 0, 4, "-0.0000"},
        {"at least one integer digit", 0.5, 0, 4, "0.5000"},
        {"panel indent", 123.45678, 10, 4, "  123.4568"},
        {"panel negative", -0.5, 10, 4, "   -0.5000"},
        {"panel uncut", 1234567.891, 10, 4, "1234567.8910"},
    };
}

// Every data slot in this class builds the same four columns, so each test slot can reuse
// knownTexts() to fetch and compare its own rows.
void AddTextRows(const std::vector<TextCase> &cases)
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("text");
    for (const TextCase &c : cases)
        QTest::newRow(c.name) << c.value << c.width << c.decimals << QByteArray::fromStdString(c.text);
}

// QByteArray, rather than std::string, so that QCOMPARE prints both texts when they differ.
QByteArray Text(long double value, int width, int decimals)
{
    return QByteArray::fromStdString(FixedText(value, width, decimals));
}

// printf in the "C" locale, whatever the process's locale is.
class CLocaleFormatter {
public:
    CLocaleFormatter()
        : locale_(newlocale(LC_ALL_MASK, "C", nullptr))
        , previous_(uselocale(locale_))
    {
    }
    // The previous locale is reinstated before freelocale, so the locale being freed is no longer
    // in use.
    ~CLocaleFormatter()
    {
        uselocale(previous_);
        freelocale(locale_);
    }
    // A copy would free the same locale twice and restore the previous one twice.
    CLocaleFormatter(const CLocaleFormatter &) = delete;
    CLocaleFormatter &operator=(const CLocaleFormatter &) = delete;

    // Both forms pass the precision before the long double, which matches the order of the "%.*L"
    // arguments in Format.
    std::string Fixed(long double value, int decimals) const { return Format("%.*Lf", decimals, value); }
    std::string Exponential(long double value, int decimals) const { return Format("%.*Le", decimals, value); }

private:
    static std::string Format(const char *format, int decimals, long double value)
    {
        // snprintf truncates instead of overrunning. The longest text here is about 15 integer
        // digits plus 40 decimals, far below 512.
        char text[512];
        std::snprintf(text, sizeof text, format, decimals, value);
        return text;
    }
    locale_t locale_;
    locale_t previous_;
};

// How far the digits after the kept ones lie from a tie, in units of the last kept digit.
// Our texts carry 18 or 19 significant digits, so right at a tie they may part from the exact
// expansion; away from it they must agree with the correctly rounded one.
double DistanceFromTie(const std::string &followingDigits)
{
    // The digits after the kept ones read as a fraction of one unit of the last kept digit, where
    // 0.5 is the tie. For example "4990…" gives 0.499 and a distance of 0.001, while "1234…" gives
    // a distance of about 0.377.
    const std::string fraction = "0." + followingDigits.substr(0, 30);
    return std::fabs(std::strtod(fraction.c_str(), nullptr) - 0.5);
}

// A value is skipped when its following digits lie between 0.48 and 0.52 of a unit, a band where
// 18 or 19 digits may round apart from the exact expansion.
constexpr double NearTie = 0.02;

long double RandomValue(QRandomGenerator &random, int lowestPower, int highestPower)
{
    // A mantissa in [1, 10) and a power in [lowestPower, highestPower], since bounded(n) returns 0
    // to n-1, with a random sign.
    const double mantissa = 1.0 + 9.0 * random.generateDouble();
    const int power = lowestPower + static_cast<int>(random.bounded(highestPower - lowestPower + 1));
    const double value = mantissa * std::pow(10.0, power) * (random.bounded(2) ? -1.0 : 1.0);
    return value; // rounded to 64 bits first, as every caller's value is
}

// Returns floor(log10 |value|) for magnitudes of one or more, and 0 below one, because such values
// still print one integer digit "0". For example 251.2 gives 2 and 0.05 gives 0.
int DecimalExponent(long double value)
{
    const long double magnitude = std::fabs(value);
    return magnitude < 1.0L ? 0 : static_cast<int>(std::floor(std::log10(magnitude)));
}

// Runs the known texts and reports the first that differs.
QString FirstWrongKnownText()
{
    for (const TextCase &c : KnownTexts()) {
        const std::string text = FixedText(c.value, c.width, c.decimals);
        if (text != c.text)
            return QStringLiteral("%1: [%2] instead of [%3]")
                .arg(QLatin1String(c.name), QString::fromStdString(text), QString::fromStdString(c.text));
    }
    // An empty string means every known text matched.
    return {};
}

// A numpunct facet with a comma for the decimal point and dots between groups of three digits.
// Installed in the global C++ locale, it would show up in any text built through iostreams.
class CommaDecimalPoint : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

class TestFixedText : public QObject {
    Q_OBJECT

private slots:
    void knownTexts_data() { AddTextRows(KnownTexts()); }
    // Fetches the current row's four columns. That is why the other data slots can reuse this
    // body.
    void knownTexts()
    {
        QFETCH(double, value);
        QFETCH(int, width);
        QFETCH(int, decimals);
        QFETCH(QByteArray, text);
        QCOMPARE(Text(value, width, decimals), text);
    }

    void roundingAndPlaces_data()
    {
        // These rows pin rounding half away from zero rather than to even (2.5 gives 3 and -2.5
        // gives -3), carries that add an integer digit, and the point where the form switches at
        // 2^120.
        AddTextRows({
            {"half up at units", 0.5, 0, 0, "1"},
            {"half away from even", 2.5, 0, 0, "3"},
            {"negative half away", -2.5, 0, 0, "-3"},
            {"exact binary tie", 0.125, 0, 2, "0.13"},
            {"below half", 0.0004, 0, 3, "0.000"},
            {"negative below half", -0.0004, 0, 3, "-0.000"},
            {"carry makes a digit", 9.5, 0, 0, "10"},
            {"carry through decimals", 999.9996, 0, 3, "1000.000"},
            {"leading carry digit kept", 12.5, 0, 1, "12.5"},
            {"leading carry digit rounded", 15.99, 0, 1, "16.0"},
            {"no decimal point at 0 decimals", 251.23456, 6, 0, "   251"},
            {"integer digits beyond 18", 123456789012345678901.0, 0, 2, "123456789012345684000.00"},
            {"scientific rounds up", 1.26e40, 10, 0, " 1.3E+0040"},
            {"scientific rounds down", 1.24e40, 10, 0, " 1.2E+0040"},
            // Below 2^133 the exponent estimate stops one short and the carry digit leads.
            {"scientific after a carry digit rounds up", 1.06e40, 10, 0, " 1.1E+0040"},
            {"scientific after a carry digit rounds down", 1.04e40, 10, 0, " 1.0E+0040"},
            {"scientific rounding raises exponent", 9.96e40, 10, 0, " 1.0E+0041"},
            {"scientific within the carry digit", 1.96e40, 10, 0, " 2.0E+0040"},
            {"first scientific magnitude", 1.4e36, 10, 0, " 1.4E+0036"},
            // 2^120 starts the scientific form; the double below it, 1329227995784915725329854470603931648,
            // is written out with zeros after 19 digits.
            {"two to the 120", std::ldexp(1.0, 120), 10, 0, " 1.3E+0036"},
            {"just below two to the 120", std::nextafter(std::ldexp(1.0, 120), 0.0), 0, 0,
             "1329227995784915725" + std::string(18, '0')},
            {"largest double", std::numeric_limits<double>::max(), 26, 0, " 1.79769313486231571E+0308"},
        });
    }
    // QTest runs this slot over roundingAndPlaces_data's rows, so knownTexts() fetches those
    // columns.
    void roundingAndPlaces() { knownTexts(); }

    // Digits worked out independently with exact rational arithmetic, rounding to a 64-bit
    // significand at every step. They catch powers of ten built by repeated multiplication,
    // which are off by one unit above 10^30.
    void correctlyRoundedPowersOfTen_data()
    {
        AddTextRows({
            {"5.055845e30", 5.055845e30, 15, 4, "5055844999999999820000000000000.0000"},
            {"5.484799e33", 5.484799e33, 15, 4, "5484799000000000250000000000000000.0000"},
            {"8.552066e35", 8.552066e35, 15, 4, "855206599999999967000000000000000000.0000"},
            {"4.47553e188", 4.47553e188, 26, 4, " 4.47553000000000016E+0188"},
            {"9.664134e299", 9.664134e299, 26, 4, " 9.66413399999999995E+0299"},
        });
    }
    void correctlyRoundedPowersOfTen() { knownTexts(); }

    void limitsAndPadding_data()
    {
        // Width is clamped to 0..255 and decimals to 0..216, and negatives count as 0. Scientific
        // digits are width minus 8, clamped to 2..18. Width 5 keeps 2 digits. Width 40 keeps 18
        // digits, 26 characters after 14 blanks. Width 400 becomes 255, which gives 229 blanks.
        AddTextRows({
            {"width limited to 255", 1.0, 1000, 0, std::string(254, ' ') + "1"},
            {"decimals limited to 216", 0.5, 0, 1000, "0.5" + std::string(215, '0')},
            {"longest fixed text", -1.2e36, 0, 216, "-1199999999999999962" + std::string(18, '0') + "." + std::string(216, '0')},
            {"negative width pads nothing", -2.5, -3, 1, "-2.5"},
            {"negative decimals as none", 2.5, 0, -1, "3"},
            {"scientific digits at least 2", 1.5e40, 5, 0, " 1.5E+0040"},
            // 2^133 = 10889035741470030830827987437816582766592 exactly
            {"scientific digits at most 18", std::ldexp(1.0, 133), 40, 0, std::string(14, ' ') + " 1.08890357414700308E+0040"},
            {"scientific padded to a limited width", std::ldexp(1.0, 133), 400, 0, std::string(229, ' ') + " 1.08890357414700308E+0040"},
            {"not a number uncut", NotANumber, 2, 4, "Nan"},
            {"infinity uncut", Infinity, 0, 4, "+Inf"},
            {"negative not a number", -NotANumber, 6, 4, "   Nan"},
        });
    }
    void limitsAndPadding() { knownTexts(); }

    // Exact powers of ten read back as one and zeros over the whole extended range: the
    // exponent estimate, its repetition and the table must agree everywhere. 10^36 lies below
    // 2^120, where the scientific form starts, so it is still written out.
    void powersOfTen()
    {
        // 4931 is the highest exponent checked, kept within the long double range.
        for (int k = 0; k <= 4931; ++k) {
            const std::string decimal = "1e" + std::to_string(k);
            // strtold gives the long double nearest 10^k, the value the digits must read back
            // from.
            const long double power = std::strtold(decimal.c_str(), nullptr);
            std::string expected;
            if (k <= 36) {
                expected = "1" + std::string(static_cast<std::size_t>(k), '0');
            } else {
                char exponent[8];
                std::snprintf(exponent, sizeof exponent, "%04d", k);
                // At width 26 the scientific form keeps 18 digits: " 1." plus 17 zeros plus "E+"
                // and four exponent digits make 26 characters.
                expected = " 1." + std::string(17, '0') + "E+" + exponent;
            }
            // Width 0 adds no padding to the fixed form, so the text equals "1" followed by k
            // zeros.
            const std::string text = FixedText(power, k <= 36 ? 0 : 26, 0);
            QVERIFY2(text == expected, qPrintable(QStringLiteral("10^%1 gave [%2]").arg(k).arg(QString::fromStdString(text))));
        }
    }

    // Away from ties the fixed form is the correctly rounded decimal expansion.
    void fixedFormMatchesExpansion()
    {
        const CLocaleFormatter formatter;
        // A fixed seed makes every run draw the same 20000 values.
        QRandomGenerator random(20240611);
        int compared = 0;
        for (int i = 0; i < 20000; ++i) {
            const long double value = RandomValue(random, -8, 14);
            // The significant digits left for decimals within 15 in all. For example 251.2 has 3
            // integer digits and leaves 12, of which at most 10 are used. At 1e14 or more no room
            // is left and decimals is 0.
            const int significantRoom = 15 - (DecimalExponent(value) + 1);
            const int decimals = significantRoom <= 0 ? 0 : static_cast<int>(random.bounded(std::min(significantRoom, 10) + 1));
            // Thirty extra places give the digits beyond the kept ones, which DistanceFromTie
            // measures.
            const std::string expansion = formatter.Fixed(value, decimals + 30);
            const std::string following = expansion.substr(expansion.size() - 30);
            if (DistanceFromTie(following) < NearTie)
                continue;
            const std::string expected = formatter.Fixed(value, decimals);
            // Width 0, so the text can be compared with printf's unpadded output.
            const std::string text = FixedText(value, 0, decimals);
            QVERIFY2(text == expected,
                     qPrintable(QStringLiteral("%1 at %2 decimals: [%3], expected [%4]")
                                    .arg(QString::fromStdString(formatter.Exponential(value, 20)))
                                    .arg(decimals)
                                    .arg(QString::fromStdString(text), QString::fromStdString(expected))));
            ++compared;
        }
        QVERIFY(compared > 10000); // the tie filter must not have hollowed the check out
    }

    // Away from ties the scientific form holds the correctly rounded leading digits.
    void scientificFormMatchesExpansion()
    {
        const CLocaleFormatter formatter;
        QRandomGenerator random(19970214);
        int compared = 0;
        for (int i = 0; i < 20000; ++i) {
            // 1e37 and up lies above 2^120, so every value here is in the scientific form.
            const long double value = RandomValue(random, 37, 300);
            const int digits = 2 + static_cast<int>(random.bounded(14)); // 2 to 15
            const std::string expansion = formatter.Exponential(value, digits - 1 + 30);
            // The thirty characters just before the 'e' are the digits after the kept ones.
            const std::string following = expansion.substr(expansion.find('e') - 30, 30);
            if (DistanceFromTie(following) < NearTie)
                continue;
            const std::string rounded = formatter.Exponential(value, digits - 1); // [-]d.ddde+XXX
            const std::size_t e = rounded.find('e');
            // FixedText puts a blank where printf prints no sign.
            const std::string mantissa = rounded[0] == '-' ? rounded.substr(0, e) : " " + rounded.substr(0, e);
            char exponent[8];
            // atoi reads printf's signed exponent ("+300") and it is rewritten as "E+" with four
            // digits.
            std::snprintf(exponent, sizeof exponent, "E+%04d", std::atoi(rounded.c_str() + e + 1));
            const std::string expected = mantissa + exponent;
            const std::string text = FixedText(value, digits + 8, 4);
            QVERIFY2(text == expected,
                     qPrintable(QStringLiteral("[%1], expected [%2]")
                                    .arg(QString::fromStdString(text), QString::fromStdString(expected))));
            ++compared;
        }
        QVERIFY(compared > 10000);
    }

    // The caller's floating-point settings neither change the texts nor get lost.
    void independentOfCallersRounding_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("upward") << FE_UPWARD;
        QTest::newRow("downward") << FE_DOWNWARD;
        QTest::newRow("toward zero") << FE_TOWARDZERO;
    }
    void independentOfCallersRounding()
    {
        QFETCH(int, mode);
        // fesetround returns 0 only when the mode was set, so an unsupported mode fails here and
        // not in the comparison.
        QVERIFY(std::fesetround(mode) == 0);
        // The mode is read, then restored to nearest, before any check. A failing QVERIFY returns
        // at once and would otherwise leave later tests under the altered mode.
        const QString wrong = FirstWrongKnownText();
        const int modeAfter = std::fegetround();
        std::fesetround(FE_TONEAREST);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(modeAfter, mode);
    }

#if defined(__i386__) || defined(__x86_64__)
    // Some libraries leave the x87 unit rounding to a 53-bit significand.
    void independentOfX87Precision()
    {
        unsigned short saved = 0;
        __asm__ volatile("fnstcw %0" : "=m"(saved));
        // Bits 8–9 of the x87 control word select precision, and 0x0200 selects a 53-bit
        // significand.
        const unsigned short doublePrecision = static_cast<unsigned short>((saved & ~0x0300u) | 0x0200u);
        __asm__ volatile("fldcw %0" : : "m"(doublePrecision));
        const QString wrong = FirstWrongKnownText();
        unsigned short after = 0;
        // Read before restoring, so that it shows what FixedText left behind.
        __asm__ volatile("fnstcw %0" : "=m"(after));
        __asm__ volatile("fldcw %0" : : "m"(saved));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(after, doublePrecision);
    }
#endif

    // "." and no grouping, whatever the regional settings say.
    void independentOfLocale()
    {
        // std::locale::global returns the previous global locale for restoring. The new facet is
        // owned by the locale it is given to.
        const std::locale previousGlobal = std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
        // Copied, because later setlocale calls may overwrite the string it returns.
        const std::string previousC = std::setlocale(LC_ALL, nullptr);
        // Locale names differ between systems. If none is installed, the C locale stays and only
        // the C++ global facet is varied.
        const char *const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
        for (const char *name : commaLocales) {
            if (std::setlocale(LC_ALL, name))
                break;
        }
        const QString wrong = FirstWrongKnownText();
        std::setlocale(LC_ALL, previousC.c_str());
        std::locale::global(previousGlobal);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // Only leading ' ' characters are dropped, never tabs, and at least one character is always
    // kept: "   " becomes " ", while an empty text stays empty.
    void trimLeading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("trimmed");
        QTest::newRow("padded figure") << QByteArray("   12.5000") << QByteArray("12.5000");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only blanks keeps one") << QByteArray("   ") << QByteArray(" ");
        QTest::newRow("single blank") << QByteArray(" ") << QByteArray(" ");
        QTest::newRow("no leading blank") << QByteArray("-0.5000") << QByteArray("-0.5000");
        QTest::newRow("tab is not a blank") << QByteArray("\t 1") << QByteArray("\t 1");
        QTest::newRow("stops at a tab") << QByteArray("  \t1") << QByteArray("\t1");
        QTest::newRow("inner and trailing blanks kept") << QByteArray("  a b  ") << QByteArray("a b  ");
        // A real 15-wide text, which has 7 leading blanks.
        QTest::newRow("boundary file point") << QByteArray::fromStdString(FixedText(251.23456, 15, 4)) << QByteArray("251.2346");
    }
    void trimLeading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, trimmed);
        // A string_view built from the data pointer and size.
        QCOMPARE(QByteArray::fromStdString(TrimLeading(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))), trimmed);
    }
};

// QTEST_GUILESS_MAIN writes main without a GUI application. The .moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFixedText)
#include "tst_fixedtext.moc"
