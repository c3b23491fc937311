// WriteCompanionFile: the GeoPackage made through the GIS export's pieces (its plan, staging,
// checked files and segment layer), with the tables of our own beside the features.

#include "companion/CompanionFile.h"

#include "companion/CompanionDocumentTable.h"
#include "companion/CompanionLayout.h"
#include "companion/HistoryBytes.h"
#include "companion/VertexBytes.h"
#include "crs/CoordinateSystem.h"
#include "crs/GdalLibrary.h"
#include "files/FileNames.h"
#include "gisexport/CheckedFiles.h"
#include "gisexport/DocumentSegments.h"
#include "gisexport/ExportStaging.h"
#include "gisexport/GdalWriting.h"
#include "gisexport/GisExportPlan.h"
#include "gisexport/SegmentLayer.h"

#include <ogrsf_frmts.h>

#include <limits>
#include <memory>
#include <optional>

namespace {

using namespace CompanionLayout;

// Frees a feature through OGR's DestroyFeature, so the one row a Table makes is released by the
// library that allocated it when the Table goes.
struct FeatureDeleter {
    void operator()(OGRFeature *feature) const { OGRFeature::DestroyFeature(feature); }
};
using FeatureHandle = std::unique_ptr<OGRFeature, FeatureDeleter>;

// The calibration's CRS for the features, when it can be made here and suits the units; else
// the features go under the undefined Cartesian system, and the definition stays in the
// document table all the same. The companion is part of Save: a coordinate system the GIS
// cannot be told of is no reason to lose the document.
std::optional<CoordinateSystem> FeaturesCrsOf(const CompanionCalibration &calibration)
{
    // With no definition there is nothing to parse, and the request goes out with no Crs.
    if (calibration.CoordinateSystemDefinition.empty())
        return std::nullopt;
    try {
        // Either failure gives nullopt instead of an error: a definition FromDefinition refuses
        // (its DigitizerError is caught below), or a CRS whose units UnitsMismatch finds at odds
        // with DegreeUnits.
        CoordinateSystem crs = CoordinateSystem::FromDefinition(calibration.CoordinateSystemDefinition);
        if (UnitsMismatch(crs, calibration.DegreeUnits))
            return std::nullopt;
        return crs;
    } catch (const DigitizerError &) {
        return std::nullopt;
    }
}

// Layer creation options: FID=fid names the key column, and DESCRIPTION= carries the table's text
// into the GeoPackage.
std::vector<std::string> TableOptions(const char *description)
{
    return {"FID=fid", std::string("DESCRIPTION=") + description};
}

// A table without geometry, its fields made in order; Write adds a row of the fields set.
class Table {
public:
    // The layer is made with no spatial reference and wkbNone, so the table has no geometry
    // column; layer_ binds to what CreateLayer returns.
    Table(GDALDataset &dataset, const char *name, const char *description)
        : layer_(*CreateLayer(dataset, name, nullptr, wkbNone, TableOptions(description)))
    {
    }

    // The field is looked up by name after it is made, because the driver may store it under
    // another name. The index returned is what SetField uses; a name not found raises
    // ExportFailure.
    int AddField(const char *name, OGRFieldType type)
    {
        OGRFieldDefn field(name, type);
        CreateField(layer_, field);
        const int index = layer_.GetLayerDefn()->GetFieldIndex(name);
        if (index < 0)
            throw ExportFailure(std::string("the driver renamed the field ") + name);
        return index;
    }

    // The row to fill, made once the fields are.
    OGRFeature &Row()
    {
        // The feature is made once and reused for every row. Each writer sets every field on every
        // row, so no value carries over from the row before.
        if (!row_)
            row_.reset(OGRFeature::CreateFeature(layer_.GetLayerDefn()));
        return *row_;
    }

    // Stores the row's current values. Row must have been called first, since row_ is dereferenced
    // here.
    void Write() { WriteFeature(layer_, *row_); }

private:
    // The dataset owns the layer, so a Table must not outlive its dataset.
    OGRLayer &layer_;
    // Owned here and freed by FeatureDeleter.
    FeatureHandle row_;
};

void WriteSegmentsTable(GDALDataset &dataset, const std::vector<Segment> &segments)
{
    Table table(dataset, SegmentsTable,
                "QORN Digitizer: the segments of the document, each with its vertices' pixels and exact map co-ordinates");
    // The fields are added in CompanionLayout's order. ReadSegments finds them by name and checks
    // each one's type.
    const int number = table.AddField(Segments::Segment, OFTInteger);
    const int closed = table.AddField(Segments::Closed, OFTInteger);
    const int name = table.AddField(Segments::Name, OFTString);
    const int code = table.AddField(Segments::Code, OFTString);
    const int count = table.AddField(Segments::VertexCount, OFTInteger);
    const int vertices = table.AddField(Segments::Vertices, OFTBinary);
    OGRFeature &row = table.Row();
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments[i];
        // Rows are numbered from 1 in vector order, and the reader requires row k to carry k.
        row.SetField(number, static_cast<int>(i + 1));
        row.SetField(closed, segment.Closed ? 1 : 0);
        row.SetField(name, segment.Name.c_str());
        row.SetField(code, segment.Code.c_str());
        // vertex_count lets the reader check the BLOB's size against count × BytesPerVertex before
        // it decodes anything.
        row.SetField(count, static_cast<int>(segment.Vertices.size()));
        // `bytes` is reused from segment to segment and resized to exactly 24 bytes a vertex: a
        // 3-vertex segment gives 72 bytes.
        EncodeVertices(segment.Vertices, bytes);
        // OGR takes a BLOB's size as an int, so a segment over INT_MAX bytes (about 89 million
        // vertices at 24 bytes each) is refused.
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            throw ExportFailure("segment " + std::to_string(i + 1) + " has too many vertices for one row");
        // OGR copies the bytes.
        row.SetField(vertices, static_cast<int>(bytes.size()), bytes.data());
        table.Write();
    }
}

void WriteHistoryTable(GDALDataset &dataset, const std::vector<std::string> &history)
{
    Table table(dataset, HistoryTable, "QORN Digitizer: the edit log, for Undo");
    const int sequence = table.AddField(History::Sequence, OFTInteger);
    const int count = table.AddField(History::EntryCount, OFTInteger);
    const int entries = table.AddField(History::Entries, OFTBinary);
    OGRFeature &row = table.Row();
    std::vector<unsigned char> bytes;
    int rows = 0;
    // PackHistoryRow takes at least one entry and returns the index after the last one taken, so
    // every pass moves on and the loop ends at history.size(). An empty history writes no rows.
    for (std::size_t first = 0; first < history.size();) {
        const std::size_t end = PackHistoryRow(history, first, bytes);
        // Rows count from 1, which the reader checks row by row.
        row.SetField(sequence, ++rows);
        // The reader compares this count with the records it actually unpacks from the BLOB.
        row.SetField(count, static_cast<int>(end - first));
        // OGR copies the bytes.
        row.SetField(entries, static_cast<int>(bytes.size()), bytes.data());
        table.Write();
        first = end;
    }
}

void WriteDocumentTable(GDALDataset &dataset, const DocumentRows &rows)
{
    Table table(dataset, DocumentTable, "QORN Digitizer: the scan, the calibration and the document's settings");
    const int key = table.AddField(Document::Key, OFTString);
    const int value = table.AddField(Document::Value, OFTString);
    OGRFeature &row = table.Row();
    // Rows go out in the order given. The reader's IsCompanionFile only needs the format key and
    // mark to appear somewhere among them.
    for (const auto &[name, text] : rows) {
        row.SetField(key, name.c_str());
        row.SetField(value, text.c_str());
        table.Write();
    }
}

void WriteGeoPackage(const std::string &stagedPath, const GisExportPlan &plan,
                     const CompanionContents &contents, DocumentSegments &segments)
{
    const GisFormatRules &rules = *plan.Rules;
    DatasetHandle dataset = CreateDataset(rules, stagedPath);
    // One transaction for everything: a commit for each row would take a sync each.
    if (dataset->StartTransaction() != OGRERR_NONE)
        FailWithGdalMessage("the transaction could not be started");
    // The rules' options are copied, so adding the description leaves the plan unchanged.
    std::vector<std::string> layerOptions = rules.LayerOptions;
    layerOptions.push_back("DESCRIPTION=QORN Digitizer: the segments of the boundary file, for GIS");
    // The GIS layer gets the plan's layer reference and any geometry type. ReadCompanionFile never
    // reads it back.
    OGRLayer *features = CreateLayer(*dataset, SegmentsLayer, plan.LayerReference.get(), wkbUnknown, layerOptions);
    WriteSegmentFeatures(*features, SegmentsLayer, plan, segments, NameFields::NameAndCode);
    // The three tables are written after the features, all inside the one transaction, so the
    // commit below stores them together.
    WriteDocumentTable(*dataset, DocumentRowsOf(contents));
    WriteSegmentsTable(*dataset, contents.Segments);
    WriteHistoryTable(*dataset, contents.History);
    if (dataset->CommitTransaction() != OGRERR_NONE)
        FailWithGdalMessage("the tables could not be stored");
    // The dataset is closed only after a successful commit. A failed commit raises before this
    // line.
    CloseDataset(dataset);
}

void WriteStaged(const std::string &path, const GisExportPlan &plan, const CompanionContents &contents,
                 DocumentSegments &segments)
{
    const std::string name = FileNameOf(path);
    ExportStaging staging(path);
    // Recorded write failures are cleared first and raised after the write on both paths. A
    // failure recorded while the driver still reports success is therefore not lost.
    ForgetWriteFailures();
    try {
        // These objects live only inside the try block, so they cover the GeoPackage write and end
        // before the checks after it.
        const CNumbers numbers;
        const ThreadConfig config(plan.Rules->ConfigOptions);
        WriteGeoPackage(staging.PathOf(name), plan, contents, segments);
    } catch (const ExportFailure &) {
        // The write that failed says why better than the driver that stopped after it.
        RaiseWriteFailure();
        throw;
    }
    RaiseWriteFailure();
    // The driver can finish without error and still leave no file behind; that case is refused
    // before Commit.
    if (!staging.Holds(name))
        throw ExportFailure("the GeoPackage driver made no file");
    staging.Commit({name}, {});
}

} // namespace

void WriteCompanionFile(const std::string &path, const CompanionContents &contents)
{
    EnsureGdal();
    // The plan's scale is set on these segments before the features are written from them.
    DocumentSegments segments(contents.Segments);
    GisExportRequest request;
    request.Path = path;
    request.Format = GisFormat::GeoPackage;
    // May be nullopt, in which case the features are planned with no CRS.
    request.Crs = FeaturesCrsOf(contents.Calibration);
    request.DegreeUnits = contents.Calibration.DegreeUnits;
    request.Layers = {GisLayer {SegmentsLayer, &segments}};
    try {
        const GisExportPlan plan = PlanExport(request);
        segments.WrittenScale(plan.Scale);
        WriteStaged(path, plan, contents, segments);
    } catch (const ExportFailure &failure) {
        // An ExportFailure from planning or writing becomes a DigitizerError that names the path.
        throw DigitizerError("Unable to write the companion file " + path + " (" + failure.what() + ")");
    }
}
