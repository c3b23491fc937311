#pragma once
// The document of segments: every segment and vertex digitized, editable anywhere, one Edit at a
// time. Built from the point journal's records and written back to them; each edit is checked
// against the document as it stands before anything changes, and every edit has an inverse that
// restores the document exactly.
//
// From the journal: a record with a start flag begins a segment (the journal's first record
// begins one whatever its flag). A segment of two records or more whose last record repeats its
// first, pixel and map values bit for bit, is closed, as Close Polygon leaves it: that last
// record is the closing copy, not a vertex. So a single press and Close Polygon (two equal
// records, which Close Polygon allows: it needs only a first point) is a closed segment of one
// vertex. A press exactly on the segment's first point is written as Close Polygon writes, so
// it is read the same way; either way the records written back are the ones read.
//
// Back to the journal: each segment's first vertex flagged 1, the others 0, and a closed
// segment's first vertex once more, flagged 0, after its last. For every journal the digitizing
// commands write, FromJournal(records).ToJournalRecords() == records. The one exception is a
// first record without a start flag, which only the recovery of a damaged journal can leave:
// it comes back flagged, which the boundary file does not show (Save writes no separator before
// the first segment). The other way round, names and codes are not in the journal, and an open
// segment that ends on its own first point reads back closed.

#include "digitizing/JournalRecord.h"
#include "document/Edit.h"
#include "document/Segment.h"
#include "document/SpatialIndex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The pixels a change reached, as a box of vertex positions (edges lie inside their ends'
// box); empty while nothing changed.
struct PixelBox {
    std::int64_t X0 = 1, Y0 = 1, X1 = 0, Y1 = 0; // inclusive
    bool Empty() const { return X0 > X1; }
    void Add(const Vertex &v)
    {
        if (Empty()) {
            X0 = X1 = v.PixelX;
            Y0 = Y1 = v.PixelY;
            return;
        }
        X0 = std::min<std::int64_t>(X0, v.PixelX);
        X1 = std::max<std::int64_t>(X1, v.PixelX);
        Y0 = std::min<std::int64_t>(Y0, v.PixelY);
        Y1 = std::max<std::int64_t>(Y1, v.PixelY);
    }
    friend bool operator==(const PixelBox &, const PixelBox &) = default;
};

// What changes reached: the box of it all and, while they are few, the edges themselves (a
// vertex alone as an edge from itself to itself), so that a long segment changed at a few
// places redraws only about those places. Without Lines, the whole box.
struct DocumentDamage {
    static constexpr std::size_t MostLines = 4096;
    struct Line {
        std::int32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    };
    PixelBox Box;
    std::vector<Line> Lines;
    bool Empty() const { return Box.Empty(); }
    void Add(const Vertex &from, const Vertex &to)
    {
        const bool first = Box.Empty();
        Box.Add(from);
        Box.Add(to);
        // Past so many, the box: the lines would cost more than they save.
        if (first || !Lines.empty()) {
            if (Lines.size() < MostLines)
                Lines.push_back({from.PixelX, from.PixelY, to.PixelX, to.PixelY});
            else
                Lines.clear();
        }
    }
};

class SegmentDocument {
public:
    SegmentDocument() = default;
    // Raises DocumentEditError when a segment has no vertex.
    explicit SegmentDocument(std::vector<::Segment> segments);

    static SegmentDocument FromJournal(const std::vector<JournalRecord> &records);
    std::vector<JournalRecord> ToJournalRecords() const;
    std::size_t JournalRecordCount() const;

    // Applies `edit`, or raises DocumentEditError saying why it does not fit and changes nothing.
    void Apply(const Edit &edit);
    // The edit that undoes `edit` when applied right after it, from the document before `edit`
    // is applied. Raises DocumentEditError as Apply would.
    Edit InverseOf(const Edit &edit) const;
    // Raises DocumentEditError when `edit` does not fit the document as it stands.
    void Check(const Edit &edit) const;

    const std::vector<::Segment> &Segments() const { return segments_; }
    std::size_t SegmentCount() const { return segments_.size(); }
    std::size_t PointCount() const { return pointCount_; } // vertices; closing copies not counted
    const ::Segment &Segment(std::size_t index) const { return segments_.at(index); }
    // In map units, planar: the length along the vertices (and back to the first for a closed
    // segment); the area a closed segment encloses (0 for an open one).
    double SegmentLength(std::size_t index) const;
    double SegmentArea(std::size_t index) const;

    // The vertex or edge nearest the image pixel position (x, y), within `radius` pixels.
    std::optional<VertexHit> NearestVertex(double x, double y, double radius, const PassOver &passOver = {}) const
    {
        return index_.NearestVertex(segments_, x, y, radius, passOver);
    }
    std::optional<EdgeHit> NearestEdge(double x, double y, double radius, const PassOver &passOver = {}) const
    {
        return index_.NearestEdge(segments_, x, y, radius, passOver);
    }
    const SpatialIndex &Index() const { return index_; }

    // Where the edges and vertices changed since the last call lie, before and after the
    // changes: what the drawing of the document must redraw.
    DocumentDamage TakeDamage();

    // The same segments, names, codes and closures; the index is not compared.
    friend bool operator==(const SegmentDocument &a, const SegmentDocument &b) { return a.segments_ == b.segments_; }

private:
    friend class SegmentDocumentBuilder;

    // The edges leaving vertices [from, to) of the segment, and the vertices, join the damage.
    void Touch(std::size_t segment, std::size_t from, std::size_t to);
    void TouchSegment(std::size_t segment);

    std::vector<::Segment> segments_;
    std::size_t pointCount_ = 0;
    SpatialIndex index_;
    DocumentDamage damage_;
};

// FromJournal a chunk of records at a time, for a journal read in pieces: Add every record in
// file order, then Finish.
class SegmentDocumentBuilder {
public:
    void Add(const JournalRecord &record);
    void Add(const JournalRecord *records, std::size_t count);
    // The document of the records added; the builder is empty again.
    SegmentDocument Finish();

private:
    void EndSegment();

    std::vector<Segment> segments_;
    std::size_t pointCount_ = 0;
};
