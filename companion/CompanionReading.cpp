// ReadCompanionFile and IsCompanionFile: the tables of our own read back through OGR, each row
// checked against what the writer makes, so that a file cut short or edited out of shape is
// refused rather than half believed. The features layer is for GIS users and is not read.

#include "companion/CompanionFile.h"

#include "companion/CompanionDamage.h"
#include "companion/CompanionDocumentTable.h"
#include "companion/CompanionLayout.h"
#include "companion/HistoryBytes.h"
#include "companion/VertexBytes.h"
#include "crs/GdalLibrary.h"
#include "files/RegularFile.h"
#include "gisexport/GdalWriting.h"

#include <ogrsf_frmts.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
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

// The bytes of a BLOB field, none for NULL.
std::pair<const unsigned char *, std::size_t> BytesOf(OGRFeature &row, int field)
{
    if (!row.IsFieldSetAndNotNull(field))
        return {nullptr, 0};
    int size = 0;
    const GByte *data = row.GetFieldAsBinary(field, &size);
    return {data, static_cast<std::size_t>(size)};
}

// Every segment with its vertices. No room is made on a count's word alone: a segment's
// vertices are decoded only once its BLOB is found to hold exactly them, and the document
// table's count is only compared, so that a damaged count asks for no memory.
std::vector<Segment> ReadSegments(GDALDataset &dataset, const CompanionCounts &counts)
{
    Table table(dataset, SegmentsTable);
    const int number = table.Field(Segments::Segment, OFTInteger);
    const int closed = table.Field(Segments::Closed, OFTInteger);
    const int name = table.Field(Segments::Name, OFTString);
    const int code = table.Field(Segments::Code, OFTString);
    const int count = table.Field(Segments::VertexCount, OFTInteger);
    const int vertices = table.Field(Segments::Vertices, OFTBinary);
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
        const int given = table.Integer(*row, count, Segments::VertexCount, 0);
        vertexCount += given;
        if (vertexCount > counts.Vertices)
            table.Damaged("gives more vertices than the document");
        const auto [bytes, size] = BytesOf(*row, vertices);
        const std::size_t needed = static_cast<std::size_t>(given) * BytesPerVertex;
        if (size != needed)
            table.Damaged("holds segment " + std::to_string(expected) + "'s " + std::to_string(given)
                          + " vertices in " + std::to_string(size) + " bytes, not " + std::to_string(needed));
        segment.Vertices = DecodeVertices(bytes, static_cast<std::size_t>(given));
        segment.Name = table.Text(*row, name);
        segment.Code = table.Text(*row, code);
        segments.push_back(std::move(segment));
    }
    if (static_cast<std::int64_t>(segments.size()) != counts.Segments)
        table.Damaged("is cut short");
    if (vertexCount != counts.Vertices)
        table.Damaged("holds " + std::to_string(vertexCount) + " of the document's " + std::to_string(counts.Vertices)
                      + " vertices");
    return segments;
}

// Every entry of every row, in order. As for the vertices, no room is made on a count's word:
// an entry is kept only once its bytes are there, and the counts are only compared.
std::vector<std::string> ReadHistory(GDALDataset &dataset, const CompanionCounts &counts)
{
    Table table(dataset, HistoryTable);
    const int sequence = table.Field(History::Sequence, OFTInteger);
    const int count = table.Field(History::EntryCount, OFTInteger);
    const int entries = table.Field(History::Entries, OFTBinary);
    const std::int64_t rows = table.Rows();
    std::vector<std::string> history;
    int read = 0;
    while (const FeatureHandle row = table.Next()) {
        const int expected = ++read;
        table.Integer(*row, sequence, History::Sequence, expected, expected);
        const int given = table.Integer(*row, count, History::EntryCount, 1);
        if (static_cast<std::int64_t>(history.size()) + given > counts.HistoryEntries)
            table.Damaged("gives more entries than the document");
        const auto [bytes, size] = BytesOf(*row, entries);
        const std::size_t before = history.size();
        const std::size_t taken = UnpackHistoryRow(bytes, size, history);
        const std::size_t found = history.size() - before;
        if (taken != size)
            table.Damaged("has row " + std::to_string(expected) + " ending inside its entry "
                          + std::to_string(found + 1));
        if (found != static_cast<std::size_t>(given))
            table.Damaged("has row " + std::to_string(expected) + " holding " + std::to_string(found)
                          + (found == 1 ? " entry" : " entries") + ", not the " + std::to_string(given)
                          + " it counts");
    }
    if (read != rows)
        table.Damaged("is cut short");
    if (static_cast<std::int64_t>(history.size()) != counts.HistoryEntries)
        table.Damaged("holds " + std::to_string(history.size()) + " of the document's "
                      + std::to_string(counts.HistoryEntries) + " entries");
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
    contents.Segments = ReadSegments(*dataset, counts);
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
