#include "export/JournalExport.h"

#include "app/DigitizerContext.h"
#include "app/UserPrompts.h"
#include "errors/Errors.h"
#include "files/ReplacingFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t JournalChunk = 4096;
constexpr std::size_t FlushAt = 1 << 16;

// What a pass over the journal learns of each segment before anything is written: GeoJSON
// names a segment's geometry before its positions.
struct SegmentShape {
    std::int64_t Points = 0;
    bool Closed = false;
};

// Calls `visit` with every record, its index and whether it begins a segment. The journal's
// first record opens a segment whatever its flag, as Save and Close Polygon read it.
template <typename Visit>
void ForEachRecord(PointJournal &journal, Visit &&visit)
{
    journal.RewindJournal();
    const std::int32_t count = journal.CountPoints();
    std::vector<JournalRecord> chunk(static_cast<std::size_t>(std::min(count, JournalChunk)));
    std::int32_t done = 0;
    while (done < count) {
        const std::int32_t got = journal.ReadPoints(chunk.data(), std::min(count - done, JournalChunk));
        if (got <= 0)
            throw InOutError(InOut::ReadBeyondEnd);
        for (std::int32_t i = 0; i < got; ++i) {
            const JournalRecord &record = chunk[static_cast<std::size_t>(i)];
            visit(record, record.StartsSegment() || done + i == 0);
        }
        done += got;
    }
}

std::vector<SegmentShape> ShapesOf(PointJournal &journal)
{
    std::vector<SegmentShape> shapes;
    JournalRecord first;
    ForEachRecord(journal, [&](const JournalRecord &record, bool starts) {
        if (starts) {
            shapes.push_back({});
            first = record;
        }
        SegmentShape &shape = shapes.back();
        ++shape.Points;
        // Close Polygon appends a copy of the first point: the segment ends where it began.
        shape.Closed = !starts && record.PixelX == first.PixelX && record.PixelY == first.PixelY;
    });
    return shapes;
}

// The shortest text that reads back as the same double, with "." in every locale.
void AppendNumber(std::string &text, double value, const char *notANumber)
{
    if (!std::isfinite(value)) {
        text += notANumber;
        return;
    }
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

class Output {
public:
    explicit Output(const std::function<void(std::string_view)> &write) : write_(write) {}
    std::string &Text() { return text_; }
    void MaybeFlush()
    {
        if (text_.size() >= FlushAt)
            Flush();
    }
    void Flush()
    {
        if (!text_.empty())
            write_(text_);
        text_.clear();
    }

private:
    const std::function<void(std::string_view)> &write_;
    std::string text_;
};

void ExportCsv(PointJournal &journal, const std::vector<SegmentShape> &shapes, const char *units, Output &out)
{
    out.Text() += "segment,point,closing,x,y,units\r\n";
    std::int64_t segment = 0;
    std::int64_t point = 0;
    ForEachRecord(journal, [&](const JournalRecord &record, bool starts) {
        if (starts) {
            ++segment;
            point = 0;
        }
        ++point;
        const SegmentShape &shape = shapes[static_cast<std::size_t>(segment - 1)];
        const bool closing = shape.Closed && point == shape.Points;
        std::string &text = out.Text();
        text += std::to_string(segment);
        text += ',';
        text += std::to_string(point);
        text += closing ? ",1," : ",0,";
        AppendNumber(text, record.MapX, "");
        text += ',';
        AppendNumber(text, record.MapY, "");
        text += ',';
        text += units;
        text += "\r\n";
        out.MaybeFlush();
    });
}

// A closed segment is a Polygon when its ring has the four positions RFC 7946 asks for, a
// segment of one point a Point, any other a LineString.
const char *GeometryOf(const SegmentShape &shape)
{
    if (shape.Points == 1)
        return "Point";
    return shape.Closed && shape.Points >= 4 ? "Polygon" : "LineString";
}

void ExportGeoJson(PointJournal &journal, const std::vector<SegmentShape> &shapes, bool degrees,
                   const char *units, Output &out)
{
    out.Text() += "{\"type\":\"FeatureCollection\",\"units\":\"";
    out.Text() += units;
    out.Text() += degrees ? "\"" : "\",\"coordinates\":\"grid easting and northing in kilometres, not longitude and latitude\"";
    out.Text() += ",\"features\":[";
    std::int64_t segment = 0;
    std::int64_t point = 0;
    const char *geometry = "";
    const auto closeFeature = [&] {
        if (segment == 0)
            return;
        const std::string_view kind = geometry;
        out.Text() += kind == "Polygon" ? "]]}}" : kind == "Point" ? "}}" : "]}}";
    };
    ForEachRecord(journal, [&](const JournalRecord &record, bool starts) {
        std::string &text = out.Text();
        if (starts) {
            closeFeature();
            const SegmentShape &shape = shapes[static_cast<std::size_t>(segment)];
            ++segment;
            point = 0;
            geometry = GeometryOf(shape);
            text += segment > 1 ? ",\n" : "\n";
            text += "{\"type\":\"Feature\",\"properties\":{\"segment\":" + std::to_string(segment)
                    + ",\"units\":\"" + units + "\",\"closed\":" + (shape.Closed ? "true" : "false")
                    + "},\"geometry\":{\"type\":\"" + geometry + "\",\"coordinates\":";
            const std::string_view kind = geometry;
            text += kind == "Polygon" ? "[[" : kind == "Point" ? "" : "[";
        }
        ++point;
        if (point > 1)
            text += ',';
        text += '[';
        AppendNumber(text, record.MapX, "null");
        text += ',';
        AppendNumber(text, record.MapY, "null");
        text += ']';
        out.MaybeFlush();
    });
    closeFeature();
    out.Text() += "\n]}\n";
}

// Runs `operation` on the export file at `path`. Its failure is told as the export's, naming
// the file, since the export dialog may have chosen any folder; a failure of the journal it
// reads passes unchanged, in the words Save uses for it.
template <typename Operation>
void OnExportFile(const std::string &path, Operation &&operation)
{
    try {
        operation();
    } catch (const NotRegularFileError &) {
        throw DigitizerError("Unable to export to " + path + " (not a regular file)");
    } catch (const InOutError &error) {
        throw DigitizerError("Unable to export to " + path + " (" + error.what() + ")");
    }
}

} // namespace

void ExportJournal(PointJournal &journal, ExportFormat format, bool degrees,
                   const std::function<void(std::string_view text)> &write)
{
    const char *units = degrees ? "degrees" : "km";
    const std::vector<SegmentShape> shapes = ShapesOf(journal);
    Output out(write);
    if (format == ExportFormat::Csv)
        ExportCsv(journal, shapes, units, out);
    else
        ExportGeoJson(journal, shapes, degrees, units, out);
    out.Flush();
}

void Export1Click(DigitizerContext &ctx)
{
    // Named after the boundary file, else the bitmap: the dialog adds the kind's extension.
    std::string suggested = !ctx.State.BoundaryFileName.empty() ? ctx.State.BoundaryFileName
                                                                 : ctx.OpenDialogFileName;
    const std::size_t slash = suggested.rfind('/');
    const std::size_t dot = suggested.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        suggested.erase(dot);
    const auto choice = ctx.Prompts.ExecuteExportDialog(suggested);
    if (!choice)
        return;
    BusyScope busy(ctx.Prompts, "Exporting");
    ReplacingFile file;
    OnExportFile(choice->Path, [&] { file.Create(choice->Path); });
    ExportJournal(ctx.State.JournalFile, choice->Format, ctx.State.DegreeUnits,
                  [&](std::string_view text) {
                      OnExportFile(choice->Path, [&] { file.Write(text); });
                      busy.Progress(-1);
                  });
    OnExportFile(choice->Path, [&] { file.Commit(); });
}
