/*
 * Keeps the digitized segments and changes them only through edits, each checked against the
 * document as it stands before it is applied or inverted. Apply brackets every change: the
 * affected edges are reported to index_ and added to damage_ before the vertices change, then
 * reported and added again afterwards, so both the old and the new extent are covered. pointCount_
 * follows the total vertex count throughout. InverseOf reads the present state, so it must come
 * before Apply of the same edit. SegmentDocumentBuilder turns journal records into segments, and
 * ToJournalRecords writes them back.
 */
#include "document/SegmentDocument.h"

#include "document/DocumentEditError.h"

#include <bit>
#include <cmath>
#include <string>
#include <utility>

namespace {

// A value outside the enumeration is named by its number, so a message can still show it.
std::string KindName(EditKind kind)
{
    switch (kind) {
    case EditKind::AppendVertex: return "Append Vertex";
    case EditKind::RemoveLastVertex: return "Remove Last Vertex";
    case EditKind::MoveVertex: return "Move Vertex";
    case EditKind::InsertVertex: return "Insert Vertex";
    case EditKind::DeleteVertex: return "Delete Vertex";
    case EditKind::InsertSegment: return "Insert Segment";
    case EditKind::DeleteSegment: return "Delete Segment";
    case EditKind::SplitSegment: return "Split Segment";
    case EditKind::JoinSegments: return "Join Segments";
    case EditKind::SetClosed: return "Set Closed";
    case EditKind::SetAttributes: return "Set Attributes";
    }
    return "Edit of kind " + std::to_string(static_cast<int>(kind));
}

// Every refusal from Check or InverseOf comes through here as a DocumentEditError that names the
// edit's kind.
[[noreturn]] void Refuse(const Edit &edit, const std::string &why)
{
    throw DocumentEditError(KindName(edit.Kind) + " does not fit the document: " + why);
}

// Bit for bit, as the journal holds them: a closing copy repeats its first point exactly.
bool SamePoint(const Vertex &a, const Vertex &b)
{
    // Comparing the doubles' bits makes a NaN match itself and makes 0.0 differ from -0.0, unlike
    // ==.
    return a.PixelX == b.PixelX && a.PixelY == b.PixelY
        && std::bit_cast<std::uint64_t>(a.MapX) == std::bit_cast<std::uint64_t>(b.MapX)
        && std::bit_cast<std::uint64_t>(a.MapY) == std::bit_cast<std::uint64_t>(b.MapY);
}

// A segment with nothing but its vertices, which a single AppendVertex can rebuild.
bool IsPlain(const Segment &segment)
{
    return !segment.Closed && segment.Name.empty() && segment.Code.empty();
}

// A segment that lost many vertices gives back what it no longer needs.
void Trim(std::vector<Vertex> &vertices)
{
    // Example: 10 vertices in room for 40 shrink (40 > 36), but in room for 36 they stay. So a
    // segment losing one vertex at a time does not reallocate on every loss.
    if (vertices.capacity() > 2 * vertices.size() + 16)
        vertices.shrink_to_fit();
}

// Only a segment's first record carries the start flag; its closing copy has the flag clear.
JournalRecord RecordOf(const Vertex &vertex, bool start)
{
    JournalRecord record;
    record.StartFlag = start ? 1 : 0;
    record.PixelX = vertex.PixelX;
    record.PixelY = vertex.PixelY;
    record.MapX = vertex.MapX;
    record.MapY = vertex.MapY;
    return record;
}

} // namespace

// Every segment must have a vertex: RemoveLastVertex and the n - 1 bounds in Apply rely on it.
SegmentDocument::SegmentDocument(std::vector<::Segment> segments)
    : segments_(std::move(segments))
{
    for (std::size_t s = 0; s < segments_.size(); ++s) {
        if (segments_[s].Vertices.empty())
            throw DocumentEditError("Segment " + std::to_string(s) + " has no vertex");
        pointCount_ += segments_[s].Vertices.size();
    }
    index_.Build(segments_);
}

SegmentDocument SegmentDocument::FromJournal(const std::vector<JournalRecord> &records)
{
    SegmentDocumentBuilder builder;
    builder.Add(records.data(), records.size());
    return builder.Finish();
}

// Example: a closed segment of 3 vertices and an open one of 2 give 5 points plus 1 closing
// record, 6 in all.
std::size_t SegmentDocument::JournalRecordCount() const
{
    std::size_t count = pointCount_;
    for (const ::Segment &segment : segments_)
        count += segment.Closed ? 1 : 0;
    return count;
}

// A closed triangle A, B, C comes out as A (start), B, C, A, and the builder reads that back as
// the same closed triangle.
std::vector<JournalRecord> SegmentDocument::ToJournalRecords() const
{
    std::vector<JournalRecord> records;
    records.reserve(JournalRecordCount());
    for (const ::Segment &segment : segments_) {
        for (std::size_t v = 0; v < segment.Vertices.size(); ++v)
            records.push_back(RecordOf(segment.Vertices[v], v == 0));
        if (segment.Closed)
            records.push_back(RecordOf(segment.Vertices.front(), false));
    }
    return records;
}

// Throws through Refuse for any edit that Apply could not carry out on the document as it stands,
// and changes nothing either way.
void SegmentDocument::Check(const Edit &edit) const
{
    const std::size_t count = segments_.size();
    const auto segmentText = [](std::size_t s) { return "segment " + std::to_string(s); };
    const auto requireSegment = [&] {
        if (edit.Segment >= count)
            Refuse(edit, "there is no " + segmentText(edit.Segment) + " (the document has " + std::to_string(count)
                             + (count == 1 ? " segment)" : " segments)"));
        return std::cref(segments_[edit.Segment]);
    };
    const auto requireVertex = [&](const ::Segment &segment) {
        if (edit.Index >= segment.Vertices.size())
            Refuse(edit, segmentText(edit.Segment) + " has no vertex " + std::to_string(edit.Index) + " (it has "
                             + std::to_string(segment.Vertices.size()) + ")");
    };

    switch (edit.Kind) {
    case EditKind::AppendVertex:
        // Segment equal to the count is allowed: the vertex then starts a new segment.
        if (edit.Segment > count)
            Refuse(edit, "there is no " + segmentText(edit.Segment) + " to continue, and a new segment would be "
                             + segmentText(count));
        return;
    case EditKind::RemoveLastVertex:
        // Any segment will do, since each has a vertex; the edit's Segment and Index are not
        // consulted.
        if (count == 0)
            Refuse(edit, "the document has no vertex");
        return;
    case EditKind::MoveVertex:
        requireVertex(requireSegment());
        return;
    case EditKind::InsertVertex: {
        const ::Segment &segment = requireSegment();
        // Index may equal the vertex count, which places the vertex after the last one.
        if (edit.Index > segment.Vertices.size())
            Refuse(edit, segmentText(edit.Segment) + " has " + std::to_string(segment.Vertices.size())
                             + " vertices: a vertex cannot come before vertex " + std::to_string(edit.Index));
        return;
    }
    case EditKind::DeleteVertex: {
        const ::Segment &segment = requireSegment();
        requireVertex(segment);
        // A segment is never left empty: its last vertex goes only with the segment.
        if (segment.Vertices.size() == 1)
            Refuse(edit, "vertex 0 is the only vertex of " + segmentText(edit.Segment) + "; delete the segment instead");
        return;
    }
    case EditKind::InsertSegment:
        if (edit.Segment > count)
            Refuse(edit, "a segment can go at most at " + segmentText(count) + ", not " + std::to_string(edit.Segment));
        if (edit.Whole.Vertices.empty())
            Refuse(edit, "the segment has no vertex");
        return;
    case EditKind::DeleteSegment:
        requireSegment();
        return;
    case EditKind::SplitSegment: {
        const ::Segment &segment = requireSegment();
        if (segment.Closed)
            Refuse(edit, segmentText(edit.Segment) + " is closed; open it first");
        // The split vertex must be an inner one so that both parts keep an edge. Example: with 5
        // vertices, Index may be 1, 2 or 3.
        if (edit.Index == 0 || edit.Index + std::size_t{1} >= segment.Vertices.size())
            Refuse(edit, "vertex " + std::to_string(edit.Index) + " is not between the ends of "
                             + segmentText(edit.Segment) + " (" + std::to_string(segment.Vertices.size())
                             + " vertices)");
        return;
    }
    case EditKind::JoinSegments: {
        const ::Segment &first = requireSegment();
        if (edit.Segment + std::size_t{1} >= count)
            Refuse(edit, segmentText(edit.Segment) + " is the last segment; there is none after it to join");
        const ::Segment &second = segments_[edit.Segment + 1];
        if (first.Closed || second.Closed)
            Refuse(edit, "a closed segment cannot be joined");
        // Only what a split leaves: the second begins on the first's last vertex, both have an
        // edge, and the second carries the first's name and code, so a split restores both.
        if (first.Vertices.size() < 2 || second.Vertices.size() < 2)
            Refuse(edit, "a segment of a single vertex cannot be joined");
        if (!SamePoint(first.Vertices.back(), second.Vertices.front()))
            Refuse(edit, segmentText(edit.Segment + 1) + " does not begin on the last vertex of "
                             + segmentText(edit.Segment));
        if (first.Name != second.Name || first.Code != second.Code)
            Refuse(edit, "the two segments have different names or codes");
        return;
    }
    case EditKind::SetClosed:
    case EditKind::SetAttributes:
        requireSegment();
        return;
    }
    // Reached only for a Kind outside the enumeration, since every listed case returns.
    Refuse(edit, "the edit is of no known kind");
}

void SegmentDocument::Apply(const Edit &edit)
{
    // Check throws before anything changes, the index and the damage included.
    Check(edit);
    const std::size_t s = edit.Segment;
    switch (edit.Kind) {
    case EditKind::AppendVertex:
        if (s == segments_.size()) {
            segments_.emplace_back();
            segments_.back().Vertices.push_back(edit.Position);
            index_.SegmentInserted(segments_, s);
            TouchSegment(s);
        } else {
            std::vector<Vertex> &vertices = segments_[s].Vertices;
            const std::size_t n = vertices.size();
            // Example: with n = 3, the last vertex's edge (closing or lone) is withdrawn as [2,
            // 3). After the push, [2, 4) covers the edge from 2 to the new vertex and the new
            // vertex's own edge.
            index_.EntriesRemoving(segments_, s, n - 1, n);
            Touch(s, n - 1, n);
            vertices.push_back(edit.Position);
            index_.EntriesAdded(segments_, s, n - 1, n + 1);
            Touch(s, n - 1, n + 1);
        }
        ++pointCount_;
        return;
    case EditKind::RemoveLastVertex: {
        // Always the document's last segment, whatever the edit's Segment says. A one-vertex
        // segment goes with its vertex.
        const std::size_t last = segments_.size() - 1;
        std::vector<Vertex> &vertices = segments_[last].Vertices;
        const std::size_t n = vertices.size();
        if (n == 1) {
            TouchSegment(last);
            index_.SegmentErasing(segments_, last);
            segments_.pop_back();
        } else {
            // Edges n - 2 and n - 1 leave, and only n - 2 returns, now as the last vertex's edge.
            index_.EntriesRemoving(segments_, last, n - 2, n);
            Touch(last, n - 2, n);
            vertices.pop_back();
            Trim(vertices);
            index_.EntriesAdded(segments_, last, n - 2, n - 1);
            Touch(last, n - 2, n - 1);
        }
        --pointCount_;
        return;
    }
    case EditKind::MoveVertex: {
        ::Segment &segment = segments_[s];
        const std::size_t n = segment.Vertices.size();
        const std::size_t i = edit.Index;
        // The edges that meet at the vertex: the one arriving and the one leaving.
        std::size_t touched[2];
        std::size_t touchedCount = 0;
        // Example: in a closed segment of 4 vertices, moving vertex 0 touches edges 0 and 3, the
        // closing one; in an open segment it touches edge 0 alone.
        touched[touchedCount++] = i;
        if (i > 0)
            touched[touchedCount++] = i - 1;
        else if (segment.Closed && n > 1)
            touched[touchedCount++] = n - 1;
        for (std::size_t k = 0; k < touchedCount; ++k) {
            index_.EntriesRemoving(segments_, s, touched[k], touched[k] + 1);
            Touch(s, touched[k], touched[k] + 1);
        }
        segment.Vertices[i] = edit.Position;
        for (std::size_t k = 0; k < touchedCount; ++k) {
            index_.EntriesAdded(segments_, s, touched[k], touched[k] + 1);
            Touch(s, touched[k], touched[k] + 1);
        }
        return;
    }
    case EditKind::InsertVertex: {
        // The edge arriving at the new vertex's place changes, and the closing edge when the
        // new vertex is a closed segment's first; the edges after it only move up one.
        std::vector<Vertex> &vertices = segments_[s].Vertices;
        const std::size_t n = vertices.size();
        const std::size_t i = edit.Index;
        // Example: closed, n = 4, i = 0. The closing edge 3 is withdrawn, edges 0 to 2 become 1 to
        // 3, and after the insert the closing edge returns as 4, with a new edge 0 leaving the new
        // vertex.
        const bool closingMoves = segments_[s].Closed && i == 0;
        if (i > 0) {
            index_.EntriesRemoving(segments_, s, i - 1, i);
            Touch(s, i - 1, i);
        }
        if (closingMoves) {
            index_.EntriesRemoving(segments_, s, n - 1, n);
            Touch(s, n - 1, n);
        }
        // Edges from i on keep their shape and only change number, so they are renumbered rather
        // than withdrawn. A closing edge already withdrawn is left out of the range.
        index_.EntriesRenumbering(segments_, s, i, closingMoves ? n - 1 : n, 1);
        vertices.insert(vertices.begin() + std::ptrdiff_t(i), edit.Position);
        if (i > 0) {
            index_.EntriesAdded(segments_, s, i - 1, i);
            Touch(s, i - 1, i);
        }
        index_.EntriesAdded(segments_, s, i, i + 1);
        Touch(s, i, i + 1);
        if (closingMoves) {
            index_.EntriesAdded(segments_, s, n, n + 1);
            Touch(s, n, n + 1);
        }
        ++pointCount_;
        return;
    }
    case EditKind::DeleteVertex: {
        std::vector<Vertex> &vertices = segments_[s].Vertices;
        const std::size_t n = vertices.size();
        const std::size_t i = edit.Index;
        // Example: closed, n = 4, i = 0. Edges 0 and 3 are withdrawn, edges 1 and 2 become 0 and
        // 1, and the closing edge returns as 2 = n - 2, now running from the old vertex 3 to the
        // old vertex 1.
        const bool closingMoves = segments_[s].Closed && i == 0;
        if (i > 0) {
            index_.EntriesRemoving(segments_, s, i - 1, i);
            Touch(s, i - 1, i);
        }
        index_.EntriesRemoving(segments_, s, i, i + 1);
        Touch(s, i, i + 1);
        if (closingMoves) {
            index_.EntriesRemoving(segments_, s, n - 1, n);
            Touch(s, n - 1, n);
        }
        index_.EntriesRenumbering(segments_, s, i + 1, closingMoves ? n - 1 : n, -1);
        vertices.erase(vertices.begin() + std::ptrdiff_t(i));
        Trim(vertices);
        // Edge i - 1 returns spanning the gap, from the old vertex i - 1 to the old vertex i + 1.
        if (i > 0) {
            index_.EntriesAdded(segments_, s, i - 1, i);
            Touch(s, i - 1, i);
        }
        if (closingMoves) {
            index_.EntriesAdded(segments_, s, n - 2, n - 1);
            Touch(s, n - 2, n - 1);
        }
        --pointCount_;
        return;
    }
    case EditKind::InsertSegment:
        segments_.insert(segments_.begin() + std::ptrdiff_t(s), edit.Whole);
        index_.SegmentInserted(segments_, s);
        TouchSegment(s);
        pointCount_ += edit.Whole.Vertices.size();
        return;
    case EditKind::DeleteSegment:
        // The count and the damage are taken while the segment is still there to read.
        pointCount_ -= segments_[s].Vertices.size();
        TouchSegment(s);
        index_.SegmentErasing(segments_, s);
        segments_.erase(segments_.begin() + std::ptrdiff_t(s));
        return;
    // Example: vertices 0 to 4 split at 2 leave 0, 1, 2 in the first part and 2, 3, 4 in the next,
    // which has the same name and code. Vertex 2 is in both, so the point count rises by one.
    case EditKind::SplitSegment: {
        const std::size_t i = edit.Index;
        TouchSegment(s);
        index_.SegmentSplitting(segments_, s, i);
        ::Segment tail;
        tail.Name = segments_[s].Name;
        tail.Code = segments_[s].Code;
        tail.Vertices.assign(segments_[s].Vertices.begin() + std::ptrdiff_t(i), segments_[s].Vertices.end());
        segments_[s].Vertices.resize(i + 1);
        Trim(segments_[s].Vertices);
        segments_.insert(segments_.begin() + std::ptrdiff_t(s + 1), std::move(tail));
        index_.EntriesAdded(segments_, s, i, i + 1);
        Touch(s, i, i + 1); // the first part's new last vertex
        ++pointCount_;
        return;
    }
    // Example: 3 vertices joined with 3 more give 5, since the second part's first vertex repeats
    // the first part's last; the point count falls by one.
    case EditKind::JoinSegments: {
        const std::size_t m = segments_[s].Vertices.size();
        index_.EntriesRemoving(segments_, s, m - 1, m);
        Touch(s, m - 1, m);
        TouchSegment(s + 1);
        index_.SegmentJoining(segments_, s);
        std::vector<Vertex> &vertices = segments_[s].Vertices;
        const std::vector<Vertex> &second = segments_[s + 1].Vertices;
        vertices.insert(vertices.end(), second.begin() + 1, second.end());
        segments_.erase(segments_.begin() + std::ptrdiff_t(s + 1));
        index_.EntriesAdded(segments_, s, m - 1, m);
        Touch(s, m - 1, m); // the first part's last vertex, now mid-way
        --pointCount_;
        return;
    }
    case EditKind::SetClosed: {
        ::Segment &segment = segments_[s];
        // Setting the state the segment already has changes nothing, not even the damage.
        if (segment.Closed == edit.Closed)
            return;
        // Only the last vertex's edge depends on Closed: it becomes the closing edge or stops
        // being one.
        const std::size_t n = segment.Vertices.size();
        index_.EntriesRemoving(segments_, s, n - 1, n);
        Touch(s, n - 1, n);
        segment.Closed = edit.Closed;
        index_.EntriesAdded(segments_, s, n - 1, n);
        Touch(s, n - 1, n);
        return;
    }
    case EditKind::SetAttributes:
        // Only the name and code change. No vertex moves, so neither the index nor the damage is
        // told.
        segments_[s].Name = edit.Whole.Name;
        segments_[s].Code = edit.Whole.Code;
        return;
    }
}

// Adds one edge for each vertex in [from, to): to the next vertex, to the first vertex for a
// closed segment's last, or the vertex alone for an open segment's last. Indices past the end are
// skipped, so a range may run beyond the segment.
void SegmentDocument::Touch(std::size_t segment, std::size_t from, std::size_t to)
{
    const ::Segment &touched = segments_[segment];
    const std::size_t n = touched.Vertices.size();
    for (std::size_t v = from; v < to && v < n; ++v) {
        const Vertex &a = touched.Vertices[v];
        damage_.Add(a, v + 1 < n ? touched.Vertices[v + 1] : touched.Closed ? touched.Vertices.front() : a);
    }
}

void SegmentDocument::TouchSegment(std::size_t segment)
{
    Touch(segment, 0, segments_[segment].Vertices.size());
}

// Hands over the damage gathered since the last call and starts afresh.
DocumentDamage SegmentDocument::TakeDamage()
{
    return std::exchange(damage_, DocumentDamage());
}

Edit SegmentDocument::InverseOf(const Edit &edit) const
{
    // The inverse is built from the values the edit is about to replace, so this must be called
    // before Apply.
    Check(edit);
    const std::uint32_t s = edit.Segment;
    switch (edit.Kind) {
    case EditKind::AppendVertex:
        // Onto the last segment or a new one: the documented Undo takes it back. Continuing an
        // older segment: the vertex is deleted where it went.
        if (s + std::size_t{1} >= segments_.size())
            return MakeEdit(EditKind::RemoveLastVertex, 0);
        // The segment's present size is the index where the appended vertex lands.
        return MakeEdit(EditKind::DeleteVertex, s, static_cast<std::uint32_t>(segments_[s].Vertices.size()));
    case EditKind::RemoveLastVertex: {
        const auto last = static_cast<std::uint32_t>(segments_.size() - 1);
        const ::Segment &segment = segments_[last];
        // A segment that goes with its vertex comes back whole when it had anything to lose.
        if (segment.Vertices.size() == 1 && !IsPlain(segment)) {
            Edit inverse = MakeEdit(EditKind::InsertSegment, last);
            inverse.Whole = segment;
            return inverse;
        }
        // A plain one-vertex segment comes back through an AppendVertex whose Segment equals the
        // count after removal, which creates the segment anew.
        Edit inverse = MakeEdit(EditKind::AppendVertex, last);
        inverse.Position = segment.Vertices.back();
        return inverse;
    }
    case EditKind::MoveVertex: {
        Edit inverse = MakeEdit(EditKind::MoveVertex, s, edit.Index);
        inverse.Position = segments_[s].Vertices[edit.Index];
        return inverse;
    }
    case EditKind::InsertVertex:
        return MakeEdit(EditKind::DeleteVertex, s, edit.Index);
    case EditKind::DeleteVertex: {
        Edit inverse = MakeEdit(EditKind::InsertVertex, s, edit.Index);
        inverse.Position = segments_[s].Vertices[edit.Index];
        return inverse;
    }
    case EditKind::InsertSegment:
        return MakeEdit(EditKind::DeleteSegment, s);
    case EditKind::DeleteSegment: {
        Edit inverse = MakeEdit(EditKind::InsertSegment, s);
        inverse.Whole = segments_[s];
        return inverse;
    }
    case EditKind::SplitSegment:
        return MakeEdit(EditKind::JoinSegments, s);
    case EditKind::JoinSegments:
        // The first segment's last index is where the second began, so a split there restores
        // both.
        return MakeEdit(EditKind::SplitSegment, s, static_cast<std::uint32_t>(segments_[s].Vertices.size() - 1));
    case EditKind::SetClosed: {
        Edit inverse = MakeEdit(EditKind::SetClosed, s);
        inverse.Closed = segments_[s].Closed;
        return inverse;
    }
    case EditKind::SetAttributes: {
        Edit inverse = MakeEdit(EditKind::SetAttributes, s);
        inverse.Whole.Name = segments_[s].Name;
        inverse.Whole.Code = segments_[s].Code;
        return inverse;
    }
    }
    Refuse(edit, "the edit is of no known kind");
}

// Sums the edges in map units in long double and adds the closing edge of a closed segment; a
// single vertex gives 0.
double SegmentDocument::SegmentLength(std::size_t index) const
{
    const std::vector<Vertex> &vertices = Segment(index).Vertices;
    long double length = 0;
    for (std::size_t v = 1; v < vertices.size(); ++v)
        length += std::hypot(static_cast<long double>(vertices[v].MapX) - vertices[v - 1].MapX,
                             static_cast<long double>(vertices[v].MapY) - vertices[v - 1].MapY);
    if (segments_[index].Closed && vertices.size() > 1)
        length += std::hypot(static_cast<long double>(vertices.front().MapX) - vertices.back().MapX,
                             static_cast<long double>(vertices.front().MapY) - vertices.back().MapY);
    return static_cast<double>(length);
}

double SegmentDocument::SegmentArea(std::size_t index) const
{
    const ::Segment &segment = Segment(index);
    const std::vector<Vertex> &vertices = segment.Vertices;
    // Open segments, and closed ones under three vertices, enclose nothing.
    if (!segment.Closed || vertices.size() < 3)
        return 0;
    // The shoelace about the first vertex, so that map co-ordinates far from zero lose nothing
    // to cancellation.
    const long double originX = vertices.front().MapX;
    const long double originY = vertices.front().MapY;
    long double twiceArea = 0;
    // Example: (1000, 1000), (1003, 1000), (1000, 1004) shift to (3, 0) and (0, 4), so twice the
    // area is 3 * 4 - 0 * 0 = 12 and the area is 6.
    for (std::size_t v = 1; v + 1 < vertices.size(); ++v) {
        const long double x0 = vertices[v].MapX - originX, y0 = vertices[v].MapY - originY;
        const long double x1 = vertices[v + 1].MapX - originX, y1 = vertices[v + 1].MapY - originY;
        twiceArea += x0 * y1 - x1 * y0;
    }
    // fabs gives the same result whichever way round the vertices run.
    return static_cast<double>(std::fabs(twiceArea) / 2);
}

void SegmentDocumentBuilder::Add(const JournalRecord &record)
{
    // A start flag, or the very first record, opens a segment. The previous segment is finished
    // first, and that is where its closure is decided.
    if (record.StartsSegment() || segments_.empty()) {
        if (!segments_.empty())
            EndSegment();
        segments_.emplace_back();
    }
    segments_.back().Vertices.push_back({record.PixelX, record.PixelY, record.MapX, record.MapY});
}

void SegmentDocumentBuilder::Add(const JournalRecord *records, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        Add(records[i]);
}

void SegmentDocumentBuilder::EndSegment()
{
    Segment &segment = segments_.back();
    std::vector<Vertex> &vertices = segment.Vertices;
    // A segment whose last record repeats its first bit for bit is read as closed, and the copy is
    // dropped. An open path that ends on its start reads as closed too, and the two records A, A
    // become a closed one-vertex segment.
    if (vertices.size() >= 2 && SamePoint(vertices.back(), vertices.front())) {
        vertices.pop_back();
        segment.Closed = true;
    }
    vertices.shrink_to_fit();
    pointCount_ += vertices.size();
}

// Moves the segments into a fresh document, builds its index once over all of them, and resets the
// builder so it can be used again.
SegmentDocument SegmentDocumentBuilder::Finish()
{
    if (!segments_.empty())
        EndSegment();
    SegmentDocument document;
    document.segments_ = std::move(segments_);
    document.pointCount_ = pointCount_;
    document.index_.Build(document.segments_);
    segments_.clear();
    pointCount_ = 0;
    return document;
}
