/*
 * Builds the boundary file's header lines and point lines as strings, without line ends. PointLine
 * wraps AppendPointLine, which BoundaryFile also calls directly so that each point is formatted
 * straight into its write buffer.
 */
#include "export/BoundaryLines.h"

#include "app/text/FixedText.h"

#include <algorithm>

namespace {

// The date line is a short string: the text before " }" holds at most 36 characters.
constexpr std::size_t DateTextLimit = 36;

void AppendFigure(std::string &text, double value)
{
    FixedTextBuffer buffer;
    // Each figure is formatted in a fixed field with four decimals, and the field's leading blanks
    // are trimmed off, so 12.5 becomes "12.5000".
    text.append(TrimLeadingView(FixedText(static_cast<long double>(value), 15, 4, buffer)));
}

} // namespace

std::string VersionLine(std::string_view version)
{
    std::string line = "{ QORN Digitizer ";
    line.append(version);
    line.append(" }");
    return line;
}

std::string DateLine(std::string_view todayText)
{
    std::string line = "{ BDY file creation date: ";
    line.append(todayText);
    // The limit counts from the start of the line. The prefix takes 26 characters, which leaves 10
    // for the date, so a 10-character date fits whole and an 11th character is cut.
    line.resize(std::min(line.size(), DateTextLimit));
    line.append(" }");
    return line;
}

std::string ImageNameLine(std::string_view bitmapPath)
{
    std::string line = "{ BitMap image name: ";
    // Only the appended path is scanned, from pathStart onwards.
    const std::size_t pathStart = line.size();
    line.append(bitmapPath);
    std::replace_if(line.begin() + static_cast<std::ptrdiff_t>(pathStart), line.end(),
                    [](char c) { return c == '\r' || c == '\n'; }, ' ');
    line.append(" }");
    return line;
}

std::string PointLine(const JournalRecord &record, bool degreeUnits)
{
    std::string line;
    AppendPointLine(line, record, degreeUnits);
    return line;
}

void AppendPointLine(std::string &text, const JournalRecord &record, bool degreeUnits)
{
    // With MapX 3.5 and MapY 51.25, degrees give "51.2500+3.5000" and kilometres give
    // "3.5000,51.2500".
    if (degreeUnits) {
        AppendFigure(text, record.MapY);
        text += '+';
        AppendFigure(text, record.MapX);
    } else {
        AppendFigure(text, record.MapX);
        text += ',';
        AppendFigure(text, record.MapY);
    }
}
