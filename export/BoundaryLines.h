#pragma once
// The lines of a boundary file, each without its line end: the five header lines, one line per
// journal record and the segment separator.

#include "digitizing/JournalRecord.h"

#include <string>
#include <string_view>

// Stands before every segment but the first, and ends the file.
inline constexpr std::string_view SegmentSeparator = "-1";

// Line 1: "{ QORN Digitizer " + the About box's Version label + " }".
std::string VersionLine(std::string_view version);

// Line 2: "{ BDY file creation date: " + the date, held to 36 characters, then " }".
std::string DateLine(std::string_view todayText);

// Line 3: "{ BitMap image name: " + the bitmap's path + " }". The path goes in as it is, blanks
// included; only a CR or LF, which would break the line in two, is written as a blank.
std::string ImageNameLine(std::string_view bitmapPath);

// One point: "X,Y" in kilometres, "Y+X" (northing or latitude first) in degrees, each figure
// with four decimals and no leading blanks.
std::string PointLine(const JournalRecord &record, bool degreeUnits);

// The same line appended to `text`: Save writes one per point, a million and more, straight
// into the bytes it collects for the file.
void AppendPointLine(std::string &text, const JournalRecord &record, bool degreeUnits);
