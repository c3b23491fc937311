#pragma once
// Edit > Edit Points: the vertices and segments of the document changed on the map. The vertex
// or segment nearest the pointer (within the tolerance) is highlighted. A press on a vertex
// takes it up: dragging it and letting go, or a second press (after the arrow keys have put the
// hot spot on the very pixel, with the magnifier), puts it down there; Escape puts it back. A
// press on a segment's line puts a new vertex there, taken up at once. Delete removes the vertex
// chosen (a segment of one vertex goes whole); the segment chosen can be deleted, split at the
// vertex, closed or opened, and continued from its last point. With snapping on, a vertex put
// down near another vertex or line takes it, as a new point does. Each change is one step of
// the history, on disk at once.

#include "app/DigitizerContext.h"

#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

class PointEditing {
public:
    bool On() const { return on_; }
    // Turned on or off; what was chosen or taken up is let go.
    void SetOn(bool on);

    // The pointer at image pixel `pixel`; `tolerance` in image pixels.
    void PointerAt(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping);
    void Press(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping);
    void Release(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping);
    // Puts a vertex taken up back where it was; true when there was one.
    bool Escape();

    // Delete: the chosen vertex, or the chosen segment when no vertex is chosen.
    void DeleteChosen(DigitizerContext &ctx);
    void DeleteSegment(DigitizerContext &ctx);
    void SplitSegment(DigitizerContext &ctx);
    void CloseOrOpenSegment(DigitizerContext &ctx);
    // Edit Points ends and digitizing goes on from the chosen segment's last point.
    void ContinueSegment(DigitizerContext &ctx);

    std::optional<std::uint32_t> ChosenSegment() const { return segment_; }
    std::optional<std::uint32_t> ChosenVertex() const { return vertex_; }
    bool Holding() const { return holding_; }
    // A segment chosen elsewhere (the segment list); none lets go of the choice.
    void ChooseSegment(std::optional<std::uint32_t> segment);
    // After the document changed some other way (Undo, Redo): a choice no longer there goes.
    void FollowDocument(const SegmentDocument &document);

    // What the map shows over the picture: the chosen or highlighted segment and vertex, or the
    // edges of a vertex being moved, as a guide (MapImage::SetGuide).
    std::vector<QPointF> GuidePath(const SegmentDocument &document) const;
    std::vector<QPoint> GuideVertices(const SegmentDocument &document) const;

private:
    struct Hover {
        std::uint32_t Segment = 0;
        std::optional<std::uint32_t> Vertex;
    };
    std::optional<Hover> HoverAt(const SegmentDocument &document, QPoint pixel, double tolerance) const;
    // Puts the vertex taken up down at `pixel`.
    void PutDown(DigitizerContext &ctx, QPoint pixel, double tolerance, bool snapping);
    void LetGo();

    bool on_ = false;
    std::optional<Hover> hover_;
    std::optional<std::uint32_t> segment_; // chosen
    std::optional<std::uint32_t> vertex_;  // chosen, of segment_
    bool holding_ = false;                 // vertex_ is taken up
    QPoint heldAt_;                        // where the pointer has taken it
    QPoint pressedAt_;                     // where it was taken up
    bool movedSincePress_ = false;
};
