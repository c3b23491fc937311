/*
 * Runs Edit Points mode over the document: the pointer hovers, a press chooses and takes up a
 * vertex, and a second press or a drag release puts it down, while the other commands act on the
 * chosen segment. Every change goes to the document as a batch of edits through
 * ApplyDocumentEdits. segment_ and vertex_ are indices into the document, so FollowDocument must
 * run after any change made elsewhere, before the guide methods read them. While holding_ is set,
 * only heldAt_ moves; the document changes only when the vertex is put down.
 */
#include "editing/PointEditing.h"

#include "calibration/CalibrationModel.h"
#include "digitizing/DocumentCommands.h"
#include "digitizing/SegmentDrawing.h"
#include "snapping/Snap.h"

#include <cmath>

namespace {

// Pairs the pixel with its map coordinates; the conversion needs the picture height.
Vertex At(DigitizerContext &ctx, QPoint pixel)
{
    double mapX = 0;
    double mapY = 0;
    PixelToMap(ctx.State, ctx.Picture.Height(), pixel.x(), pixel.y(), mapX, mapY);
    return {pixel.x(), pixel.y(), mapX, mapY};
}

// The centre of image pixel `v`, as the guide draws positions.
QPointF Centre(const Vertex &v)
{
    return {v.PixelX + 0.5, v.PixelY + 0.5};
}

} // namespace

// vertex_ is left as it stands here; with no segment chosen, the rest of the code does not read
// it.
void PointEditing::SetOn(bool on)
{
    on_ = on;
    LetGo();
    segment_.reset();
    hover_.reset();
}

void PointEditing::LetGo()
{
    holding_ = false;
    movedSincePress_ = false;
}

// A vertex within tolerance wins over an edge; an edge hit carries no vertex, so the whole segment
// is highlighted.
std::optional<PointEditing::Hover> PointEditing::HoverAt(const SegmentDocument &document, QPoint pixel,
                                                         double tolerance) const
{
    if (const auto vertex = document.NearestVertex(pixel.x(), pixel.y(), tolerance))
        return Hover{vertex->Segment, vertex->Index};
    if (const auto edge = document.NearestEdge(pixel.x(), pixel.y(), tolerance))
        return Hover{edge->Segment, std::nullopt};
    return std::nullopt;
}

void PointEditing::PointerAt(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping)
{
    const SegmentDocument &document = ctx.State.Document.Document();
    if (!holding_) {
        hover_ = HoverAt(document, pixel, tolerance);
        return;
    }
    // Latches: once the pointer leaves the press pixel, coming back does not clear it.
    movedSincePress_ = movedSincePress_ || pixel != pressedAt_;
    heldAt_ = pixel;
    if (snapping) {
        // The held vertex and its own edges are passed over, so the vertex never snaps to itself.
        const auto target = FindSnap(document, pixel.x(), pixel.y(), tolerance, PassOverVertex(document, *segment_, *vertex_));
        if (target)
            heldAt_ = QPoint(target->PixelX, target->PixelY);
    }
}

void PointEditing::Press(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping)
{
    if (holding_) {
        PutDown(ctx, pixel, tolerance, snapping);
        return;
    }
    const SegmentDocument &document = ctx.State.Document.Document();
    const std::optional<Hover> hit = HoverAt(document, pixel, tolerance);
    // A press on empty map clears the choice.
    if (!hit) {
        segment_.reset();
        vertex_.reset();
        return;
    }
    segment_ = hit->Segment;
    vertex_ = hit->Vertex;
    if (!vertex_) {
        // On the line: a vertex of its own there, taken up at once so that a drag goes on with it.
        const auto edge = document.NearestEdge(pixel.x(), pixel.y(), tolerance);
        // Rounds the foot to the nearest pixel: 12.5 becomes 13 and 12.49 becomes 12.
        const QPoint foot(int(std::floor(edge->FootX + 0.5)), int(std::floor(edge->FootY + 0.5)));
        // Index + 1 puts the new vertex right after the vertex the edge leaves, between the edge's
        // two ends.
        Edit insert = MakeEdit(EditKind::InsertVertex, edge->Segment, edge->Index + 1);
        insert.Position = At(ctx, foot);
        ApplyDocumentEdits(ctx, {insert});
        vertex_ = edge->Index + 1;
    }
    // Read after the insert, because that edit changed the segment. heldAt_ starts at the vertex
    // itself, not at the press pixel.
    const Vertex &held = ctx.State.Document.Document().Segment(*segment_).Vertices[*vertex_];
    holding_ = true;
    movedSincePress_ = false;
    pressedAt_ = pixel;
    heldAt_ = QPoint(held.PixelX, held.PixelY);
}

void PointEditing::Release(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping)
{
    // Let go where it was taken up: it stays taken up, for the keys and a second press.
    if (holding_ && movedSincePress_ && pixel != pressedAt_)
        PutDown(ctx, pixel, tolerance, snapping);
}

bool PointEditing::Escape()
{
    // The document was never changed while holding, so letting go is enough to put the vertex
    // back.
    const bool held = holding_;
    LetGo();
    return held;
}

void PointEditing::PutDown(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping)
{
    const SegmentDocument &document = ctx.State.Document.Document();
    const std::uint32_t segment = *segment_;
    std::uint32_t vertex = *vertex_;
    // Holding ends even when nothing is edited below.
    LetGo();
    std::vector<Edit> edits;
    Vertex point = At(ctx, pixel);
    if (snapping) {
        if (const auto target = FindSnap(document, pixel.x(), pixel.y(), tolerance, PassOverVertex(document, segment, vertex))) {
            point = SnappedPoint(document, *target, At(ctx, QPoint(target->PixelX, target->PixelY)));
            edits = SharedVertexEdits(*target, point);
            // A vertex put into the same segment before the one moved puts that one further on.
            if (!edits.empty() && target->Segment == segment && target->Index < vertex)
                ++vertex;
        }
    }
    // Putting the vertex down unsnapped on its own position makes no edit, so no empty step enters
    // the history.
    if (edits.empty() && document.Segment(segment).Vertices[vertex] == point)
        return;
    Edit move = MakeEdit(EditKind::MoveVertex, segment, vertex);
    move.Position = point;
    edits.push_back(move);
    ApplyDocumentEdits(ctx, edits);
    // Keeps the choice on the moved vertex, even after its index has shifted.
    vertex_ = vertex;
}

void PointEditing::DeleteChosen(DigitizerContext &ctx)
{
    if (!segment_)
        return;
    if (!vertex_) {
        DeleteSegment(ctx);
        return;
    }
    LetGo();
    const Segment &segment = ctx.State.Document.Document().Segment(*segment_);
    // Deleting the only vertex removes the whole segment instead of leaving it empty.
    if (segment.Vertices.size() == 1) {
        DeleteSegment(ctx);
        return;
    }
    ApplyDocumentEdits(ctx, {MakeEdit(EditKind::DeleteVertex, *segment_, *vertex_)});
    // The segment stays chosen; only the vertex choice goes.
    vertex_.reset();
}

void PointEditing::DeleteSegment(DigitizerContext &ctx)
{
    if (!segment_)
        return;
    LetGo();
    ApplyDocumentEdits(ctx, {MakeEdit(EditKind::DeleteSegment, *segment_)});
    segment_.reset();
    vertex_.reset();
}

void PointEditing::SplitSegment(DigitizerContext &ctx)
{
    if (!segment_ || !vertex_)
        return;
    LetGo();
    ApplyDocumentEdits(ctx, {MakeEdit(EditKind::SplitSegment, *segment_, *vertex_)});
    // After the split, the vertices from the chosen one on form the next segment, so the choice
    // follows the vertex there as its vertex 0.
    vertex_ = 0;
    segment_ = *segment_ + 1;
}

void PointEditing::CloseOrOpenSegment(DigitizerContext &ctx)
{
    if (!segment_)
        return;
    LetGo();
    Edit edit = MakeEdit(EditKind::SetClosed, *segment_);
    edit.Closed = !ctx.State.Document.Document().Segment(*segment_).Closed;
    ApplyDocumentEdits(ctx, {edit});
}

void PointEditing::ContinueSegment(DigitizerContext &ctx)
{
    if (!segment_)
        return;
    DigitizerState &state = ctx.State;
    const SegmentDocument &document = state.Document.Document();
    const std::uint32_t chosen = *segment_;
    // Taken before any edit. For example, with 5 segments and segment 1 chosen, last is 4. After
    // the delete 4 remain, so inserting at 4 puts the segment at the end.
    const auto last = static_cast<std::uint32_t>(document.SegmentCount() - 1);
    std::vector<Edit> edits;
    Segment whole = document.Segment(chosen);
    // A closed segment is reopened, both in the edit and in the copy that is reinserted, so it has
    // a last point to continue from.
    if (whole.Closed) {
        Edit open = MakeEdit(EditKind::SetClosed, chosen);
        open.Closed = false;
        edits.push_back(open);
        whole.Closed = false;
    }
    // Digitizing goes on at the end of the document: the segment moves there.
    if (chosen != last) {
        edits.push_back(MakeEdit(EditKind::DeleteSegment, chosen));
        Edit insert = MakeEdit(EditKind::InsertSegment, last);
        insert.Whole = std::move(whole);
        edits.push_back(insert);
    }
    // Nothing is applied when the chosen segment is already last and open.
    if (!edits.empty())
        ApplyDocumentEdits(ctx, edits);
    // Leaves Edit Points and resumes digitizing with the red pen, after the edits are applied.
    SetOn(false);
    state.Digitizing = true;
    state.SegmentStart = false;
    DrawingSurface &canvas = ctx.Picture.Canvas();
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(PenWidthFor(state.PenSize));
    AfterDocumentChange(ctx);
}

void PointEditing::ChooseSegment(std::optional<std::uint32_t> segment)
{
    LetGo();
    segment_ = segment;
    vertex_.reset();
}

void PointEditing::FollowDocument(const SegmentDocument &document)
{
    // The segment is checked first, so the vertex check below never indexes a segment that is
    // gone.
    if (segment_ && *segment_ >= document.SegmentCount()) {
        segment_.reset();
        vertex_.reset();
        LetGo();
    }
    if (segment_ && vertex_ && *vertex_ >= document.Segment(*segment_).Vertices.size()) {
        vertex_.reset();
        LetGo();
    }
    if (hover_ && (hover_->Segment >= document.SegmentCount()
                   || (hover_->Vertex && *hover_->Vertex >= document.Segment(hover_->Segment).Vertices.size())))
        hover_.reset();
}

std::vector<QPointF> PointEditing::GuidePath(const SegmentDocument &document) const
{
    std::vector<QPointF> path;
    if (!on_)
        return path;
    if (holding_) {
        // The edges that meet at the vertex, as they would run with it put down here.
        const Segment &segment = document.Segment(*segment_);
        const std::size_t n = segment.Vertices.size();
        const std::size_t v = *vertex_;
        const QPointF moved(heldAt_.x() + 0.5, heldAt_.y() + 0.5);
        // Without a previous neighbour, a closed segment uses its last vertex. For example, closed
        // with n = 4 and v = 0 gives V3, the moved point, V1.
        if (v > 0)
            path.push_back(Centre(segment.Vertices[v - 1]));
        else if (segment.Closed && n > 1)
            path.push_back(Centre(segment.Vertices[n - 1]));
        path.push_back(moved);
        if (v + 1 < n)
            path.push_back(Centre(segment.Vertices[v + 1]));
        else if (segment.Closed && n > 1)
            path.push_back(Centre(segment.Vertices[0]));
        // A lone vertex of an open segment gives one point; it is doubled so the guide still has
        // two ends.
        if (path.size() == 1)
            path.push_back(moved);
        return path;
    }
    // The chosen segment wins over the hovered one.
    const std::optional<std::uint32_t> shown = segment_ ? segment_ : (hover_ ? std::optional(hover_->Segment) : std::nullopt);
    if (!shown)
        return path;
    const Segment &segment = document.Segment(*shown);
    for (const Vertex &v : segment.Vertices)
        path.push_back(Centre(v));
    // Repeats the first vertex to draw the closing edge.
    if (segment.Closed && !segment.Vertices.empty())
        path.push_back(Centre(segment.Vertices.front()));
    if (path.size() == 1)
        path.push_back(path.front());
    return path;
}

std::vector<QPoint> PointEditing::GuideVertices(const SegmentDocument &document) const
{
    if (!on_)
        return {};
    if (holding_)
        return {heldAt_};
    std::vector<QPoint> vertices;
    const auto add = [&](std::uint32_t segment, std::uint32_t vertex) {
        const Vertex &v = document.Segment(segment).Vertices[vertex];
        vertices.push_back(QPoint(v.PixelX, v.PixelY));
    };
    // Both the chosen and the hovered vertex are shown; when they are the same vertex, it appears
    // twice.
    if (segment_ && vertex_)
        add(*segment_, *vertex_);
    if (hover_ && hover_->Vertex)
        add(hover_->Segment, *hover_->Vertex);
    return vertices;
}
