#include "digitizing/DocumentDrawing.h"

#include "digitizing/SegmentDrawing.h"
#include "picture/Overlay.h"
#include "view/MapPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t Tile = Overlay::TileSize;

// How far from a vertex its drawing reaches: half the pen, and the start marker about it.
std::int64_t ReachOf(std::uint8_t penSize)
{
    return PenWidthFor(penSize) / 2 + penSize + 4;
}

// An edge by the segment and the vertex it leaves.
using EdgeRef = std::pair<std::uint32_t, std::uint32_t>;

std::vector<EdgeRef> EdgesNear(const SegmentDocument &document, const QRect &area, std::int64_t reach,
                               std::optional<std::uint32_t> leaveOut = std::nullopt)
{
    std::vector<EdgeRef> edges;
    document.Index().VisitEdgesIn(area.left() - reach, area.top() - reach, area.right() + reach, area.bottom() + reach,
                                  [&](std::uint32_t segment, std::uint32_t vertex) {
                                      if (segment != leaveOut)
                                          edges.emplace_back(segment, vertex);
                                  });
    std::sort(edges.begin(), edges.end());
    return edges;
}

// Draws the start markers and lines of `edges` (sorted), in the order they were digitized: each
// segment's start marker, then its lines, all of them at once.
void DrawEdges(DrawingSurface &canvas, const SegmentDocument &document, std::uint8_t penSize,
               const std::vector<EdgeRef> &edges)
{
    std::vector<std::pair<QPoint, QPoint>> lines;
    for (std::size_t i = 0; i < edges.size();) {
        const std::uint32_t segmentNumber = edges[i].first;
        const Segment &segment = document.Segment(segmentNumber);
        const Vertex &first = segment.Vertices.front();
        if (edges[i].second == 0)
            DrawStartMarker(canvas, first.PixelX, first.PixelY, penSize);
        lines.clear();
        for (; i < edges.size() && edges[i].first == segmentNumber; ++i) {
            const std::size_t next = edges[i].second + 1;
            if (next == segment.Vertices.size() && !segment.Closed)
                continue; // a lone last vertex: no line leaves it
            const Vertex &from = segment.Vertices[edges[i].second];
            const Vertex &to = next == segment.Vertices.size() ? first : segment.Vertices[next];
            lines.emplace_back(QPoint(from.PixelX, from.PixelY), QPoint(to.PixelX, to.PixelY));
        }
        canvas.Lines(lines);
    }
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

// The tiles (by column and row) within `reach` of the damage: about each line, or the whole
// box when the damage holds none. Only those inside the picture.
std::vector<std::pair<std::int64_t, std::int64_t>> TilesOf(const DocumentDamage &damage, std::int64_t reach,
                                                           const QRect &bounds)
{
    const std::int64_t columns = (bounds.width() + Tile - 1) / Tile;
    const std::int64_t rows = (bounds.height() + Tile - 1) / Tile;
    std::vector<std::pair<std::int64_t, std::int64_t>> tiles; // (row, column)
    const auto addSquare = [&](double x, double y) {
        const std::int64_t c0 = std::max<std::int64_t>(0, std::int64_t(std::floor((x - reach) / Tile)));
        const std::int64_t c1 = std::min<std::int64_t>(columns - 1, std::int64_t(std::floor((x + reach) / Tile)));
        const std::int64_t r0 = std::max<std::int64_t>(0, std::int64_t(std::floor((y - reach) / Tile)));
        const std::int64_t r1 = std::min<std::int64_t>(rows - 1, std::int64_t(std::floor((y + reach) / Tile)));
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                tiles.emplace_back(r, c);
    };
    if (damage.Lines.empty()) {
        const PixelBox &box = damage.Box;
        const std::int64_t c0 = std::max<std::int64_t>(0, (box.X0 - reach) / Tile);
        const std::int64_t c1 = std::min<std::int64_t>(columns - 1, (box.X1 + reach) / Tile);
        const std::int64_t r0 = std::max<std::int64_t>(0, (box.Y0 - reach) / Tile);
        const std::int64_t r1 = std::min<std::int64_t>(rows - 1, (box.Y1 + reach) / Tile);
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                tiles.emplace_back(r, c);
        return tiles;
    }
    // Along each line in steps shorter than a tile, every tile within reach of the line is met.
    for (const DocumentDamage::Line &line : damage.Lines) {
        const double dx = double(line.X1) - line.X0;
        const double dy = double(line.Y1) - line.Y0;
        const double length = std::hypot(dx, dy);
        // A line far off the picture (a damaged journal's point) is walked only where it can show.
        const std::int64_t steps = std::min<std::int64_t>(std::int64_t(length / (Tile / 2)) + 1, 4 * (columns + rows) + 4);
        for (std::int64_t s = 0; s <= steps; ++s) {
            const double t = double(s) / double(steps);
            const double x = line.X0 + t * dx;
            const double y = line.Y0 + t * dy;
            if (x < -reach - Tile || y < -reach - Tile || x > bounds.right() + reach + Tile
                || y > bounds.bottom() + reach + Tile)
                continue;
            addSquare(x, y);
        }
    }
    std::sort(tiles.begin(), tiles.end());
    tiles.erase(std::unique(tiles.begin(), tiles.end()), tiles.end());
    return tiles;
}

} // namespace

void DrawOtherSegmentsOver(DrawingSurface &canvas, const SegmentDocument &document, std::uint8_t penSize,
                           const DocumentDamage &undone, std::optional<std::uint32_t> undoneSegment)
{
    if (undone.Empty())
        return;
    const PixelBox &box = undone.Box;
    const QRect area(QPoint(int(box.X0), int(box.Y0)), QPoint(int(box.X1), int(box.Y1)));
    const std::vector<EdgeRef> edges = EdgesNear(document, area, ReachOf(penSize), undoneSegment);
    if (edges.empty())
        return;
    SurfaceScope scope{canvas};
    canvas.SetSegmentPen(true);
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(PenWidthFor(penSize));
    DrawEdges(canvas, document, penSize, edges);
}

void RedrawDocumentArea(MapPicture &picture, const SegmentDocument &document, std::uint8_t penSize,
                        const DocumentDamage &changed)
{
    if (changed.Empty() || picture.IsEmpty())
        return;
    const std::int64_t reach = ReachOf(penSize);
    const auto tiles = TilesOf(changed, reach, picture.Drawing().Bounds());
    DrawingSurface &canvas = picture.Canvas();
    SurfaceScope scope{canvas};
    canvas.SetSegmentPen(true);
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(PenWidthFor(penSize));
    // A run of tiles side by side in a row at a time: back to its marks, then the segments
    // that may show there drawn over them, cut to the run.
    for (std::size_t i = 0; i < tiles.size();) {
        std::size_t end = i + 1;
        while (end < tiles.size() && tiles[end].first == tiles[i].first && tiles[end].second == tiles[end - 1].second + 1)
            ++end;
        const QRect run(int(tiles[i].second * Tile), int(tiles[i].first * Tile), int((end - i) * Tile), int(Tile));
        picture.RestoreMarks(run);
        canvas.SetClip(run);
        DrawEdges(canvas, document, penSize, EdgesNear(document, run, reach));
        // What was drawn has told the view; the tiles that went back to their marks alone must too.
        if (canvas.Changed)
            canvas.Changed(run);
        i = end;
    }
}
