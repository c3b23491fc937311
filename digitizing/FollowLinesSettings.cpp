#include "digitizing/FollowLinesSettings.h"

#include "settings/IniFile.h"

#include <charconv>
#include <optional>
#include <system_error>

namespace {

constexpr char Section[] = "Follow Lines";
constexpr char OnKey[] = "On";
constexpr char ToleranceKey[] = "Tolerance";
constexpr char GapKey[] = "MaximumGap";

// A default no stored value can equal: the key's own default then applies.
constexpr long Unusable = -1;

bool ToleranceInRange(double tolerance)
{
    // Written so that a NaN is out of range too.
    return tolerance >= SmallestTolerance && tolerance <= LargestTolerance;
}

bool GapInRange(long gap)
{
    return gap >= 0 && gap <= LargestGap;
}

// The whole text as a decimal, in the C locale's notation whatever the user's language.
std::optional<double> ParseDecimal(const std::string &text)
{
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

FollowSettings WithinRange(FollowSettings settings)
{
    const FollowSettings defaults;
    if (!ToleranceInRange(settings.Tolerance))
        settings.Tolerance = defaults.Tolerance;
    if (!GapInRange(settings.MaximumGap))
        settings.MaximumGap = defaults.MaximumGap;
    return settings;
}

FollowLinesSettings ReadFollowLinesSettings(const IniFile &file)
{
    FollowLinesSettings settings;
    const long on = file.ReadInteger(Section, OnKey, Unusable);
    if (on == 0 || on == 1)
        settings.On = on == 1;
    if (const auto tolerance = ParseDecimal(file.ReadString(Section, ToleranceKey, "")))
        settings.Follow.Tolerance = *tolerance;
    settings.Follow.MaximumGap = int(file.ReadInteger(Section, GapKey, Unusable));
    settings.Follow = WithinRange(settings.Follow);
    return settings;
}

void WriteFollowLinesSettings(IniFile &file, const FollowLinesSettings &settings)
{
    file.WriteInteger(Section, OnKey, settings.On ? 1 : 0);
    file.WriteString(Section, ToleranceKey, ToleranceText(settings.Follow.Tolerance));
    file.WriteInteger(Section, GapKey, settings.Follow.MaximumGap);
}

std::string ToleranceText(double tolerance)
{
    char text[32]; // the longest shortest form of a double takes 24
    char *end = std::to_chars(text, text + sizeof text, tolerance).ptr;
    return std::string(text, std::size_t(end - text));
}
