#include "crs/RecentCoordinateSystems.h"

#include "errors/Errors.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::string_view Section = "Coordinate System";

// No value holds a line break, so this default tells a missing key from an empty one.
constexpr std::string_view Missing = "\n";

std::string KeyOf(std::size_t place) { return "Recent" + std::to_string(place + 1); }

} // namespace

std::vector<std::string> ReadRecentCoordinateSystems(const IniFile &file)
{
    std::vector<std::string> recent;
    for (std::size_t place = 0; place < MostRecentCoordinateSystems; ++place) {
        std::string definition = file.ReadString(Section, KeyOf(place), "");
        if (!definition.empty() && std::find(recent.begin(), recent.end(), definition) == recent.end())
            recent.push_back(std::move(definition));
    }
    return recent;
}

void RememberCoordinateSystem(IniFile &file, const std::string &definition)
{
    if (definition.empty())
        throw std::invalid_argument("RememberCoordinateSystem: an empty definition");
    if (definition.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("RememberCoordinateSystem: a definition over several lines");

    std::vector<std::string> recent = ReadRecentCoordinateSystems(file);
    recent.erase(std::remove(recent.begin(), recent.end(), definition), recent.end());
    recent.insert(recent.begin(), definition);
    if (recent.size() > MostRecentCoordinateSystems)
        recent.resize(MostRecentCoordinateSystems);

    // Each write replaces the whole file, so only the keys that change are written.
    for (std::size_t place = 0; place < MostRecentCoordinateSystems; ++place) {
        const std::string wanted = place < recent.size() ? recent[place] : std::string();
        const std::string stored = file.ReadString(Section, KeyOf(place), Missing);
        if (stored == wanted || (stored == Missing && wanted.empty()))
            continue;
        file.WriteString(Section, KeyOf(place), wanted);
    }
}

std::vector<CrsEntry> RecentEntries(CrsKindWanted kind, const std::vector<std::string> &recent)
{
    std::vector<CrsEntry> entries;
    for (const std::string &definition : recent) {
        try {
            CrsEntry entry = DescribeCoordinateSystem(kind, definition);
            // Two definitions of one system (a code and its WKT) are offered once.
            const bool offered = std::any_of(entries.begin(), entries.end(), [&](const CrsEntry &other) {
                return other.Definition() == entry.Definition();
            });
            if (!offered)
                entries.push_back(std::move(entry));
        } catch (const DigitizerError &) {
            // Of the other kind, or no longer read by this PROJ: simply not offered here.
        }
    }
    return entries;
}
