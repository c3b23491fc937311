#pragma once
// How the map is viewed, kept between runs in DIGITIZE.INI's own section "View": whether the
// magnifier is shown and how much it enlarges.

#include <array>

class IniFile;

// The enlargements a user can choose for the magnifier, smallest first.
inline constexpr std::array<int, 5> MagnifierFactors{4, 6, 8, 12, 16};

bool IsMagnifierFactor(int factor);

struct ViewSettings {
    bool Magnifier = false;
    int MagnifierFactor = 8;
};

// View/Magnifier (0 or 1) and View/MagnifierFactor (one of MagnifierFactors). A missing file,
// section or key, or a value outside those, gives the default for that key alone.
ViewSettings ReadViewSettings(const IniFile &file);

// Stores both keys; every other line of the file stays byte for byte. Raises DigitizerError
// when the file cannot be written.
void WriteViewSettings(IniFile &file, const ViewSettings &settings);
