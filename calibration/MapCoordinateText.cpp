#include "calibration/MapCoordinateText.h"

#include "errors/Errors.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips a run of decimal digits from `at`; returns how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t &at)
{
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return at - start;
}

// The numeric text without its leading blanks, when it follows the accepted syntax.
struct NumberSyntax {
    bool Valid = false;
    bool MantissaHasDigits = false;
    std::string_view Number;
};

NumberSyntax CheckSyntax(std::string_view text)
{
    NumberSyntax syntax;
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    const std::size_t numberStart = at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::size_t mantissaDigits = SkipDigits(text, at);
    bool hasPoint = false;
    if (at < text.size() && text[at] == '.') {
        hasPoint = true;
        ++at;
        mantissaDigits += SkipDigits(text, at);
    }
    bool hasExponent = false;
    if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        hasExponent = true;
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (SkipDigits(text, at) == 0)
            return syntax;
    }
    // Empty, blanks only or a lone sign: no part of a number at all.
    if (mantissaDigits == 0 && !hasPoint && !hasExponent)
        return syntax;
    if (at != text.size())
        return syntax;
    syntax.Valid = true;
    syntax.MantissaHasDigits = mantissaDigits > 0;
    syntax.Number = text.substr(numberStart);
    return syntax;
}

// The "C" locale, so the conversion reads "." as the decimal point under any regional setting.
locale_t ClassicLocale()
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

} // namespace

bool ReadMapCoordinate(std::string_view text, double &value)
{
    value = 0;
    const NumberSyntax syntax = CheckSyntax(text);
    if (!syntax.Valid)
        return false;
    if (!syntax.MantissaHasDigits) {
        // No digits to read: zero, keeping a typed minus as "-0" keeps it.
        value = syntax.Number.front() == '-' ? -0.0 : 0.0;
        return true;
    }

    // The checked text is a subset of what strtod reads, so it consumes all of it; strtod
    // rounds correctly however many digits are typed.
    const std::string number(syntax.Number);
    errno = 0;
    const double converted = strtod_l(number.c_str(), nullptr, ClassicLocale());
    if (errno == ERANGE && std::isinf(converted))
        throw FloatingPointError(FloatingPointError::Kind::Overflow);
    value = converted;
    return true;
}
