/*
 * Reads and writes control points as comma-separated text: an optional "#CRS:" line holding WKT, a
 * header naming the columns, then one row per point. Map co-ordinates are multiplied by
 * `toCrsUnits` on writing and divided by it on reading. The file's sourceY is the negated PixelY
 * in both directions. Writing builds the whole text with PointsFileText and hands it to a
 * ReplacingFile. Reading takes the whole file through its descriptor and passes it to
 * ParsePointsFileText.
 */
#include "controlpoints/PointsFile.h"

#include "errors/Errors.h"
#include "files/RegularFile.h"
#include "files/ReplacingFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <unistd.h>

namespace {

constexpr std::string_view CrsPrefix = "#CRS:";

// The shortest text that reads back as the same double.
void AppendNumber(std::string &text, double value)
{
    // 32 characters hold the shortest round-trip form of any double, so the result is used
    // unchecked.
    std::array<char, 32> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.append(buffer.data(), result.ptr);
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A trailing '\r' is dropped as well, so files with CRLF line ends read the same.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Splits at every comma with no quoting. "a,,b" gives three fields, the middle one empty, and an
// empty line gives one empty field.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(Trimmed(line.substr(start, comma - start)));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

[[noreturn]] void RaiseUnreadable(int lineNumber, const std::string &why)
{
    throw DigitizerError("Line " + std::to_string(lineNumber) +
                         " of the control points file cannot be read: " + why);
}

double NumberOf(std::string_view field, int lineNumber)
{
    double value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size() ||
        !std::isfinite(value)) {
        std::string why(1, '"');
        why.append(field);
        why += "\" is not a number";
        RaiseUnreadable(lineNumber, why);
    }
    return value;
}

struct Columns {
    // −1 marks a column the header does not name. Only Enable may stay absent.
    int MapX = -1, MapY = -1, SourceX = -1, SourceY = -1, Enable = -1;
};

Columns ColumnsOf(std::string_view header, int lineNumber)
{
    Columns columns;
    const std::vector<std::string_view> names = Fields(header);
    // Unknown names are ignored, including the dX, dY and residual columns written by
    // PointsFileText. A repeated name takes its last position.
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::string_view name = names[i];
        if (name == "mapX")
            columns.MapX = i;
        else if (name == "mapY")
            columns.MapY = i;
        else if (name == "sourceX" || name == "pixelX")
            columns.SourceX = i;
        else if (name == "sourceY" || name == "pixelY")
            columns.SourceY = i;
        else if (name == "enable")
            columns.Enable = i;
    }
    if (columns.MapX < 0 || columns.MapY < 0 || columns.SourceX < 0 || columns.SourceY < 0)
        RaiseUnreadable(lineNumber, "the header names no mapX, mapY, sourceX and sourceY");
    return columns;
}

} // namespace

// `residuals` may be null. Points beyond its size are written with zero residuals.
std::string PointsFileText(const PointsFileContents &contents, double toCrsUnits,
                           const std::vector<PointResidual> *residuals)
{
    std::string text;
    if (!contents.CrsWkt.empty()) {
        // The WKT on one line: the line is the whole record.
        std::string wkt = contents.CrsWkt;
        for (char &c : wkt)
            if (c == '\n' || c == '\r')
                c = ' ';
        text += std::string(CrsPrefix) + " " + wkt + "\n";
    }
    text += "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n";
    for (std::size_t i = 0; i < contents.Points.size(); ++i) {
        const ControlPoint &point = contents.Points[i];
        AppendNumber(text, point.MapX * toCrsUnits);
        text += ',';
        AppendNumber(text, point.MapY * toCrsUnits);
        text += ',';
        AppendNumber(text, point.PixelX);
        text += ',';
        // The comparison with 0 avoids writing "-0". Rows are stored negated, so the file gets the
        // positive source row.
        AppendNumber(text, point.PixelY == 0 ? 0.0 : -point.PixelY);
        text += point.Enabled ? ",1," : ",0,";
        double dx = 0, dy = 0, length = 0;
        if (residuals && i < residuals->size()) {
            const PointResidual &residual = (*residuals)[i];
            // In pixels, along the map's axes: the map residual over the local scale.
            const double scale = residual.MapLength > 0 ? residual.PixelLength / residual.MapLength : 0;
            if (std::isfinite(scale)) {
                dx = residual.MapDX * scale;
                dy = residual.MapDY * scale;
                length = residual.PixelLength;
            }
        }
        AppendNumber(text, dx);
        text += ',';
        AppendNumber(text, dy);
        text += ',';
        AppendNumber(text, length);
        text += '\n';
    }
    return text;
}

PointsFileContents ParsePointsFileText(std::string_view text, double toCrsUnits)
{
    PointsFileContents contents;
    std::optional<Columns> columns;
    int lineNumber = 0;
    // A last line without a newline is still read. Line numbers in messages count every line,
    // blank and CRS lines included.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        // A byte order mark is removed only on the first line.
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3); // a byte order mark
        if (line.empty())
            continue;
        // A CRS line counts only before the header. After it, such a line is read as a data row
        // and raises.
        if (!columns && line.substr(0, CrsPrefix.size()) == CrsPrefix) {
            contents.CrsWkt = std::string(Trimmed(line.substr(CrsPrefix.size())));
            continue;
        }
        // The first non-empty line that is not a CRS line is taken as the header.
        if (!columns) {
            columns = ColumnsOf(line, lineNumber);
            continue;
        }
        const std::vector<std::string_view> fields = Fields(line);
        // Rows need fields up to the highest named column. An absent Enable column (−1) adds
        // nothing.
        const int needed = std::max({columns->MapX, columns->MapY, columns->SourceX,
                                     columns->SourceY, columns->Enable}) + 1;
        if (static_cast<int>(fields.size()) < needed)
            RaiseUnreadable(lineNumber, "it has " + std::to_string(fields.size()) +
                                            " fields where " + std::to_string(needed) +
                                            " are needed");
        ControlPoint point;
        point.MapX = NumberOf(fields[columns->MapX], lineNumber) / toCrsUnits;
        point.MapY = NumberOf(fields[columns->MapY], lineNumber) / toCrsUnits;
        point.PixelX = NumberOf(fields[columns->SourceX], lineNumber);
        const double sourceY = NumberOf(fields[columns->SourceY], lineNumber);
        point.PixelY = sourceY == 0 ? 0.0 : -sourceY;
        // Any non-zero number switches a point on, and a file without an enable column has every
        // point on.
        point.Enabled = columns->Enable < 0 || NumberOf(fields[columns->Enable], lineNumber) != 0;
        contents.Points.push_back(point);
    }
    // Text holding only blank or CRS lines raises. A header with no rows gives an empty point
    // list.
    if (!columns)
        throw DigitizerError("The control points file has no header line");
    return contents;
}

void WritePointsFile(const std::string &path, const PointsFileContents &contents,
                     double toCrsUnits, const std::vector<PointResidual> *residuals)
{
    const std::string text = PointsFileText(contents, toCrsUnits, residuals);
    ReplacingFile file;
    file.Create(path);
    file.Write(text);
    file.Commit();
}

PointsFileContents ReadPointsFile(const std::string &path, double toCrsUnits)
{
    const RegularFile file(path);
    std::string text;
    std::array<char, 65536> buffer;
    while (true) {
        // Reads until end of file, retrying when a signal interrupts the read and raising
        // InOutError on any other failure.
        const ssize_t got = ::read(file.Descriptor(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::FromErrno(errno, path);
        }
        if (got == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return ParsePointsFileText(text, toCrsUnits);
}
