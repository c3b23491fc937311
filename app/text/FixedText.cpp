#include "app/text/FixedText.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Digits are produced by the classic extended-precision method: scale the magnitude below 16 by
// powers of ten, take 18 digits at once from an integer, then round the decimal digit string.
// Every arithmetic step is one rounded extended-precision operation, so the texts depend on the
// x87 unit being in its default state; FixedText puts it there for the duration of a call.
// Nothing here consults the locale.

namespace {

constexpr int MaxWidth = 255;
constexpr int MaxDecimals = 216;
constexpr int ScientificFromExponent = 36; // about 2^120 and above
constexpr int DigitsOfT = 18;              // t is written with exactly this many digits
constexpr int MinScientificDigits = 2;
constexpr int MaxScientificDigits = 18;
constexpr int ScientificOverhead = 8; // sign, ".", "E", exponent sign, four exponent digits
constexpr int LargestPowerOfTen = 4932;

// Round-to-nearest with a 64-bit significand for as long as it lives; the caller's settings
// are restored afterwards. Another component may have changed either (a library setting the
// x87 precision to double, a caller experimenting with directed rounding).
class NearestExtendedRounding {
public:
    NearestExtendedRounding()
        : savedMode_(std::fegetround())
    {
        std::fesetround(FE_TONEAREST);
#if defined(__i386__) || defined(__x86_64__)
        __asm__ volatile("fnstcw %0" : "=m"(savedControl_) : : "memory");
        // Precision control 11 (64-bit significand), rounding control 00 (nearest).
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

// 10^k correctly rounded to extended precision, each power converted once from its exact
// decimal form: a chain of multiplications would drift in the last digits above about 10^30.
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

// The magnitude's decimal digits: digits[0] is the carry digit ('0' or '1'), digits[1..18]
// are t; position i of t (counted from 0) stands for 10^(exponent - i).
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
            // floor(e * log10(2)) from below, in integers; the loop mends an estimate one short.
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

// Keeps the digits before `position` of `digits`, rounding half away from zero on the digit at
// `position`; carries run left into the carry digit. Digits beyond t are zeros.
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
    // Wanted digits of t: k + 1 + decimals; in the string they sit after the carry digit.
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
    // A set carry digit is the leading digit, one place higher; otherwise t's first digit is.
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

    // The sign bit, not the comparison, so that -0 and negatives rounding to zero keep "-".
    const bool negative = std::signbit(value);
    const DecimalDigits number = Decompose(std::fabs(value));
    if (number.exponent >= ScientificFromExponent)
        return PadLeft(ScientificForm(negative, number, width), width);
    return PadLeft(FixedForm(negative, number, decimals), width);
}

} // namespace

std::string FixedText(long double value, int width, int decimals)
{
    const NearestExtendedRounding rounding;
    // Keeps the compiler from starting the arithmetic before the rounding is set.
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
