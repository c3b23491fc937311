#include "conversion/BoundaryPointLine.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

enum class NumberReading { Read, NotANumber, OutOfRange };

// Reads the longest number at `first`, leaving `first` behind it. from_chars takes neither a
// leading "+" nor blanks, and never the locale's decimal point; "inf" and "nan", which it
// does take, are no figures of a boundary file.
NumberReading ReadNumber(const char *&first, const char *last, double &value)
{
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        return NumberReading::OutOfRange;
    if (error != std::errc() || !std::isfinite(value))
        return NumberReading::NotANumber;
    first = end;
    return NumberReading::Read;
}

PointLineReading Failure(NumberReading reading)
{
    return reading == NumberReading::OutOfRange ? PointLineReading::OutOfRange
                                                : PointLineReading::NotAPoint;
}

} // namespace

PointLineReading ReadPointLine(std::string_view line, MapPoint &point)
{
    const char *at = line.data();
    const char *const last = at + line.size();
    double first = 0;
    double second = 0;
    if (const NumberReading reading = ReadNumber(at, last, first); reading != NumberReading::Read)
        return Failure(reading);
    // An exponent's sign has been read with its number, so a "+" here is the separator.
    if (at == last || (*at != ',' && *at != '+'))
        return PointLineReading::NotAPoint;
    const bool degrees = *at == '+';
    ++at;
    if (const NumberReading reading = ReadNumber(at, last, second); reading != NumberReading::Read)
        return Failure(reading);
    if (at != last)
        return PointLineReading::NotAPoint;
    point = MapPoint {};
    if (degrees) {
        point.X = second;
        point.Y = first;
        return PointLineReading::Degrees;
    }
    point.X = first;
    point.Y = second;
    return PointLineReading::Kilometres;
}
