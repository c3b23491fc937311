/*
 * Writes a segment as CSV rows, one for each point. The constructor makes the columns once and
 * keeps their indices. A single feature row is then refilled and written for every point.
 */
#include "gisexport/PointRows.h"

#include "gisexport/GdalWriting.h"

namespace {

// The index is looked up by name after the column is created. If the driver gave the column
// another name, the export fails here, so Write is never given an index of -1.
int AddColumn(OGRLayer &layer, const char *name, OGRFieldType type)
{
    OGRFieldDefn field(name, type);
    CreateField(layer, field);
    const int index = layer.GetLayerDefn()->GetFieldIndex(name);
    if (index < 0)
        throw ExportFailure(std::string("the driver renamed the column ") + name);
    return index;
}

} // namespace

PointRows::PointRows(OGRLayer &layer, NameFields names)
    : layer_(layer)
    , segment_(AddColumn(layer, "segment", OFTInteger))
    , point_(AddColumn(layer, "point", OFTInteger))
    , closing_(AddColumn(layer, "closing", OFTInteger))
    // Width 0: as many significant digits as the driver writes (15), not a fixed decimal count.
    , x_(AddColumn(layer, "x", OFTReal))
    , y_(AddColumn(layer, "y", OFTReal))
    , pixelX_(AddColumn(layer, "pixel_x", OFTInteger))
    , pixelY_(AddColumn(layer, "pixel_y", OFTInteger))
{
    // Otherwise name_ and code_ stay at -1, and Write tests name_ to skip them.
    if (names == NameFields::NameAndCode) {
        name_ = AddColumn(layer, "name", OFTString);
        code_ = AddColumn(layer, "code", OFTString);
    }
    // The row is made after every column, so its definition holds them all.
    row_.reset(OGRFeature::CreateFeature(layer.GetLayerDefn()));
}

PointRows::~PointRows() = default;

void PointRows::Write(int number, const MapSegment &segment, double scale)
{
    const std::size_t count = segment.Points.size();
    // The segment's number, name and code are the same on each of its rows, so they are set once
    // per segment. The point fields are overwritten for each row.
    row_->SetField(segment_, number);
    if (name_ >= 0) {
        row_->SetField(name_, segment.Name.c_str());
        row_->SetField(code_, segment.Code.c_str());
    }
    for (std::size_t i = 0; i < count; ++i) {
        const MapPoint &point = segment.Points[i];
        row_->SetField(point_, static_cast<int>(i + 1));
        // Only the last row of a closed segment gets 1: a closed segment of 5 points has closing 1
        // on point 5 alone.
        row_->SetField(closing_, segment.Closed && i + 1 == count ? 1 : 0);
        row_->SetField(x_, point.X * scale);
        row_->SetField(y_, point.Y * scale);
        // Without a pixel, the cells are null rather than 0, so a point read back from a boundary
        // file does not seem to sit at pixel (0,0).
        if (point.HasPixel) {
            row_->SetField(pixelX_, point.PixelX);
            row_->SetField(pixelY_, point.PixelY);
        } else {
            row_->SetFieldNull(pixelX_);
            row_->SetFieldNull(pixelY_);
        }
        WriteFeature(layer_, *row_);
    }
}
