#pragma once
// Digitize > Follow Lines as kept between runs in DIGITIZE.INI's own section "Follow Lines":
// whether it is on, how far the journalled points may stray from the traced centre, and the
// longest gap in a line that is jumped.

#include "tracing/FollowSettings.h"

#include <string>

class IniFile;

struct FollowLinesSettings {
    bool On = false;
    FollowSettings Follow;
};

// The values a user can set, in pixels.
inline constexpr double SmallestTolerance = 0.1;
inline constexpr double LargestTolerance = 5;
inline constexpr int LargestGap = 50;

// `settings` with each value outside those ranges replaced by its default.
FollowSettings WithinRange(FollowSettings settings);

// Follow Lines/On (0 or 1), Tolerance (a decimal such as 0.5, with a point whatever the
// language) and MaximumGap (an integer). A missing file, section or key, or a value that is not
// one of those or lies outside its range, gives the default for that key alone.
FollowLinesSettings ReadFollowLinesSettings(const IniFile &file);

// Stores the three keys; every other line of the file stays byte for byte. Raises
// DigitizerError when the file cannot be written.
void WriteFollowLinesSettings(IniFile &file, const FollowLinesSettings &settings);

// The tolerance as the file keeps it: the shortest decimal that reads back as the same number.
std::string ToleranceText(double tolerance);
