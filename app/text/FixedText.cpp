#include "app/text/FixedText.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Digits are produced by the classic extended-precision method: scale the magnitude below 16 by
// powers of ten, take 18 digits at once from an integer, then round the decimal digit string.
// Every arithmetic step is one rounded extended-precision operation, so the texts depend on the
// x87 unit being in its default state; FixedText puts it there for the duration of a call.
// Nothing here consults the locale.
//
// The boundary file formats two figures per point, a million points and more, so the work per
// call is kept to those few floating-point operations: the digits are written with integer
// arithmetic into a buffer on the stack, and the text becomes a string once, at its full length.

namespace {

constexpr int MaxWidth = 255;
constexpr int MaxDecimals = 216;
constexpr int ScientificFromExponent = 36; // about 2^120 and above
constexpr int DigitsOfT = 18;              // t is written with exactly this many digits
constexpr int MinScientificDigits = 2;
constexpr int MaxScientificDigits = 18;
constexpr int LargestPowerOfTen = 4932;

// The longest text before padding: a fixed form of sign, carry digit, 36 integer digits, "."
// and 216 decimals. Padding never makes a text longer than the width limit.
constexpr std::size_t BareTextCapacity = 1 + 1 + ScientificFromExponent + 1 + MaxDecimals;
static_assert(BareTextCapacity <= FixedTextCapacity && MaxWidth <= FixedTextCapacity);

#if defined(__i386__) || defined(__x86_64__)

// Round-to-nearest with a 64-bit significand for as long as it lives; the caller's settings
// are restored afterwards. Another component may have changed either (a library setting the
// x87 precision to double, a caller experimenting with directed rounding). Only the x87 unit
// does arithmetic here, so only its control word matters, and it is written only when it
// differs: loading a control word stalls the unit, and the default one needs no change.
class NearestExtendedRounding {
public:
    NearestExtendedRounding()
    {
        __asm__ volatile("fnstcw %0" : "=m"(savedControl_) : : "memory");
        // Precision control 11 (64-bit significand), rounding control 00 (nearest).
        const unsigned short wanted = static_cast<unsigned short>((savedControl_ & ~0x0F00u) | 0x0300u);
        changed_ = wanted != savedControl_;
        if (changed_)
            __asm__ volatile("fldcw %0" : : "m"(wanted) : "memory");
    }
    ~NearestExtendedRounding()
    {
        if (changed_)
            __asm__ volatile("fldcw %0" : : "m"(savedControl_) : "memory");
    }
    NearestExtendedRounding(const NearestExtendedRounding &) = delete;
    NearestExtendedRounding &operator=(const NearestExtendedRounding &) = delete;

private:
    unsigned short savedControl_ = 0;
    bool changed_ = false;
};

// ilogb of a finite magnitude of at least 16, read from the exponent field of the 80-bit
// format: the library call costs as much as the division it steers.
int BinaryExponent(long double magnitude)
{
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &magnitude, sizeof bytes);
    const unsigned exponentField = (static_cast<unsigned>(bytes[9] & 0x7Fu) << 8) | bytes[8];
    return static_cast<int>(exponentField) - 16383;
}

// nearbyint under round-to-nearest, for a non-negative value below 2^63: one x87 store,
// which rounds by the rounding control set above. (The library's nearbyint saves and restores
// the whole floating-point environment on every call.)
std::uint64_t NearestInteger(long double value)
{
    long long result;
    __asm__("fistpll %0" : "=m"(result) : "t"(value) : "st");
    return static_cast<std::uint64_t>(result);
}

#else

class NearestExtendedRounding {
public:
    NearestExtendedRounding()
        : savedMode_(std::fegetround())
    {
        if (savedMode_ != FE_TONEAREST)
            std::fesetround(FE_TONEAREST);
    }
    ~NearestExtendedRounding()
    {
        if (savedMode_ != FE_TONEAREST)
            std::fesetround(savedMode_);
    }
    NearestExtendedRounding(const NearestExtendedRounding &) = delete;
    NearestExtendedRounding &operator=(const NearestExtendedRounding &) = delete;

private:
    int savedMode_;
};

int BinaryExponent(long double magnitude)
{
    return std::ilogb(magnitude);
}

std::uint64_t NearestInteger(long double value)
{
    return static_cast<std::uint64_t>(std::nearbyint(value));
}

#endif

// 10^k correctly rounded to extended precision, converted from its exact decimal form: a chain
// of multiplications would drift in the last digits above about 10^30.
long double ConvertPowerOfTen(int k)
{
    // The conversion follows the rounding mode: nearest, whatever the caller had, and the
    // caller's whole floating-point state back afterwards.
    std::fenv_t callers;
    std::fegetenv(&callers);
    std::fesetround(FE_TONEAREST);
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", k);
    const long double power = std::strtold(text, nullptr);
    std::fesetenv(&callers);
    return power;
}

// Each power is converted once, when first needed: converting all of them up front held up
// the first figure of a run by some 25 ms, and most runs need only a handful.
long double PowerOfTen(int k)
{
    static std::array<long double, LargestPowerOfTen + 1> powers{}; // 0: not converted yet
    long double &power = powers[static_cast<std::size_t>(k)];
    if (power == 0.0L)
        power = ConvertPowerOfTen(k);
    return power;
}

// The magnitude's decimal digits: digits[0] is the carry digit ('0' or '1'), digits[1..18]
// are t; position i of t (counted from 0) stands for 10^(exponent - i). Digits beyond t are
// zeros.
struct DecimalDigits {
    static constexpr std::size_t Count = DigitsOfT + 1;
    char digits[Count];
    int exponent = 0;

    char DigitAt(std::size_t position) const { return position < Count ? digits[position] : '0'; }
};

// Two decimal digits per table entry: halves the divisions of writing t.
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

void WriteTwoDigits(char *out, std::uint32_t value)
{
    std::memcpy(out, DigitPairs.data() + 2 * value, 2);
}

// `value` (below 10^9) as exactly 9 digits with leading zeros. The parts are worked out side
// by side rather than by one chain of divisions, each waiting for the one before.
void WriteNineDigits(char *out, std::uint32_t value)
{
    const std::uint32_t high = value / 10000;   // five digits
    const std::uint32_t low = value % 10000;    // four digits
    out[0] = static_cast<char>('0' + high / 10000);
    WriteTwoDigits(out + 1, high / 100 % 100);
    WriteTwoDigits(out + 3, high % 100);
    WriteTwoDigits(out + 5, low / 100);
    WriteTwoDigits(out + 7, low % 100);
}

// `value` (below 10^18) as exactly 18 digits with leading zeros, as "%018llu" writes it.
void WriteEighteenDigits(char *out, std::uint64_t value)
{
    constexpr std::uint64_t half = 1'000'000'000;
    WriteNineDigits(out, static_cast<std::uint32_t>(value / half));
    WriteNineDigits(out + 9, static_cast<std::uint32_t>(value % half));
}

DecimalDigits Decompose(long double magnitude)
{
    DecimalDigits result;
    std::uint64_t t = 0;
    {
        const NearestExtendedRounding rounding;
        // Keeps the compiler from starting the arithmetic before the rounding is set.
        __asm__ volatile("" : "+m"(magnitude) : : "memory");
        long double m = magnitude;
        // Below 16 (binary exponent 3 or less) the estimate below is zero: nothing to scale.
        while (m >= 16.0L) {
            // floor(e * log10(2)) from below, in integers; the loop mends an estimate one short.
            const int estimate = BinaryExponent(m) * 19728 / 65536;
            result.exponent += estimate;
            m /= PowerOfTen(estimate);
        }
        t = NearestInteger(m * 1e17L);
        // ... and from finishing it after the caller's rounding is back.
        __asm__ volatile("" : "+r"(t) : : "memory");
    }
    constexpr std::uint64_t carryStep = 1'000'000'000'000'000'000u;
    char carry = '0';
    if (t >= carryStep) {
        carry = '1';
        t -= carryStep;
    }
    result.digits[0] = carry;
    WriteEighteenDigits(result.digits + 1, t);
    return result;
}

// Keeps the digits before `position`, rounding half away from zero on the digit at `position`;
// carries run left into the carry digit.
void RoundAt(DecimalDigits &number, std::size_t position)
{
    if (position >= DecimalDigits::Count || number.digits[position] < '5')
        return;
    for (std::size_t i = position; i-- > 0;) {
        if (number.digits[i] != '9') {
            ++number.digits[i];
            return;
        }
        number.digits[i] = '0';
    }
}

// The fixed form, written to `out`; returns its length. Rounds `number` on the way.
std::size_t FixedForm(char *out, bool negative, DecimalDigits &number, int decimals)
{
    // Wanted digits of t: k + 1 + decimals; in the digit string they sit after the carry digit.
    const std::size_t wanted = static_cast<std::size_t>(number.exponent) + 1 + static_cast<std::size_t>(decimals);
    if (wanted < DigitsOfT)
        RoundAt(number, wanted + 1);

    char *p = out;
    if (negative)
        *p++ = '-';
    if (number.digits[0] == '1')
        *p++ = '1';
    const std::size_t integerEnd = static_cast<std::size_t>(number.exponent) + 2;
    for (std::size_t i = 1; i < integerEnd; ++i)
        *p++ = number.DigitAt(i);
    if (decimals > 0) {
        *p++ = '.';
        const std::size_t decimalsEnd = integerEnd + static_cast<std::size_t>(decimals);
        for (std::size_t i = integerEnd; i < decimalsEnd; ++i)
            *p++ = number.DigitAt(i);
    }
    return static_cast<std::size_t>(p - out);
}

// The scientific form, written to `out`; returns its length. Rounds `number` on the way.
std::size_t ScientificForm(char *out, bool negative, DecimalDigits &number, int width)
{
    constexpr int scientificOverhead = 8; // sign, ".", "E", exponent sign, four exponent digits
    const int significant = std::clamp(width - scientificOverhead, MinScientificDigits, MaxScientificDigits);
    // A set carry digit is the leading digit, one place higher; otherwise t's first digit is.
    std::size_t first = 1;
    if (number.digits[0] == '1') {
        first = 0;
        ++number.exponent;
    }
    RoundAt(number, first + static_cast<std::size_t>(significant));
    if (first == 1 && number.digits[0] == '1') {
        first = 0;
        ++number.exponent;
    }

    char *p = out;
    *p++ = negative ? '-' : ' ';
    *p++ = number.digits[first];
    *p++ = '.';
    for (int i = 1; i < significant; ++i)
        *p++ = number.DigitAt(first + static_cast<std::size_t>(i));
    // The exponent lies between 36 and 4933: always four digits, as "E+%04d" writes it.
    int exponent = number.exponent;
    *p++ = 'E';
    *p++ = '+';
    for (int place = 3; place >= 0; --place) {
        p[place] = static_cast<char>('0' + exponent % 10);
        exponent /= 10;
    }
    p += 4;
    return static_cast<std::size_t>(p - out);
}

// The text before padding, written to `out` (room for BareTextCapacity characters); returns
// its length. `width` and `decimals` are already within their limits.
std::size_t BareText(char *out, long double value, int width, int decimals)
{
    if (std::isnan(value)) {
        std::memcpy(out, "Nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        std::memcpy(out, value > 0 ? "+Inf" : "-Inf", 4);
        return 4;
    }
    // The sign bit, not the comparison, so that -0 and negatives rounding to zero keep "-".
    const bool negative = std::signbit(value);
    // Rounded in place: a copy would read the digits back, wider than they were written,
    // before the processor has finished writing them.
    DecimalDigits number = Decompose(std::fabs(value));
    if (number.exponent >= ScientificFromExponent)
        return ScientificForm(out, negative, number, width);
    return FixedForm(out, negative, number, decimals);
}

} // namespace

std::string_view FixedText(long double value, int width, int decimals, FixedTextBuffer &buffer)
{
    width = std::clamp(width, 0, MaxWidth);
    decimals = std::clamp(decimals, 0, MaxDecimals);
    char text[BareTextCapacity];
    const std::size_t length = BareText(text, value, width, decimals);
    // Padded on the left to `width`, never cut.
    const std::size_t field = std::max(length, static_cast<std::size_t>(width));
    std::memset(buffer.data(), ' ', field - length);
    std::memcpy(buffer.data() + (field - length), text, length);
    return {buffer.data(), field};
}

std::string FixedText(long double value, int width, int decimals)
{
    width = std::clamp(width, 0, MaxWidth);
    decimals = std::clamp(decimals, 0, MaxDecimals);
    char text[BareTextCapacity];
    const std::size_t length = BareText(text, value, width, decimals);
    // One string at its full length: most figures fit in the string itself, with no allocation.
    const std::size_t field = std::max(length, static_cast<std::size_t>(width));
    std::string padded(field, ' ');
    std::memcpy(padded.data() + (field - length), text, length);
    return padded;
}

std::string_view TrimLeadingView(std::string_view text)
{
    std::size_t start = 0;
    while (start + 1 < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start);
}

std::string TrimLeading(std::string_view text)
{
    return std::string(TrimLeadingView(text));
}
