/*
 * Keeps a uniform grid of square cells over pixel positions, in which each edge, keyed by the
 * vertex it leaves, is listed in every cell it crosses, while long edges and edges the grid cannot
 * grow to hold sit apart in far_. Entries name segments by a stable id rather than by position:
 * idOf_ maps a segment's position to its id and numberOf_ maps it back, so inserting or erasing a
 * segment renumbers no entry. Removal calls (the "-ing" names) recompute each edge's cells from
 * the geometry, so they must run while the segments still have the geometry the entries were
 * placed with, and additions run afterwards. Queries walk rings of cells outwards from the
 * position and then consider every far entry.
 */
#include "document/SpatialIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds toward minus infinity, where / truncates toward zero; with divisor 4, -1 gives -((1 + 3)
// / 4) = -1, -4 gives -1 and -5 gives -2, so negative pixels fall in negative cells rather than
// sharing cell 0 with positive ones.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

std::int64_t CellOf(std::int64_t pixel)
{
    return FloorDiv(pixel, SpatialIndex::CellSize);
}

// The cell of a position given in doubles, held to a range where nothing overflows.
std::int64_t CellOfPosition(double position)
{
    // The clamp keeps the cast to int64 in range for huge query positions.
    constexpr double Limit = 1e12;
    return static_cast<std::int64_t>(std::floor(std::clamp(position, -Limit, Limit) / SpatialIndex::CellSize));
}

// The vertex the edge leaving `vertex` ends at, or nothing for the last vertex of an open
// segment (and for the single vertex of a closed one, whose closing edge has no length).
const Vertex *EdgeEnd(const Segment &segment, std::size_t vertex)
{
    const std::size_t count = segment.Vertices.size();
    if (vertex + 1 < count)
        return &segment.Vertices[vertex + 1];
    if (segment.Closed && count >= 2)
        return &segment.Vertices[0];
    return nullptr;
}

double SquaredDistance(double x, double y, double px, double py)
{
    const double dx = x - px;
    const double dy = y - py;
    return dx * dx + dy * dy;
}

} // namespace

// Starts afresh, with each segment's id equal to its position, and no free ids.
void SpatialIndex::Build(const std::vector<Segment> &segments)
{
    originColumn_ = originRow_ = columns_ = rows_ = 0;
    cells_.clear();
    sweptIn_.clear();
    far_.clear();
    idOf_.resize(segments.size());
    numberOf_.resize(segments.size());
    freeIds_.clear();
    for (std::size_t i = 0; i < segments.size(); ++i)
        idOf_[i] = numberOf_[i] = static_cast<std::uint32_t>(i);

    // The grid sized at once to what the edges cover, when it may be that large.
    bool any = false;
    // The union of the cell boxes of every edge that is not long, so one Resize can replace a run
    // of GrowFor calls.
    CellBox cover;
    for (const Segment &segment : segments) {
        for (std::size_t v = 0; v < segment.Vertices.size(); ++v) {
            const CellBox box = BoxOf(segment, v);
            if (IsLong(box))
                continue;
            if (!any) {
                cover = box;
                any = true;
            }
            cover = {std::min(cover.X0, box.X0), std::min(cover.Y0, box.Y0), std::max(cover.X1, box.X1),
                     std::max(cover.Y1, box.Y1)};
        }
    }
    // When the cover is too large the grid is left as it is, and Place grows it edge by edge
    // through GrowFor, sending to far_ whatever still does not fit.
    if (any && (cover.X1 - cover.X0 + 1) * (cover.Y1 - cover.Y0 + 1) <= MaxCells)
        Resize(cover);
    for (std::size_t s = 0; s < segments.size(); ++s)
        for (std::size_t v = 0; v < segments[s].Vertices.size(); ++v)
            Place(segments, s, v);
}

// Must run before the vertices [from, to) leave the segment, as their cells are found from the
// current geometry.
void SpatialIndex::EntriesRemoving(const std::vector<Segment> &segments, std::size_t segment, std::size_t from,
                                   std::size_t to)
{
    constexpr std::size_t FewEntries = 16;
    // Few vertices are taken out one entry at a time, each entry found by searching every cell its
    // edge crosses.
    if (to - from <= FewEntries) {
        for (std::size_t v = from; v < to; ++v)
            Unplace(segments, segment, v);
        return;
    }
    // Many at once (a segment's whole length): each cell they pass through swept once, rather
    // than searched once for each of them.
    const std::uint32_t id = idOf_[segment];
    NextSweep();
    for (std::size_t v = from; v < to; ++v) {
        const CellBox box = BoxOf(segments[segment], v);
        if (IsLong(box) || !InGrid(box)) {
            far_.erase(FarKey(id, static_cast<std::uint32_t>(v)));
            continue;
        }
        // One erase_if clears every entry of the range from a cell, so a cell already cleared in
        // this sweep has nothing left to find.
        ForEachCell(segments[segment], v, [&](std::vector<Entry> &cell) {
            if (FirstInSweep(cell))
                std::erase_if(cell, [&](const Entry &e) { return e.Id == id && e.Vertex >= from && e.Vertex < to; });
        });
    }
}

// The segment keeps its id; only the vertex numbers of [from, to) move by shift.
void SpatialIndex::EntriesRenumbering(const std::vector<Segment> &segments, std::size_t segment, std::size_t from,
                                      std::size_t to, std::ptrdiff_t shift)
{
    Relabel(segments[segment], idOf_[segment], from, to, idOf_[segment], shift);
}

// The vertices from `from` on move to a new id and are numbered from 0: split at 3, vertex 3
// becomes vertex 0 of the new segment, registered just after this one.
void SpatialIndex::SegmentSplitting(const std::vector<Segment> &segments, std::size_t segment, std::size_t from)
{
    const std::uint32_t id = TakeId();
    Relabel(segments[segment], idOf_[segment], from, segments[segment].Vertices.size(), id,
            -static_cast<std::ptrdiff_t>(from));
    Register(segment + 1, id);
}

// The second segment's vertex 0 leaves the index, and its vertex v becomes vertex v + n - 1 of the
// first, n being the first's vertex count: with 5 vertices in the first, the second's vertex 1
// becomes 5. The second's id is then freed.
void SpatialIndex::SegmentJoining(const std::vector<Segment> &segments, std::size_t segment)
{
    const Segment &second = segments[segment + 1];
    EntriesRemoving(segments, segment + 1, 0, 1);
    Relabel(second, idOf_[segment + 1], 1, second.Vertices.size(), idOf_[segment],
            static_cast<std::ptrdiff_t>(segments[segment].Vertices.size()) - 1);
    Unregister(segment + 1);
}

void SpatialIndex::NextSweep()
{
    // When the counter wraps to 0, every mark is cleared and counting restarts at 1, so an old
    // mark cannot equal a new sweep number.
    if (++sweep_ == 0) {
        std::fill(sweptIn_.begin(), sweptIn_.end(), 0);
        sweep_ = 1;
    }
}

bool SpatialIndex::FirstInSweep(const std::vector<Entry> &cell)
{
    // The cell's slot is found from its address, so `cell` must be an element of cells_.
    std::uint32_t &swept = sweptIn_[std::size_t(&cell - cells_.data())];
    if (swept == sweep_)
        return false;
    swept = sweep_;
    return true;
}

void SpatialIndex::Relabel(const Segment &geometry, std::uint32_t id, std::size_t from, std::size_t to,
                           std::uint32_t newId, std::ptrdiff_t shift)
{
    // Marking each cell is needed for correctness here, not speed: a cell crossed by two edges of
    // the range would otherwise shift its entries twice.
    NextSweep();
    std::vector<std::uint32_t> farVertices;
    for (std::size_t v = from; v < to; ++v) {
        const CellBox box = BoxOf(geometry, v);
        if (IsLong(box) || !InGrid(box)) {
            farVertices.push_back(static_cast<std::uint32_t>(v));
            continue;
        }
        ForEachCell(geometry, v, [&](std::vector<Entry> &cell) {
            if (!FirstInSweep(cell))
                return;
            for (Entry &entry : cell) {
                if (entry.Id == id && entry.Vertex >= from && entry.Vertex < to) {
                    entry.Id = newId;
                    entry.Vertex = static_cast<std::uint32_t>(std::ptrdiff_t(entry.Vertex) + shift);
                }
            }
        });
    }
    // All taken out before any goes back, as the new keys of one segment may be old ones.
    for (const std::uint32_t v : farVertices)
        far_.erase(FarKey(id, v));
    for (const std::uint32_t v : farVertices)
        far_.insert(FarKey(newId, static_cast<std::uint32_t>(std::ptrdiff_t(v) + shift)));
}

void SpatialIndex::EntriesAdded(const std::vector<Segment> &segments, std::size_t segment, std::size_t from,
                                std::size_t to)
{
    for (std::size_t v = from; v < to; ++v)
        Place(segments, segment, v);
}

void SpatialIndex::SegmentInserted(const std::vector<Segment> &segments, std::size_t segment)
{
    // The new segment's id must be registered before its vertices are placed, as Place reads
    // idOf_.
    Register(segment, TakeId());
    EntriesAdded(segments, segment, 0, segments[segment].Vertices.size());
}

void SpatialIndex::SegmentErasing(const std::vector<Segment> &segments, std::size_t segment)
{
    // Entries go first, while idOf_ still names the segment's id.
    EntriesRemoving(segments, segment, 0, segments[segment].Vertices.size());
    Unregister(segment);
}

std::uint32_t SpatialIndex::TakeId()
{
    // Freed ids are reused last freed first; otherwise numberOf_ grows by one slot, which Register
    // then fills.
    if (!freeIds_.empty()) {
        const std::uint32_t id = freeIds_.back();
        freeIds_.pop_back();
        return id;
    }
    numberOf_.push_back(0);
    return static_cast<std::uint32_t>(numberOf_.size() - 1);
}

void SpatialIndex::Register(std::size_t segment, std::uint32_t id)
{
    // Every later segment moves up one position, so numberOf_ is rewritten for all of them: the
    // cost grows with the segments after this one.
    idOf_.insert(idOf_.begin() + std::ptrdiff_t(segment), id);
    for (std::size_t s = segment; s < idOf_.size(); ++s)
        numberOf_[idOf_[s]] = static_cast<std::uint32_t>(s);
}

void SpatialIndex::Unregister(std::size_t segment)
{
    // The freed id may come back through TakeId for a later segment.
    freeIds_.push_back(idOf_[segment]);
    idOf_.erase(idOf_.begin() + std::ptrdiff_t(segment));
    for (std::size_t s = segment; s < idOf_.size(); ++s)
        numberOf_[idOf_[s]] = static_cast<std::uint32_t>(s);
}

SpatialIndex::CellBox SpatialIndex::BoxOf(const Segment &segment, std::size_t vertex) const
{
    const Vertex &a = segment.Vertices[vertex];
    const Vertex *b = EdgeEnd(segment, vertex);
    // A vertex with no edge leaving it occupies its own cell alone.
    if (!b)
        return {CellOf(a.PixelX), CellOf(a.PixelY), CellOf(a.PixelX), CellOf(a.PixelY)};
    return {CellOf(std::min(a.PixelX, b->PixelX)), CellOf(std::min(a.PixelY, b->PixelY)),
            CellOf(std::max(a.PixelX, b->PixelX)), CellOf(std::max(a.PixelY, b->PixelY))};
}

bool SpatialIndex::IsLong(const CellBox &box) const
{
    // Column span plus row span: an edge over 3 columns and 2 rows counts 5. Past MaxEdgeCells the
    // edge is kept in far_ instead of being listed in that many cells.
    return (box.X1 - box.X0 + 1) + (box.Y1 - box.Y0 + 1) > MaxEdgeCells;
}

bool SpatialIndex::InGrid(const CellBox &box) const
{
    // The whole box must fit; an empty grid holds nothing.
    return columns_ > 0 && box.X0 >= originColumn_ && box.Y0 >= originRow_ && box.X1 < originColumn_ + columns_
        && box.Y1 < originRow_ + rows_;
}

bool SpatialIndex::GrowFor(const CellBox &box)
{
    const auto cellCount = [](const CellBox &b) { return (b.X1 - b.X0 + 1) * (b.Y1 - b.Y0 + 1); };
    CellBox tight = box;
    CellBox roomy = box;
    if (columns_ > 0) {
        // The grid's current extent, inclusive, in cells.
        const CellBox grid{originColumn_, originRow_, originColumn_ + columns_ - 1, originRow_ + rows_ - 1};
        tight = {std::min(grid.X0, box.X0), std::min(grid.Y0, box.Y0), std::max(grid.X1, box.X1),
                 std::max(grid.Y1, box.Y1)};
        // Room to spare on each side that had to grow, so that drawing on outwards does not
        // move every cell at each step.
        const std::int64_t spareX = std::max<std::int64_t>(8, columns_ / 2);
        // Growing a 20-column grid to the right adds max(8, 20 / 2) = 10 spare columns beyond the
        // box.
        const std::int64_t spareY = std::max<std::int64_t>(8, rows_ / 2);
        roomy = {tight.X0 < grid.X0 ? tight.X0 - spareX : tight.X0, tight.Y0 < grid.Y0 ? tight.Y0 - spareY : tight.Y0,
                 tight.X1 > grid.X1 ? tight.X1 + spareX : tight.X1, tight.Y1 > grid.Y1 ? tight.Y1 + spareY : tight.Y1};
    } else {
        // The first grid gets 8 spare cells on every side of the box.
        roomy = {box.X0 - 8, box.Y0 - 8, box.X1 + 8, box.Y1 + 8};
    }
    // Nothing held apart for lying outside ever comes in: the grid it would have needed was
    // too large then, and a grid that holds the old one holds no less now. So an edge is in the
    // list apart exactly when it is long or outside the grid, as Unplace takes it.
    if (cellCount(roomy) <= MaxCells)
        Resize(roomy);
    else if (cellCount(tight) <= MaxCells)
        Resize(tight);
    else
        return false;
    return true;
}

void SpatialIndex::Resize(const CellBox &cells)
{
    // The new box must hold the old grid, since every old cell is moved to its place in the new
    // one and none is dropped.
    const std::int64_t columns = cells.X1 - cells.X0 + 1;
    const std::int64_t rows = cells.Y1 - cells.Y0 + 1;
    std::vector<std::vector<Entry>> grown(static_cast<std::size_t>(columns * rows));
    for (std::int64_t row = 0; row < rows_; ++row) {
        for (std::int64_t column = 0; column < columns_; ++column) {
            // An old cell keeps its absolute column and row; only the origin and width it is
            // indexed by change.
            const std::int64_t to = (row + originRow_ - cells.Y0) * columns + column + originColumn_ - cells.X0;
            grown[std::size_t(to)] = std::move(cells_[std::size_t(row * columns_ + column)]);
        }
    }
    cells_ = std::move(grown);
    // All sweep marks are zero for the new cells.
    sweptIn_.assign(cells_.size(), 0);
    originColumn_ = cells.X0;
    originRow_ = cells.Y0;
    columns_ = columns;
    rows_ = rows;
}

void SpatialIndex::Place(const std::vector<Segment> &segments, std::size_t segment, std::size_t vertex)
{
    const std::uint32_t id = idOf_[segment];
    const CellBox box = BoxOf(segments[segment], vertex);
    // Unplace and Relabel reach the same choice from the same tests, which holds because a grid
    // only ever grows.
    if (IsLong(box) || (!InGrid(box) && !GrowFor(box))) {
        far_.insert(FarKey(id, static_cast<std::uint32_t>(vertex)));
        return;
    }
    const Entry entry{id, static_cast<std::uint32_t>(vertex)};
    ForEachCell(segments[segment], vertex, [&](std::vector<Entry> &cell) { cell.push_back(entry); });
}

// Must see the geometry the edge was placed with, or it looks in other cells or in far_ for
// nothing.
void SpatialIndex::Unplace(const std::vector<Segment> &segments, std::size_t segment, std::size_t vertex)
{
    const std::uint32_t id = idOf_[segment];
    const CellBox box = BoxOf(segments[segment], vertex);
    if (IsLong(box) || !InGrid(box)) {
        far_.erase(FarKey(id, static_cast<std::uint32_t>(vertex)));
        return;
    }
    ForEachCell(segments[segment], vertex, [&](std::vector<Entry> &cell) {
        const auto found = std::find_if(cell.begin(), cell.end(),
                                        [&](const Entry &e) { return e.Id == id && e.Vertex == vertex; });
        if (found != cell.end()) {
            *found = cell.back();
            cell.pop_back();
        }
    });
}

template <typename Visit>
void SpatialIndex::ForEachCell(const Segment &segment, std::size_t vertex, Visit visit)
{
    // Callers check InGrid first, so every cell reached here lies inside the grid.
    const auto cell = [&](std::int64_t column, std::int64_t row) -> std::vector<Entry> & {
        return cells_[std::size_t((row - originRow_) * columns_ + column - originColumn_)];
    };
    const Vertex &from = segment.Vertices[vertex];
    const Vertex *to = EdgeEnd(segment, vertex);
    std::int64_t ax = from.PixelX, ay = from.PixelY;
    // Most edges of a digitized line start and end in one cell.
    if (!to || (CellOf(ax) == CellOf(to->PixelX) && CellOf(ay) == CellOf(to->PixelY))) {
        visit(cell(CellOf(ax), CellOf(ay)));
        return;
    }
    std::int64_t bx = to->PixelX, by = to->PixelY;
    // The endpoints are ordered so x rises, letting the walk go column by column from left to
    // right.
    if (ax > bx) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const std::int64_t rowLow = CellOf(std::min(ay, by));
    const std::int64_t rowHigh = CellOf(std::max(ay, by));
    const std::int64_t dx = bx - ax;
    const std::int64_t dy = by - ay;
    // A vertical edge covers exactly the rows of its own column between its ends.
    if (dx == 0) {
        for (std::int64_t row = rowLow; row <= rowHigh; ++row)
            visit(cell(CellOf(ax), row));
        return;
    }
    // Column by column, the rows the edge spans over that column's width, exactly: the row of
    // y = ay + (x - ax) dy / dx is floor((ay dx + (x - ax) dy) / (dx CellSize)). Edges this
    // short keep every product well inside 64 bits.
    for (std::int64_t column = CellOf(ax); column <= CellOf(bx); ++column) {
        const std::int64_t left = std::max(ax, column * CellSize);
        const std::int64_t right = std::min(bx, column * CellSize + CellSize);
        // Were CellSize 10, edge (0, 0) to (20, 10) has dx 20 and dy 10: column 0 spans x 0 to 10
        // and gets rows floor(0 / 200) = 0 and floor(100 / 200) = 0; column 1 spans 10 to 20 and
        // gets rows 0 and floor(200 / 200) = 1; column 2 gets row 1 alone.
        const std::int64_t rowLeft = FloorDiv(ay * dx + (left - ax) * dy, dx * CellSize);
        const std::int64_t rowRight = FloorDiv(ay * dx + (right - ax) * dy, dx * CellSize);
        // Held to the rows of the edge's own ends, so a column's computed rows never reach past
        // the edge.
        const std::int64_t low = std::max(std::min(rowLeft, rowRight), rowLow);
        const std::int64_t high = std::min(std::max(rowLeft, rowRight), rowHigh);
        for (std::int64_t row = low; row <= high; ++row)
            visit(cell(column, row));
    }
}

// Rings of cells outwards from the position's own, until no cell farther out can hold anything
// nearer than `best` or within `radius`: whatever lies in ring k is more than (k - 1) cells
// away from the position.
template <typename Visit>
void SpatialIndex::VisitNear(double x, double y, double radius, const double &best, Visit visit) const
{
    // With no grid only the far entries hold anything, and the callers visit those themselves.
    if (columns_ == 0)
        return;
    const std::int64_t centreColumn = CellOfPosition(x);
    const std::int64_t centreRow = CellOfPosition(y);
    const std::int64_t lastColumn = originColumn_ + columns_ - 1;
    const std::int64_t lastRow = originRow_ + rows_ - 1;
    // The first ring that touches the grid: 0 when the position's cell is inside, otherwise its
    // distance in cells to the nearest grid edge.
    const std::int64_t firstRing = std::max({std::int64_t{0}, originColumn_ - centreColumn, centreColumn - lastColumn,
                                             originRow_ - centreRow, centreRow - lastRow});
    // Past the ring reaching the farthest grid edge there is nothing left to visit.
    const std::int64_t lastRing = std::max({centreColumn - originColumn_, lastColumn - centreColumn,
                                            centreRow - originRow_, lastRow - centreRow});
    const auto visitCell = [&](std::int64_t column, std::int64_t row) {
        if (column >= originColumn_ && column <= lastColumn && row >= originRow_ && row <= lastRow)
            visit(cells_[std::size_t((row - originRow_) * columns_ + column - originColumn_)]);
    };
    for (std::int64_t ring = firstRing; ring <= lastRing; ++ring) {
        // best is read through a reference, so each nearer hit found by `visit` brings this stop
        // closer.
        if (double(ring - 1) * CellSize >= std::min(best, radius))
            break;
        if (ring == 0) {
            visitCell(centreColumn, centreRow);
            continue;
        }
        // Ring k visits its top and bottom rows in full, then its side columns without the
        // corners: ring 1 gives 3 + 3 + 1 + 1 = 8 cells.
        const std::int64_t left = std::max(centreColumn - ring, originColumn_);
        const std::int64_t right = std::min(centreColumn + ring, lastColumn);
        for (const std::int64_t row : {centreRow - ring, centreRow + ring}) {
            if (row < originRow_ || row > lastRow)
                continue;
            for (std::int64_t column = left; column <= right; ++column)
                visitCell(column, row);
        }
        const std::int64_t top = std::max(centreRow - ring + 1, originRow_);
        const std::int64_t bottom = std::min(centreRow + ring - 1, lastRow);
        for (const std::int64_t column : {centreColumn - ring, centreColumn + ring}) {
            if (column < originColumn_ || column > lastColumn)
                continue;
            for (std::int64_t row = top; row <= bottom; ++row)
                visitCell(column, row);
        }
    }
}

std::optional<VertexHit> SpatialIndex::NearestVertex(const std::vector<Segment> &segments, double x, double y,
                                                     double radius, const PassOver &passOver) const
{
    // A negative or NaN radius, or a non-finite position, finds nothing.
    if (!(radius >= 0) || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    double best = std::numeric_limits<double>::infinity();
    std::optional<VertexHit> hit;
    const auto consider = [&](std::uint32_t id, std::uint32_t vertex) {
        // Entries carry ids; the segment's current position comes from numberOf_.
        const std::uint32_t segment = numberOf_[id];
        if (passOver && passOver(segment, vertex))
            return;
        const Vertex &v = segments[segment].Vertices[vertex];
        const double distance = std::sqrt(SquaredDistance(x, y, v.PixelX, v.PixelY));
        if (distance > radius)
            return;
        // Ties go to the lower segment, then the lower vertex, so the result does not depend on
        // the order cells are visited; a vertex met again through another cell changes nothing.
        if (!hit || distance < best
            || (distance == best && (segment < hit->Segment || (segment == hit->Segment && vertex < hit->Index)))) {
            best = distance;
            hit = VertexHit{segment, vertex, distance};
        }
    };
    VisitNear(x, y, radius, best, [&](const std::vector<Entry> &cell) {
        for (const Entry &entry : cell)
            consider(entry.Id, entry.Vertex);
    });
    // Far entries lie in no cell, so each one is considered whatever the distance.
    for (const std::uint64_t key : far_)
        consider(static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key & 0xffffffffu));
    return hit;
}

std::optional<EdgeHit> SpatialIndex::NearestEdge(const std::vector<Segment> &segments, double x, double y,
                                                 double radius, const PassOver &passOver) const
{
    if (!(radius >= 0) || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    double best = std::numeric_limits<double>::infinity();
    std::optional<EdgeHit> hit;
    const auto consider = [&](std::uint32_t id, std::uint32_t vertex) {
        const std::uint32_t segment = numberOf_[id];
        if (passOver && passOver(segment, vertex))
            return;
        const Segment &owner = segments[segment];
        const Vertex *end = EdgeEnd(owner, vertex);
        // An entry with no edge, such as the last vertex of an open segment, is no edge to hit.
        if (!end)
            return;
        const Vertex &start = owner.Vertices[vertex];
        const double ax = start.PixelX, ay = start.PixelY;
        const double ex = double(end->PixelX) - ax, ey = double(end->PixelY) - ay;
        const double length2 = ex * ex + ey * ey;
        // The position projected onto the edge and held to its ends: for edge (0, 0) to (10, 0),
        // point (4, 3) gives along 0.4, foot (4, 0), distance 3, while point (-2, 0) is held at 0,
        // distance 2. A zero-length edge has its start as the foot.
        const double along = length2 > 0 ? std::clamp(((x - ax) * ex + (y - ay) * ey) / length2, 0.0, 1.0) : 0.0;
        const double footX = ax + along * ex;
        const double footY = ay + along * ey;
        const double distance = std::sqrt(SquaredDistance(x, y, footX, footY));
        if (distance > radius)
            return;
        if (!hit || distance < best
            || (distance == best && (segment < hit->Segment || (segment == hit->Segment && vertex < hit->Index)))) {
            best = distance;
            hit = EdgeHit{segment, vertex, footX, footY, distance};
        }
    };
    VisitNear(x, y, radius, best, [&](const std::vector<Entry> &cell) {
        for (const Entry &entry : cell)
            consider(entry.Id, entry.Vertex);
    });
    for (const std::uint64_t key : far_)
        consider(static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key & 0xffffffffu));
    return hit;
}

std::size_t SpatialIndex::PlacementCount() const
{
    // An edge counts once for each cell it is listed in, plus once if it sits in far_.
    std::size_t count = far_.size();
    for (const std::vector<Entry> &cell : cells_)
        count += cell.size();
    return count;
}

void SpatialIndex::VisitEdgesIn(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                const std::function<void(std::uint32_t segment, std::uint32_t vertex)> &visit) const
{
    // An edge crosses several cells, so each id and vertex pair is reported once only.
    std::unordered_set<std::uint64_t> seen;
    const auto once = [&](std::uint32_t id, std::uint32_t vertex) {
        if (seen.insert(FarKey(id, vertex)).second)
            visit(numberOf_[id], vertex);
    };
    if (columns_ > 0) {
        // The pixel rectangle, inclusive, turned into the cells it covers and clipped to the grid.
        const std::int64_t firstColumn = std::max(CellOfPosition(double(x0)), originColumn_);
        const std::int64_t lastColumn = std::min(CellOfPosition(double(x1)), originColumn_ + columns_ - 1);
        const std::int64_t firstRow = std::max(CellOfPosition(double(y0)), originRow_);
        const std::int64_t lastRow = std::min(CellOfPosition(double(y1)), originRow_ + rows_ - 1);
        for (std::int64_t row = firstRow; row <= lastRow; ++row) {
            for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
                for (const Entry &entry : cells_[std::size_t((row - originRow_) * columns_ + column - originColumn_)])
                    once(entry.Id, entry.Vertex);
            }
        }
    }
    // Every far edge is reported, and cell edges are reported whatever part of the cell they
    // cross, so edges that do not reach the rectangle may be reported as well.
    for (const std::uint64_t key : far_)
        once(static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key & 0xffffffffu));
}
