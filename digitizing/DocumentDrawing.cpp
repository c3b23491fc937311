#include "digitizing/DocumentDrawing.h"

#include "digitizing/SegmentDrawing.h"
#include "picture/Overlay.h"
#include "view/MapPicture.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// The tiles a box reaches once the pen and the start marker about each vertex are allowed for.
QRect TilesReached(const PixelBox &changed, std::uint8_t penSize, const QRect &bounds)
{
    const std::int64_t pad = PenWidthFor(penSize) / 2 + penSize + 4;
    const auto tileDown = [](std::int64_t v) {
        return v < 0 ? std::int64_t(0) : v / Overlay::TileSize * Overlay::TileSize;
    };
    const std::int64_t x0 = tileDown(std::max<std::int64_t>(changed.X0 - pad, 0));
    const std::int64_t y0 = tileDown(std::max<std::int64_t>(changed.Y0 - pad, 0));
    const std::int64_t x1 = std::min<std::int64_t>(changed.X1 + pad, bounds.right());
    const std::int64_t y1 = std::min<std::int64_t>(changed.Y1 + pad, bounds.bottom());
    if (x1 < x0 || y1 < y0)
        return {};
    const std::int64_t right = (x1 / Overlay::TileSize + 1) * Overlay::TileSize - 1;
    const std::int64_t bottom = (y1 / Overlay::TileSize + 1) * Overlay::TileSize - 1;
    return QRect(QPoint(int(x0), int(y0)), QPoint(int(right), int(bottom)));
}

// The pen and position of the surface, put back whatever happens.
struct SurfaceScope {
    DrawingSurface &canvas;
    QRgb colour = canvas.PenColor();
    int width = canvas.PenWidth();
    QPoint position = canvas.PenPosition();
    bool segmentPen = canvas.SegmentPen();
    ~SurfaceScope()
    {
        canvas.SetClip({});
        canvas.SetSegmentPen(segmentPen);
        canvas.SetPenColor(colour);
        canvas.SetPenWidth(width);
        canvas.MoveTo(position.x(), position.y());
    }
};

} // namespace

namespace {

// Draws the segments' start markers and lines among `edges`, in the order they were digitized.
void DrawEdges(DrawingSurface &canvas, const SegmentDocument &document, std::uint8_t penSize,
               const std::map<std::uint32_t, std::set<std::uint32_t>> &edges)
{
    for (const auto &[segmentNumber, vertices] : edges) {
        const Segment &segment = document.Segment(segmentNumber);
        const Vertex &first = segment.Vertices.front();
        if (vertices.count(0) != 0)
            DrawStartMarker(canvas, first.PixelX, first.PixelY, penSize);
        for (const std::uint32_t v : vertices) {
            const std::size_t next = v + 1;
            if (next == segment.Vertices.size() && !segment.Closed)
                continue; // a lone last vertex: no line leaves it
            const Vertex &from = segment.Vertices[v];
            const Vertex &to = next == segment.Vertices.size() ? first : segment.Vertices[next];
            canvas.MoveTo(from.PixelX, from.PixelY);
            canvas.LineTo(to.PixelX, to.PixelY);
        }
    }
}

} // namespace

void DrawOtherSegmentsOver(DrawingSurface &canvas, const SegmentDocument &document, std::uint8_t penSize,
                           const PixelBox &undone, std::optional<std::uint32_t> undoneSegment)
{
    if (undone.Empty())
        return;
    const std::int64_t reach = PenWidthFor(penSize) / 2 + penSize + 4;
    std::map<std::uint32_t, std::set<std::uint32_t>> edges;
    document.Index().VisitEdgesIn(undone.X0 - reach, undone.Y0 - reach, undone.X1 + reach, undone.Y1 + reach,
                                  [&](std::uint32_t segment, std::uint32_t vertex) {
                                      if (segment != undoneSegment)
                                          edges[segment].insert(vertex);
                                  });
    if (edges.empty())
        return;
    SurfaceScope scope{canvas};
    canvas.SetSegmentPen(true);
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(PenWidthFor(penSize));
    DrawEdges(canvas, document, penSize, edges);
}

void RedrawDocumentArea(MapPicture &picture, const SegmentDocument &document, std::uint8_t penSize,
                        const PixelBox &changed)
{
    if (changed.Empty() || picture.IsEmpty())
        return;
    const QRect area = TilesReached(changed, penSize, picture.Drawing().Bounds());
    if (area.isEmpty())
        return;

    // The edges that may show there, by segment and in order, as they were drawn.
    const std::int64_t reach = PenWidthFor(penSize) / 2 + penSize + 4;
    std::map<std::uint32_t, std::set<std::uint32_t>> edges;
    document.Index().VisitEdgesIn(area.left() - reach, area.top() - reach, area.right() + reach,
                                  area.bottom() + reach,
                                  [&](std::uint32_t segment, std::uint32_t vertex) { edges[segment].insert(vertex); });

    picture.RestoreMarks(area);
    DrawingSurface &canvas = picture.Canvas();
    SurfaceScope scope{canvas};
    canvas.SetClip(area);
    canvas.SetSegmentPen(true);
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(PenWidthFor(penSize));
    DrawEdges(canvas, document, penSize, edges);
    // What was drawn has told the view; the tiles that went back to their marks alone must too.
    if (canvas.Changed)
        canvas.Changed(area);
}
