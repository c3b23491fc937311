#pragma once
// The date of the boundary file's second header line.

#include <QString>

#include <string>

// Today as "d/m/yyyy" with the system's date separator, at most 10 characters.
std::string TodayText();

// `day`/`month`/`year` with `separator` for "/": day and month without leading zeros, the year
// with at least four digits; cut to 10 characters.
std::string FormatDayText(int day, int month, int year, char separator);

// The separator of a short date format such as "dd.MM.yy": its first character that is not a
// letter, digit, quote or blank. "/" when it has none, or when that character is not plain
// ASCII and so could not stand in an 8-bit line.
char DateSeparatorOf(const QString &shortDateFormat);
