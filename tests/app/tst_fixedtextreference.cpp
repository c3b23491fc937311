// FixedText against the slow method it replaced: the same texts, byte for byte, over a few
// hundred thousand values chosen where a faster method would most likely part from it.
// FixedText once built every text from library calls (snprintf, nearbyint, ilogb) and
// strings; it now writes the same digits with integer arithmetic. That method is kept below,
// unchanged, as the reference.

#include "app/text/FixedText.h"

#include <QRandomGenerator>
#include <QtTest>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace Reference {

constexpr int MaxWidth = 255;
constexpr int MaxDecimals = 216;
constexpr int ScientificFromExponent = 36;
constexpr int DigitsOfT = 18;
constexpr int MinScientificDigits = 2;
constexpr int MaxScientificDigits = 18;
constexpr int ScientificOverhead = 8;
constexpr int LargestPowerOfTen = 4932;

class NearestExtendedRounding {
public:
    NearestExtendedRounding()
        : savedMode_(std::fegetround())
    {
        std::fesetround(FE_TONEAREST);
#if defined(__i386__) || defined(__x86_64__)
        __asm__ volatile("fnstcw %0" : "=m"(savedControl_) : : "memory");
        const unsigned short wanted = static_cast<unsigned short>((savedControl_ & ~0x0F00u) | 0x0300u);
        __asm__ volatile("fldcw %0" : : "m"(wanted) : "memory");
#endif
    }
    ~NearestExtendedRounding()
    {
#if defined(__i386__) || defined(__x86_64__)
        __asm__ volatile("fldcw %0" : : "m"(savedControl_) : "memory");
#endif
        std::fesetround(savedMode_);
    }
    NearestExtendedRounding(const NearestExtendedRounding &) = delete;
    NearestExtendedRounding &operator=(const NearestExtendedRounding &) = delete;

private:
    int savedMode_;
#if defined(__i386__) || defined(__x86_64__)
    unsigned short savedControl_ = 0;
#endif
};

long double PowerOfTen(int k)
{
    static const std::array<long double, LargestPowerOfTen + 1> powers = [] {
        std::array<long double, LargestPowerOfTen + 1> table{};
        for (int i = 0; i <= LargestPowerOfTen; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "1e%d", i);
            table[static_cast<std::size_t>(i)] = std::strtold(text, nullptr);
        }
        return table;
    }();
    return powers[static_cast<std::size_t>(k)];
}

std::string PadLeft(std::string text, int width)
{
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

DecimalDigits Decompose(long double magnitude)
{
    DecimalDigits result;
    long double m = magnitude;
    if (m >= 10.0L) {
        for (;;) {
            const int binaryExponent = std::ilogb(m);
            const int estimate = binaryExponent * 19728 / 65536;
            if (estimate == 0)
                break;
            result.exponent += estimate;
            m /= PowerOfTen(estimate);
        }
    }
    long double t = std::nearbyint(m * 1e17L);
    const long double carryStep = 1e18L;
    char carry = '0';
    if (t >= carryStep) {
        carry = '1';
        t -= carryStep;
    }
    char text[DigitsOfT + 2];
    std::snprintf(text, sizeof text, "%018llu", static_cast<unsigned long long>(t));
    result.digits = std::string(1, carry) + text;
    return result;
}

void RoundAt(std::string &digits, std::size_t position)
{
    if (position >= digits.size() || digits[position] < '5')
        return;
    for (std::size_t i = position; i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
}

char DigitAt(const std::string &digits, std::size_t position)
{
    return position < digits.size() ? digits[position] : '0';
}

std::string FixedForm(bool negative, DecimalDigits number, int decimals)
{
    const std::size_t wanted = static_cast<std::size_t>(number.exponent) + 1 + static_cast<std::size_t>(decimals);
    if (wanted < DigitsOfT)
        RoundAt(number.digits, wanted + 1);

    std::string text;
    if (negative)
        text += '-';
    if (number.digits[0] == '1')
        text += '1';
    const std::size_t integerEnd = static_cast<std::size_t>(number.exponent) + 2;
    for (std::size_t i = 1; i < integerEnd; ++i)
        text += DigitAt(number.digits, i);
    if (decimals > 0) {
        text += '.';
        for (std::size_t i = integerEnd; i < integerEnd + static_cast<std::size_t>(decimals); ++i)
            text += DigitAt(number.digits, i);
    }
    return text;
}

std::string ScientificForm(bool negative, DecimalDigits number, int width)
{
    const int significant = std::clamp(width - ScientificOverhead, MinScientificDigits, MaxScientificDigits);
    std::size_t first = 1;
    if (number.digits[0] == '1') {
        first = 0;
        ++number.exponent;
    }
    RoundAt(number.digits, first + static_cast<std::size_t>(significant));
    if (first == 1 && number.digits[0] == '1') {
        first = 0;
        ++number.exponent;
    }

    std::string text(1, negative ? '-' : ' ');
    text += number.digits[first];
    text += '.';
    for (int i = 1; i < significant; ++i)
        text += DigitAt(number.digits, first + static_cast<std::size_t>(i));
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "E+%04d", number.exponent);
    return text + exponent;
}

std::string Format(long double value, int width, int decimals)
{
    width = std::clamp(width, 0, MaxWidth);
    decimals = std::clamp(decimals, 0, MaxDecimals);

    if (std::isnan(value))
        return PadLeft("Nan", width);
    if (std::isinf(value))
        return PadLeft(value > 0 ? "+Inf" : "-Inf", width);

    const bool negative = std::signbit(value);
    const DecimalDigits number = Decompose(std::fabs(value));
    if (number.exponent >= ScientificFromExponent)
        return PadLeft(ScientificForm(negative, number, width), width);
    return PadLeft(FixedForm(negative, number, decimals), width);
}

std::string FixedText(long double value, int width, int decimals)
{
    const NearestExtendedRounding rounding;
    __asm__ volatile("" : "+m"(value) : : "memory");
    return Format(value, width, decimals);
}

std::string TrimLeading(std::string_view text)
{
    std::size_t start = 0;
    while (start + 1 < text.size() && text[start] == ' ')
        ++start;
    return std::string(text.substr(start));
}

} // namespace Reference

namespace {

struct Call {
    long double value;
    int width;
    int decimals;
};

// The families of values, each where a faster method has its own way of going wrong.
enum class Family {
    Kilometres,       // map co-ordinates as the boundary file and the panels show them
    DegreesAndSlopes, // small magnitudes with 4 and 6 decimals
    TiesAtFourAndSix, // n.dddd5 and n.dddddd5, and the values a few units either side
    TiesAnywhere,     // the same at 0 to 17 decimals and every magnitude below the scientific form
    WholeRange,       // any 64-bit significand, any exponent, any width and decimals
    TinyMagnitudes,   // below 10^-17, where every digit of t is zero, and subnormals
    AroundScientific, // both sides of 2^120 and of 10^36, where the forms change
    PowersOfTen,      // 10^k and its neighbours, which steer the scaling loop
    BinaryFractions,  // exact ties: n / 2^k with few bits
    SpecialValues,    // zeros, infinities, not-a-number, extremes, widths and decimals out of range
};

class Values {
public:
    explicit Values(quint32 seed)
        : random_(seed)
    {
    }

    double Unit() { return random_.generateDouble(); }
    int Between(int lowest, int highest) { return lowest + static_cast<int>(random_.bounded(highest - lowest + 1)); }
    bool Coin() { return random_.bounded(2) != 0; }
    long double Signed(long double magnitude) { return Coin() ? -magnitude : magnitude; }

    // Any finite positive long double with a full 64-bit significand and binary exponent in
    // [lowest, highest].
    long double AnyMagnitude(int lowest, int highest)
    {
        const std::uint64_t significand = random_.generate64() | (std::uint64_t(1) << 63);
        return std::ldexp(static_cast<long double>(significand), Between(lowest, highest) - 63);
    }

    // `count` steps of one unit in the last place either way of `value`, in long double and
    // in double: callers hold doubles, but the text is defined for every long double.
    void AddNeighbours(std::vector<Call> &calls, long double value, int width, int decimals, int count)
    {
        long double up = value;
        long double down = value;
        double upDouble = static_cast<double>(value);
        double downDouble = upDouble;
        calls.push_back({value, width, decimals});
        calls.push_back({upDouble, width, decimals});
        for (int i = 0; i < count; ++i) {
            up = std::nextafter(up, std::numeric_limits<long double>::infinity());
            down = std::nextafter(down, -std::numeric_limits<long double>::infinity());
            upDouble = std::nextafter(upDouble, std::numeric_limits<double>::infinity());
            downDouble = std::nextafter(downDouble, -std::numeric_limits<double>::infinity());
            calls.push_back({up, width, decimals});
            calls.push_back({down, width, decimals});
            calls.push_back({upDouble, width, decimals});
            calls.push_back({downDouble, width, decimals});
        }
    }

    int SomeWidth() { return Coin() ? (Coin() ? 10 : 15) : Between(0, 40); }

private:
    QRandomGenerator random_;
};

long double TenTo(int k)
{
    return std::strtold(("1e" + std::to_string(k)).c_str(), nullptr);
}

// A tie at `decimals` places near `magnitude`, then its neighbours.
void AddTie(Values &values, std::vector<Call> &calls, long double magnitude, int width, int decimals)
{
    const long double scale = TenTo(decimals);
    const long double units = std::floor(magnitude * scale);
    const long double tie = values.Signed((units + 0.5L) / scale);
    values.AddNeighbours(calls, tie, width, decimals, 3);
}

std::vector<Call> Calls(Family family, quint32 seed)
{
    Values values(seed);
    std::vector<Call> calls;
    switch (family) {
    case Family::Kilometres:
        for (int i = 0; i < 60000; ++i) {
            const double magnitude = std::pow(10.0, values.Between(-1, 7)) * values.Unit();
            calls.push_back({static_cast<double>(values.Signed(magnitude)), values.Coin() ? 10 : 15, values.Coin() ? 4 : 6});
        }
        break;
    case Family::DegreesAndSlopes:
        for (int i = 0; i < 40000; ++i) {
            const double magnitude = values.Coin() ? 180.0 * values.Unit() : 0.05 * values.Unit();
            calls.push_back({static_cast<double>(values.Signed(magnitude)), values.Coin() ? 10 : 15, values.Coin() ? 4 : 6});
        }
        break;
    case Family::TiesAtFourAndSix:
        for (int i = 0; i < 8000; ++i) {
            const long double magnitude = std::pow(10.0L, values.Between(-3, 9)) * values.Unit();
            AddTie(values, calls, magnitude, values.Coin() ? 10 : 15, values.Coin() ? 4 : 6);
        }
        break;
    case Family::TiesAnywhere:
        for (int i = 0; i < 5000; ++i) {
            const int decimals = values.Between(0, 17);
            const long double magnitude = std::pow(10.0L, values.Between(-decimals, 35 - decimals)) * values.Unit();
            AddTie(values, calls, magnitude, values.SomeWidth(), decimals);
        }
        break;
    case Family::WholeRange:
        for (int i = 0; i < 60000; ++i)
            calls.push_back({values.Signed(values.AnyMagnitude(-16382, 16383)), values.SomeWidth(), values.Between(0, 30)});
        for (int i = 0; i < 60000; ++i)
            calls.push_back({values.Signed(values.AnyMagnitude(-70, 140)), values.SomeWidth(), values.Between(0, 24)});
        break;
    case Family::TinyMagnitudes:
        for (int i = 0; i < 20000; ++i)
            calls.push_back({values.Signed(values.AnyMagnitude(-16445, -50)), values.SomeWidth(), values.Between(0, 40)});
        values.AddNeighbours(calls, std::numeric_limits<long double>::denorm_min(), 15, 4, 50);
        values.AddNeighbours(calls, std::numeric_limits<long double>::min(), 15, 4, 50);
        values.AddNeighbours(calls, 1e-17L, 15, 20, 50);
        values.AddNeighbours(calls, 5e-18L, 15, 20, 50);
        break;
    case Family::AroundScientific:
        for (const long double edge : {std::ldexp(1.0L, 120), TenTo(36), TenTo(35), std::ldexp(1.0L, 133)}) {
            for (const int width : {0, 10, 15, 26}) {
                values.AddNeighbours(calls, edge, width, 4, 300);
                values.AddNeighbours(calls, -edge, width, 0, 300);
            }
        }
        for (int i = 0; i < 20000; ++i)
            calls.push_back({values.Signed(values.AnyMagnitude(110, 140)), values.SomeWidth(), values.Between(0, 8)});
        break;
    case Family::PowersOfTen:
        for (int k = 0; k <= 4931; ++k) {
            const int width = k % 3 == 0 ? 0 : 26;
            values.AddNeighbours(calls, TenTo(k), width, k % 7, 2);
            // Just below the next power, where the scaled magnitude ends in nines.
            values.AddNeighbours(calls, TenTo(k + 1) * (1.0L - 1e-19L), width, k % 5, 1);
        }
        break;
    case Family::BinaryFractions:
        for (int i = 0; i < 40000; ++i) {
            const long double fraction = std::ldexp(static_cast<long double>(values.Between(0, 1 << 20)), -values.Between(0, 24));
            const long double whole = static_cast<long double>(values.Between(0, 100000));
            calls.push_back({values.Signed(whole + fraction), values.SomeWidth(), values.Between(0, 12)});
        }
        break;
    case Family::SpecialValues: {
        const long double specials[] = {
            0.0L, -0.0L, std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
            std::numeric_limits<long double>::quiet_NaN(), -std::numeric_limits<long double>::quiet_NaN(),
            std::numeric_limits<long double>::max(), -std::numeric_limits<long double>::max(),
            std::numeric_limits<long double>::denorm_min(), std::numeric_limits<double>::max(),
            std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
            0.5L, 9.5L, 9.99999999999999999L, 15.9999999999999999L, 16.0L, 99999.99996L, 1e18L, 1.6e18L};
        const int widths[] = {-1000, -1, 0, 1, 5, 9, 10, 15, 25, 26, 27, 40, 254, 255, 256, 1000};
        const int decimalCounts[] = {-1000, -1, 0, 1, 4, 6, 17, 18, 19, 36, 215, 216, 217, 1000};
        for (const long double value : specials)
            for (const int width : widths)
                for (const int decimals : decimalCounts)
                    calls.push_back({value, width, decimals});
        break;
    }
    }
    return calls;
}

QString Describe(const Call &call, const std::string &text, const std::string &expected)
{
    char value[64];
    std::snprintf(value, sizeof value, "%La (%.21Lg)", call.value, call.value);
    return QStringLiteral("%1 at width %2, %3 decimals: [%4], the reference gives [%5]")
        .arg(QLatin1String(value))
        .arg(call.width)
        .arg(call.decimals)
        .arg(QString::fromStdString(text), QString::fromStdString(expected));
}

// The first call whose text differs from the reference's, in either form FixedText offers,
// or whose trimmed text differs; empty when all agree. `expected` holds the reference texts.
QString FirstDifference(const std::vector<Call> &calls, const std::vector<std::string> &expected)
{
    FixedTextBuffer buffer;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call &call = calls[i];
        const std::string text = FixedText(call.value, call.width, call.decimals);
        if (text != expected[i])
            return Describe(call, text, expected[i]);
        const std::string_view view = FixedText(call.value, call.width, call.decimals, buffer);
        if (view != expected[i])
            return Describe(call, std::string(view), expected[i]);
        if (TrimLeadingView(view) != Reference::TrimLeading(expected[i]))
            return QStringLiteral("trimmed: ") + Describe(call, std::string(TrimLeadingView(view)), expected[i]);
    }
    return {};
}

std::vector<std::string> ReferenceTexts(const std::vector<Call> &calls)
{
    std::vector<std::string> texts;
    texts.reserve(calls.size());
    for (const Call &call : calls)
        texts.push_back(Reference::FixedText(call.value, call.width, call.decimals));
    return texts;
}

#if defined(__i386__) || defined(__x86_64__)
unsigned short X87Control()
{
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    return control;
}

void SetX87Control(unsigned short control)
{
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// The SSE unit's rounding control, which fesetround sets along with the x87 one.
unsigned SseRounding()
{
    return (_mm_getcsr() >> 13) & 3u;
}
#endif

} // namespace

class TestFixedTextReference : public QObject {
    Q_OBJECT

private slots:
    // FixedText converts each power of ten the first time it needs it: here every one of them,
    // under a caller's upward rounding and double precision, which must reach neither the
    // powers (the texts would show it) nor outlast the calls.
    void initTestCase()
    {
        std::vector<Call> calls = Calls(Family::PowersOfTen, 13u);
        const std::vector<Call> more = Calls(Family::WholeRange, 14u);
        calls.insert(calls.end(), more.begin(), more.begin() + 20000);
        CompareUnderCallersSettings(calls, FE_UPWARD, 0x0200);
    }

    void sameTextsAsReference_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("kilometres") << int(Family::Kilometres) << 1u;
        QTest::newRow("degrees and slopes") << int(Family::DegreesAndSlopes) << 2u;
        QTest::newRow("ties at 4 and 6 decimals") << int(Family::TiesAtFourAndSix) << 3u;
        QTest::newRow("ties at any place") << int(Family::TiesAnywhere) << 4u;
        QTest::newRow("whole extended range") << int(Family::WholeRange) << 5u;
        QTest::newRow("tiny magnitudes") << int(Family::TinyMagnitudes) << 6u;
        QTest::newRow("around the scientific form") << int(Family::AroundScientific) << 7u;
        QTest::newRow("powers of ten") << int(Family::PowersOfTen) << 8u;
        QTest::newRow("binary fractions") << int(Family::BinaryFractions) << 9u;
        QTest::newRow("special values and limits") << int(Family::SpecialValues) << 10u;
    }
    void sameTextsAsReference()
    {
        QFETCH(int, family);
        QFETCH(quint32, seed);
        const std::vector<Call> calls = Calls(static_cast<Family>(family), seed);
        const QString difference = FirstDifference(calls, ReferenceTexts(calls));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The caller's floating-point settings change neither the texts nor survive the call
    // altered: the reference texts are taken in the default settings, FixedText's in the
    // caller's.
    void sameTextsWhateverTheCallersSettings_data()
    {
        QTest::addColumn<int>("roundingMode");
        QTest::addColumn<int>("x87Precision"); // precision control bits; -1 leaves them
        QTest::newRow("upward") << FE_UPWARD << -1;
        QTest::newRow("downward") << FE_DOWNWARD << -1;
        QTest::newRow("toward zero") << FE_TOWARDZERO << -1;
#if defined(__i386__) || defined(__x86_64__)
        QTest::newRow("x87 at double precision") << FE_TONEAREST << 0x0200;
        QTest::newRow("x87 at single precision") << FE_TONEAREST << 0x0000;
        QTest::newRow("x87 at double precision, upward") << FE_UPWARD << 0x0200;
#endif
    }
    void sameTextsWhateverTheCallersSettings()
    {
        QFETCH(int, roundingMode);
        QFETCH(int, x87Precision);
        std::vector<Call> calls = Calls(Family::WholeRange, 11u);
        calls.resize(20000);
        for (Family family : {Family::TiesAtFourAndSix, Family::Kilometres}) {
            const std::vector<Call> more = Calls(family, 12u);
            calls.insert(calls.end(), more.begin(), more.begin() + 20000);
        }
        CompareUnderCallersSettings(calls, roundingMode, x87Precision);
    }

private:
    // FixedText's texts for `calls`, taken with the caller's rounding mode and x87 precision
    // control bits (-1 leaves them) set, against the reference's, taken with the defaults;
    // and the caller's settings as they were after the calls.
    static void CompareUnderCallersSettings(const std::vector<Call> &calls, int roundingMode, int x87Precision)
    {
        const std::vector<std::string> expected = ReferenceTexts(calls);

        QVERIFY(std::fesetround(roundingMode) == 0);
#if defined(__i386__) || defined(__x86_64__)
        const unsigned short defaultControl = X87Control();
        if (x87Precision >= 0)
            SetX87Control(static_cast<unsigned short>((defaultControl & ~0x0300u) | static_cast<unsigned>(x87Precision)));
        const unsigned short callersControl = X87Control();
#else
        Q_UNUSED(x87Precision);
#endif
        const QString difference = FirstDifference(calls, expected);
        const int modeAfter = std::fegetround();
#if defined(__i386__) || defined(__x86_64__)
        const unsigned short controlAfter = X87Control();
        const unsigned sseAfter = SseRounding();
        SetX87Control(defaultControl);
#endif
        std::fesetround(FE_TONEAREST);

        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QCOMPARE(modeAfter, roundingMode);
#if defined(__i386__) || defined(__x86_64__)
        QCOMPARE(controlAfter, callersControl);
        QCOMPARE(sseAfter, unsigned(roundingMode >> 10));
#endif
    }
};

QTEST_GUILESS_MAIN(TestFixedTextReference)
#include "tst_fixedtextreference.moc"
