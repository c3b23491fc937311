// ReadCompanionFile and IsCompanionFile: the tables of our own read back through OGR, each row
// checked against what the writer makes, so that a file cut short or edited out of shape is
// refused rather than half believed. The features layer is for GIS users and is not read.

#include "companion/CompanionFile.h"

#include "companion/CompanionDamage.h"
#include "companion/CompanionDocumentTable.h"
#include "companion/CompanionLayout.h"
#include "crs/GdalLibrary.h"
#include "files/RegularFile.h"
#include "gisexport/GdalWriting.h"

#include <ogrsf_frmts.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <unistd.h>

namespace {

using namespace CompanionLayout;

// A file that is no companion at all; the reader words the message.
struct NotCompanion {};

// The first 100 bytes of an SQLite database: its magic text, and the GeoPackage's application
// id at offset 68.
constexpr std::size_t HeaderSize = 100;
constexpr char SqliteMagic[] = "SQLite format 3"; // with its NUL, the first 16 bytes
constexpr std::size_t ApplicationIdOffset = 68;
constexpr char GeoPackageId[] = {'G', 'P', 'K', 'G'};

// Raises NotCompanion unless the file begins as a GeoPackage does; the file's own errors
// (not found, not a regular file) pass as InOutError or NotRegularFileError.
void RequireGeoPackageHeader(const std::string &path)
{
    const RegularFile file(path);
    char header[HeaderSize];
    std::size_t got = 0;
    while (got < HeaderSize) {
        const ssize_t read = ::pread(file.Descriptor(), header + got, HeaderSize - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw InOutError::FromErrno(errno, path);
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    if (got < sizeof SqliteMagic || std::memcmp(header, SqliteMagic, sizeof SqliteMagic) != 0)
        throw NotCompanion();
    if (got < HeaderSize)
        throw CompanionDamage("it ends within its header");
    if (std::memcmp(header + ApplicationIdOffset, GeoPackageId, sizeof GeoPackageId) != 0)
        throw NotCompanion();
}

DatasetHandle OpenGeoPackage(const std::string &path)
{
    const char *const drivers[] = {"GPKG", nullptr};
    CPLErrorReset();
    DatasetHandle dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
    if (!dataset) {
        const std::string reason = TakeGdalMessage();
        throw CompanionDamage(reason.empty() ? "GDAL cannot open it" : reason);
    }
    return dataset;
}

struct FeatureDeleter {
    void operator()(OGRFeature *feature) const { OGRFeature::DestroyFeature(feature); }
};
using FeatureHandle = std::unique_ptr<OGRFeature, FeatureDeleter>;

// One table of ours, its fields found by name and of the types written, its rows in order.
class Table {
public:
    Table(GDALDataset &dataset, const char *name)
        : name_(name)
        , layer_(dataset.GetLayerByName(name))
    {
        if (layer_ == nullptr)
            throw CompanionDamage("the table " + name_ + " is missing");
        layer_->ResetReading();
        CPLErrorReset();
    }

    int Field(const char *name, OGRFieldType type)
    {
        const int index = layer_->GetLayerDefn()->GetFieldIndex(name);
        if (index < 0)
            Damaged(std::string("has no field ") + name);
        if (layer_->GetLayerDefn()->GetFieldDefn(index)->GetType() != type)
            Damaged(std::string("has a field ") + name + " of another type");
        return index;
    }

    std::int64_t Rows() { return layer_->GetFeatureCount(TRUE); }

    // The next row, or nothing at the end.
    FeatureHandle Next()
    {
        CPLErrorReset();
        FeatureHandle row(layer_->GetNextFeature());
        if (!row && CPLGetLastErrorType() == CE_Failure)
            Damaged("cannot be read (" + TakeGdalMessage() + ")");
        return row;
    }

    // The value of an integer field that must be set, within [lowest, highest].
    int Integer(const OGRFeature &row, int field, const char *name, int lowest,
                int highest = std::numeric_limits<int>::max())
    {
        if (!row.IsFieldSetAndNotNull(field))
            Damaged(std::string("has a row without ") + name);
        const int value = row.GetFieldAsInteger(field);
        if (value < lowest || value > highest)
            Damaged(std::string("has a row of ") + name + " " + std::to_string(value));
        return value;
    }

    std::string Text(const OGRFeature &row, int field)
    {
        return row.IsFieldSetAndNotNull(field) ? std::string(row.GetFieldAsString(field)) : std::string();
    }

    [[noreturn]] void Damaged(const std::string &what) const
    {
        throw CompanionDamage("the table " + name_ + " " + what);
    }

private:
    std::string name_;
    OGRLayer *layer_;
};

DocumentRows ReadDocumentRows(Table &table)
{
    const int key = table.Field(Document::Key, OFTString);
    const int value = table.Field(Document::Value, OFTString);
    DocumentRows rows;
    while (const FeatureHandle row = table.Next())
        rows.emplace_back(table.Text(*row, key), table.Text(*row, value));
    return rows;
}

bool HasFormatMark(const DocumentRows &rows)
{
    for (const auto &[key, value] : rows)
        if (key == FormatKey && value == FormatMark)
            return true;
    return false;
}

// Every segment, its vertices not yet read but room made for them; `vertexCounts` says how
// many each has.
std::vector<Segment> ReadSegments(GDALDataset &dataset, const CompanionCounts &counts,
                                  std::vector<std::size_t> &vertexCounts)
{
    Table table(dataset, SegmentsTable);
    const int number = table.Field(Segments::Segment, OFTInteger);
    const int closed = table.Field(Segments::Closed, OFTInteger);
    const int vertices = table.Field(Segments::Vertices, OFTInteger);
    const int name = table.Field(Segments::Name, OFTString);
    const int code = table.Field(Segments::Code, OFTString);
    if (table.Rows() != counts.Segments)
        table.Damaged("holds " + std::to_string(table.Rows()) + " rows of the " + std::to_string(counts.Segments)
                      + " segments");
    std::vector<Segment> segments;
    segments.reserve(static_cast<std::size_t>(counts.Segments));
    std::int64_t vertexCount = 0;
    while (const FeatureHandle row = table.Next()) {
        const int expected = static_cast<int>(segments.size()) + 1;
        if (table.Integer(*row, number, Segments::Segment, expected, expected) != expected)
            table.Damaged("is out of order");
        Segment segment;
        segment.Closed = table.Integer(*row, closed, Segments::Closed, 0, 1) == 1;
        const int count = table.Integer(*row, vertices, Segments::Vertices, 0);
        vertexCount += count;
        if (vertexCount > counts.Vertices)
            table.Damaged("gives more vertices than the document");
        segment.Vertices.reserve(static_cast<std::size_t>(count));
        vertexCounts.push_back(static_cast<std::size_t>(count));
        segment.Name = table.Text(*row, name);
        segment.Code = table.Text(*row, code);
        segments.push_back(std::move(segment));
    }
    if (static_cast<std::int64_t>(segments.size()) != counts.Segments || vertexCount != counts.Vertices)
        table.Damaged("is cut short");
    return segments;
}

// Fills the vertices of `segments`, `vertexCounts` of each, from `table`, which holds as many
// rows as the document gives vertices.
void ReadVertices(Table &table, const std::vector<std::size_t> &vertexCounts, std::vector<Segment> &segments)
{
    const int number = table.Field(Vertices::Segment, OFTInteger);
    const int index = table.Field(Vertices::Vertex, OFTInteger);
    const int pixelX = table.Field(Vertices::PixelX, OFTInteger);
    const int pixelY = table.Field(Vertices::PixelY, OFTInteger);
    const int mapX = table.Field(Vertices::MapX, OFTReal);
    const int mapY = table.Field(Vertices::MapY, OFTReal);
    const int negativeZero = table.Field(Vertices::NegativeZero, OFTInteger);
    constexpr int Lowest = std::numeric_limits<int>::min();
    // A NULL is SQLite's NaN.
    const auto mapValue = [](const OGRFeature &row, int field) {
        return row.IsFieldSetAndNotNull(field) ? row.GetFieldAsDouble(field) : std::numeric_limits<double>::quiet_NaN();
    };
    std::size_t current = 0;
    std::int64_t read = 0;
    while (const FeatureHandle row = table.Next()) {
        while (current < segments.size() && segments[current].Vertices.size() == vertexCounts[current])
            ++current;
        if (current == segments.size())
            table.Damaged("gives more vertices than the segments");
        std::vector<Vertex> &vertices = segments[current].Vertices;
        const int expectedSegment = static_cast<int>(current) + 1;
        const int expectedVertex = static_cast<int>(vertices.size()) + 1;
        if (table.Integer(*row, number, Vertices::Segment, Lowest) != expectedSegment
            || table.Integer(*row, index, Vertices::Vertex, Lowest) != expectedVertex)
            table.Damaged("is out of order at segment " + std::to_string(expectedSegment) + " vertex "
                          + std::to_string(expectedVertex));
        Vertex vertex;
        vertex.PixelX = table.Integer(*row, pixelX, Vertices::PixelX, Lowest);
        vertex.PixelY = table.Integer(*row, pixelY, Vertices::PixelY, Lowest);
        vertex.MapX = mapValue(*row, mapX);
        vertex.MapY = mapValue(*row, mapY);
        const int signs = table.Integer(*row, negativeZero, Vertices::NegativeZero, 0,
                                        Vertices::NegativeZeroX | Vertices::NegativeZeroY);
        if (((signs & Vertices::NegativeZeroX) != 0 && vertex.MapX != 0)
            || ((signs & Vertices::NegativeZeroY) != 0 && vertex.MapY != 0))
            table.Damaged("gives the sign of a zero to a number other than zero");
        if ((signs & Vertices::NegativeZeroX) != 0)
            vertex.MapX = -0.0;
        if ((signs & Vertices::NegativeZeroY) != 0)
            vertex.MapY = -0.0;
        vertices.push_back(vertex);
        ++read;
    }
    if (read != table.Rows())
        table.Damaged("is cut short");
}

std::vector<std::string> ReadHistory(GDALDataset &dataset, const CompanionCounts &counts)
{
    Table table(dataset, HistoryTable);
    const int sequence = table.Field(History::Sequence, OFTInteger);
    const int entry = table.Field(History::Entry, OFTBinary);
    if (table.Rows() != counts.HistoryEntries)
        table.Damaged("holds " + std::to_string(table.Rows()) + " rows of the "
                      + std::to_string(counts.HistoryEntries) + " entries");
    std::vector<std::string> history;
    history.reserve(static_cast<std::size_t>(counts.HistoryEntries));
    while (const FeatureHandle row = table.Next()) {
        const int expected = static_cast<int>(history.size()) + 1;
        table.Integer(*row, sequence, History::Sequence, expected, expected);
        std::string bytes;
        if (row->IsFieldSetAndNotNull(entry)) {
            int size = 0;
            const GByte *data = row->GetFieldAsBinary(entry, &size);
            bytes.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(size));
        }
        history.push_back(std::move(bytes));
    }
    if (static_cast<std::int64_t>(history.size()) != counts.HistoryEntries)
        table.Damaged("is cut short");
    return history;
}

CompanionContents ReadContents(const std::string &path)
{
    RequireGeoPackageHeader(path);
    const CNumbers numbers;
    DatasetHandle dataset = OpenGeoPackage(path);
    if (dataset->GetLayerByName(DocumentTable) == nullptr)
        throw NotCompanion();
    Table documentTable(*dataset, DocumentTable);
    const DocumentRows rows = ReadDocumentRows(documentTable);
    const std::optional<std::int64_t> version = FormatVersionOf(rows);
    if (!version)
        throw NotCompanion();
    if (*version > CompanionFormatVersion)
        throw DigitizerError(path + " was written by a later version of QORN Digitizer (companion format "
                             + std::to_string(*version) + "; this version reads format "
                             + std::to_string(CompanionFormatVersion) + ")");
    CompanionContents contents;
    contents.FormatVersion = *version;
    CompanionCounts counts;
    TakeDocumentRows(rows, contents, counts);
    // The rows counted before any room is made for them: the counts of a damaged document
    // table are never taken on trust.
    Table vertexTable(*dataset, VerticesTable);
    if (vertexTable.Rows() != counts.Vertices)
        vertexTable.Damaged("holds " + std::to_string(vertexTable.Rows()) + " rows of the "
                            + std::to_string(counts.Vertices) + " vertices");
    std::vector<std::size_t> vertexCounts;
    contents.Segments = ReadSegments(*dataset, counts, vertexCounts);
    ReadVertices(vertexTable, vertexCounts, contents.Segments);
    contents.History = ReadHistory(*dataset, counts);
    return contents;
}

} // namespace

CompanionContents ReadCompanionFile(const std::string &path)
{
    EnsureGdal();
    try {
        return ReadContents(path);
    } catch (const NotCompanion &) {
        throw DigitizerError(path + " is not a companion of a boundary file");
    } catch (const CompanionDamage &damage) {
        throw DigitizerError(path + " is damaged (" + damage.what() + ")");
    }
}

bool IsCompanionFile(const std::string &path)
{
    EnsureGdal();
    try {
        RequireGeoPackageHeader(path);
        DatasetHandle dataset = OpenGeoPackage(path);
        if (dataset->GetLayerByName(DocumentTable) == nullptr)
            return false;
        Table documentTable(*dataset, DocumentTable);
        return HasFormatMark(ReadDocumentRows(documentTable));
    } catch (const NotCompanion &) {
        return false;
    } catch (const DigitizerError &) {
        return false;
    }
}
