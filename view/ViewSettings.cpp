/*
 * Reads and writes the View section of the settings file, checking each key on its own. A bad
 * magnifier value keeps its default without touching the stored factor, and the reverse.
 */
#include "view/ViewSettings.h"

#include "settings/IniFile.h"

#include <algorithm>

namespace {

constexpr char Section[] = "View";
constexpr char MagnifierKey[] = "Magnifier";
constexpr char FactorKey[] = "MagnifierFactor";

// A default no stored value can equal: the key's own default then applies.
constexpr long Unusable = -1;

} // namespace

bool IsMagnifierFactor(int factor)
{
    return std::find(MagnifierFactors.begin(), MagnifierFactors.end(), factor) != MagnifierFactors.end();
}

ViewSettings ReadViewSettings(const IniFile &file)
{
    ViewSettings settings;
    // Unusable is neither 0 nor 1 nor in MagnifierFactors, so a missing key leaves the default of
    // ViewSettings in place.
    const long shown = file.ReadInteger(Section, MagnifierKey, Unusable);
    if (shown == 0 || shown == 1)
        settings.Magnifier = shown == 1;
    const long factor = file.ReadInteger(Section, FactorKey, Unusable);
    if (IsMagnifierFactor(int(factor)))
        settings.MagnifierFactor = int(factor);
    return settings;
}

void WriteViewSettings(IniFile &file, const ViewSettings &settings)
{
    file.WriteInteger(Section, MagnifierKey, settings.Magnifier ? 1 : 0);
    file.WriteInteger(Section, FactorKey, settings.MagnifierFactor);
}
