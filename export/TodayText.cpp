/*
 * Produces the date of the boundary file's second header line. It takes Qt's current date and the
 * separator of the system's short date format, and FormatDayText lays out the text and cuts it to
 * 10 characters.
 */
#include "export/TodayText.h"

#include <QDate>
#include <QLocale>

#include <cstdio>

namespace {

constexpr std::size_t DayTextLimit = 10;

} // namespace

std::string TodayText()
{
    const QDate today = QDate::currentDate();
    return FormatDayText(today.day(), today.month(), today.year(),
                         DateSeparatorOf(QLocale::system().dateFormat(QLocale::ShortFormat)));
}

std::string FormatDayText(int day, int month, int year, char separator)
{
    char text[64];
    // A 64-byte buffer holds any three ints. Day 31, month 12, year 12345 gives the 11-character
    // "31/12/12345", which is cut to "31/12/1234".
    std::snprintf(text, sizeof text, "%d%c%d%c%04d", day, separator, month, separator, year);
    std::string result(text);
    if (result.size() > DayTextLimit)
        result.resize(DayTextLimit);
    return result;
}

char DateSeparatorOf(const QString &shortDateFormat)
{
    for (const QChar c : shortDateFormat) {
        // For "dd.MM.yy", the letters are skipped and '.' is returned.
        if (c.isLetterOrNumber() || c == u'\'' || c == u'"' || c.isSpace())
            continue;
        // Marks such as a right-to-left mark are no separator either.
        if (c.category() == QChar::Other_Format)
            continue;
        // A non-ASCII separator falls back to '/'.
        return c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '/';
    }
    return '/';
}
