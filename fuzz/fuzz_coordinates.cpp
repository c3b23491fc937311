// The co-ordinate syntax of the calibration dialog: any text is read without a crash, an
// invalid one reads 0, a valid one agrees with the standard library's own conversion, and
// every value read comes back from the text the program writes for it (FixedText).

#include "FixedTextReadBack.h"
#include "FuzzFolder.h"

#include "app/text/FixedText.h"
#include "calibration/MapCoordinateText.h"
#include "errors/Errors.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// What ReadMapCoordinate made of a text: invalid, a value, or an overflow raised.
struct Reading {
    bool Valid = false;
    bool Overflow = false;
    double Value = 0;
};

Reading Read(std::string_view text)
{
    Reading reading;
    try {
        reading.Valid = ReadMapCoordinate(text, reading.Value);
    } catch (const FloatingPointError &error) {
        if (error.Fault() != FloatingPointError::Kind::Overflow)
            FuzzFailure("a co-ordinate raised a floating-point error other than overflow");
        reading.Overflow = true;
    }
    return reading;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Shown(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        if (c >= ' ' && c <= '~')
            shown += c;
        else
            shown += "\\x" + std::to_string(static_cast<unsigned char>(c));
    }
    return "\"" + shown + "\"";
}

// The text as std::from_chars takes it: blanks gone and a leading "+" dropped (from_chars
// reads neither). Nothing when the text holds characters the syntax has no use for, so that
// from_chars's "inf", "nan" and the like never count.
std::optional<std::string_view> ForFromChars(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (text.size() >= 2 && text[0] == '+' && text[1] != '+' && text[1] != '-')
        text.remove_prefix(1);
    if (text.find_first_not_of("0123456789.eE-") != std::string_view::npos)
        return std::nullopt;
    return text;
}

bool MantissaHasDigits(std::string_view text)
{
    const std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    return mantissa.find_first_of("0123456789") != std::string_view::npos;
}

// The standard library reads the same numbers to the same doubles (both round correctly).
void CompareWithFromChars(std::string_view text, const Reading &reading)
{
    const std::optional<std::string_view> number = ForFromChars(text);
    if (!number)
        return;
    double converted = 0;
    const auto [end, error] = std::from_chars(number->data(), number->data() + number->size(), converted);
    const bool wholeText = error != std::errc::invalid_argument && end == number->data() + number->size();

    if (reading.Valid && MantissaHasDigits(*number) && !wholeText)
        FuzzFailure("accepted " + Shown(text) + ", which from_chars does not read whole");
    if (!reading.Valid && !reading.Overflow && wholeText)
        FuzzFailure("refused " + Shown(text) + ", which from_chars reads whole");
    if (!wholeText)
        return;
    if (error == std::errc::result_out_of_range) {
        // Too large (we must raise) or too small (we must give zero or a subnormal).
        if (reading.Valid && std::fabs(reading.Value) > DBL_MIN)
            FuzzFailure(Shown(text) + " is out of range for from_chars but read as a normal number");
        return;
    }
    if (reading.Overflow)
        FuzzFailure(Shown(text) + " raised an overflow, but from_chars reads it as " + std::to_string(converted));
    if (!SameBits(reading.Value, converted))
        FuzzFailure(Shown(text) + " read as " + std::to_string(reading.Value) + ", from_chars "
                    + std::to_string(converted));
}

// A value read is written back by FixedText as the boundary file and the statistics write it,
// and that text reads back within the rounding FixedText was asked for.
void CheckFormattedValueRereads(double value, int width, int decimals)
{
    const std::string fault = FixedTextReadBackFault(FixedText(value, width, decimals), value, width, decimals);
    if (!fault.empty())
        FuzzFailure("FixedText " + fault);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const Reading reading = Read(text);

    if (!reading.Valid && !reading.Overflow && !SameBits(reading.Value, 0.0))
        FuzzFailure("invalid text " + Shown(text) + " left a value other than 0");
    if (reading.Valid && !std::isfinite(reading.Value))
        FuzzFailure(Shown(text) + " read as a value that is not finite");

    // Blanks before the number do not count; anything after it spoils it.
    const Reading indented = Read(" " + std::string(text));
    if (indented.Valid != reading.Valid || indented.Overflow != reading.Overflow
        || !SameBits(indented.Value, reading.Value))
        FuzzFailure("a leading blank changes the reading of " + Shown(text));
    if (Read(std::string(text) + "x").Valid)
        FuzzFailure(Shown(text) + " followed by \"x\" was accepted");

    CompareWithFromChars(text, reading);

    if (reading.Valid) {
        CheckFormattedValueRereads(reading.Value, 15, 4); // a boundary file's point figure
        CheckFormattedValueRereads(reading.Value, 0, 0);
        CheckFormattedValueRereads(reading.Value, 26, 20);
    }
    return 0;
}
