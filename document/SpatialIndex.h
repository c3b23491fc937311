#pragma once
// The vertex or the edge nearest a position on the scan, among a million vertices, fast enough
// for every move of the pointer: a uniform grid of square cells over the image, each holding
// the edges that cross it. SegmentDocument owns one and tells it of every change as it applies
// an edit, so the index never needs rebuilding as a whole.
//
// Positions are image pixels in the vertices' own screen form (PixelX, PixelY). Each vertex is
// held as the edge that leaves it (to the next vertex, or back to the first for the last vertex
// of a closed segment; the last vertex of an open segment as itself), in every cell the edge
// passes through. Segments are held under ids of their own, so inserting or deleting a segment
// renumbers only the small table of ids, not the grid. An edit re-enters only the edges whose
// ends it moves; a vertex inserted or deleted renumbers the entries after it where they lie,
// each cell they pass through visited once (a split or a join hands them to the other segment
// the same way). So an edit at the start of a segment of 10^5 vertices costs a few milliseconds.
//
// Edges longer than a few hundred cells, and edges outside the grid when growing it to take
// them would make it too large, are kept in a short list apart that every query reads whole.

#include "document/Segment.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

struct VertexHit {
    std::uint32_t Segment = 0;
    std::uint32_t Index = 0;
    double Distance = 0;
    friend bool operator==(const VertexHit &, const VertexHit &) = default;
};

struct EdgeHit {
    std::uint32_t Segment = 0;
    // The edge from vertex Index to Index + 1; for the last vertex of a closed segment, the
    // closing edge back to vertex 0.
    std::uint32_t Index = 0;
    double FootX = 0; // the point of the edge nearest the position
    double FootY = 0;
    double Distance = 0;
    friend bool operator==(const EdgeHit &, const EdgeHit &) = default;
};

// What a query is to pass over, told by segment and vertex (an edge by the vertex it leaves):
// the vertex being dragged and the edges that meet it, which are never their own target.
using PassOver = std::function<bool(std::uint32_t segment, std::uint32_t index)>;

class SpatialIndex {
public:
    static constexpr std::int32_t CellSize = 64; // pixels; a power of two
    // An edge spanning more columns plus rows of cells than this goes to the list apart.
    static constexpr std::int64_t MaxEdgeCells = 256;
    // The grid grows to take new edges up to this many cells (about 90000 pixels square).
    static constexpr std::int64_t MaxCells = std::int64_t{1} << 21;

    // The index of `segments` from scratch, the grid sized to what they cover.
    void Build(const std::vector<Segment> &segments);

    // Nearest within `radius` pixels (inclusive); between equal distances the lower segment,
    // then the lower vertex. Nothing when no vertex (edge) lies that close.
    std::optional<VertexHit> NearestVertex(const std::vector<Segment> &segments, double x, double y,
                                           double radius, const PassOver &passOver = {}) const;
    std::optional<EdgeHit> NearestEdge(const std::vector<Segment> &segments, double x, double y, double radius,
                                       const PassOver &passOver = {}) const;

    // Calls visit(segment, vertex) once for each edge (by the vertex it leaves; a lone last
    // vertex as itself) that may meet the box of pixels from (x0, y0) to (x1, y1) inclusive:
    // those held in the cells the box covers and those in the list apart.
    void VisitEdgesIn(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                      const std::function<void(std::uint32_t segment, std::uint32_t vertex)> &visit) const;

    // How many references the grid and the list apart hold: the same for the same segments
    // however the index came to them, as long as nothing is in the list apart.
    std::size_t PlacementCount() const;
    std::size_t FarCount() const { return far_.size(); }

private:
    friend class SegmentDocument;

    // Told by the document around each change. "Removing" comes before the change, with the
    // segments as they stand; "Added" after it. Between the two the vertices in [from, to) of
    // the segment, and only those, may move, appear or go.
    void EntriesRemoving(const std::vector<Segment> &segments, std::size_t segment, std::size_t from, std::size_t to);
    void EntriesAdded(const std::vector<Segment> &segments, std::size_t segment, std::size_t from, std::size_t to);
    // Before a change that numbers the vertices [from, to) of the segment `shift` further on
    // and leaves their edges as they are (a vertex inserted or deleted before them).
    void EntriesRenumbering(const std::vector<Segment> &segments, std::size_t segment, std::size_t from, std::size_t to,
                            std::ptrdiff_t shift);
    // After a segment is inserted at `segment` (the later ones now one further on).
    void SegmentInserted(const std::vector<Segment> &segments, std::size_t segment);
    // Before the segment at `segment` is erased.
    void SegmentErasing(const std::vector<Segment> &segments, std::size_t segment);
    // Before a split: the vertices [from, end) of the open segment become the vertices from 0
    // on of a new segment after it, their edges as they are.
    void SegmentSplitting(const std::vector<Segment> &segments, std::size_t segment, std::size_t from);
    // Before a join: the vertices from 1 on of the segment after `segment` become those of
    // `segment` after its last vertex (whose entry the caller has removed), their edges as they
    // are; the first vertex of the segment after goes, and the segment with it.
    void SegmentJoining(const std::vector<Segment> &segments, std::size_t segment);

    struct Entry {
        std::uint32_t Id = 0;     // the segment's id, not its number
        std::uint32_t Vertex = 0; // the vertex the edge leaves
    };
    struct CellBox {
        std::int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0; // cell columns and rows, inclusive
    };

    CellBox BoxOf(const Segment &segment, std::size_t vertex) const;
    bool IsLong(const CellBox &box) const;
    bool InGrid(const CellBox &box) const;
    // Grows the grid to take `box` when it may; false when it would grow too large.
    bool GrowFor(const CellBox &box);
    void Resize(const CellBox &cells);
    std::uint32_t TakeId();
    void Register(std::size_t segment, std::uint32_t id);
    void Unregister(std::size_t segment);
    // A new sweep: each cell is dealt with once in it, the first time an edge comes to it.
    void NextSweep();
    bool FirstInSweep(const std::vector<Entry> &cell);
    // The entries of the vertices [from, to) of `id`, as `geometry` has them, become those of
    // vertices `shift` further on of `newId`.
    void Relabel(const Segment &geometry, std::uint32_t id, std::size_t from, std::size_t to, std::uint32_t newId,
                 std::ptrdiff_t shift);
    void Place(const std::vector<Segment> &segments, std::size_t segment, std::size_t vertex);
    void Unplace(const std::vector<Segment> &segments, std::size_t segment, std::size_t vertex);
    // Calls `visit(cell)` for every grid cell the edge leaving `vertex` passes through.
    template <typename Visit>
    void ForEachCell(const Segment &segment, std::size_t vertex, Visit visit);
    template <typename Visit>
    void VisitNear(double x, double y, double radius, const double &best, Visit visit) const;

    static std::uint64_t FarKey(std::uint32_t id, std::uint32_t vertex)
    {
        return (std::uint64_t{id} << 32) | vertex;
    }

    // The grid: cell (column, row) at cells_[(row - originRow_) * columns_ + column - originColumn_].
    std::int64_t originColumn_ = 0;
    std::int64_t originRow_ = 0;
    std::int64_t columns_ = 0;
    std::int64_t rows_ = 0;
    std::vector<std::vector<Entry>> cells_;
    std::vector<std::uint32_t> sweptIn_; // by cell: the last sweep that dealt with it
    std::uint32_t sweep_ = 0;
    std::unordered_set<std::uint64_t> far_; // FarKey of each entry held apart

    std::vector<std::uint32_t> idOf_;    // by segment number
    std::vector<std::uint32_t> numberOf_; // by id
    std::vector<std::uint32_t> freeIds_;
};
