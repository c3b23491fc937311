#pragma once
// Following a line of the scan for the user: where a press on or next to a line puts its point
// (the line's centre), and the path along the line from the segment's last point to the line
// position nearest the pointer, with the vertices a press on it journals. The line is the one of
// the colour pressed; its ink is looked at only near the path, a block at a time.

#include "tracing/FollowSettings.h"
#include "tracing/InkModel.h"

#include <QPoint>
#include <QPointF>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class InkField;
class LineTracker;
class Picture;

class LineFollower {
public:
    explicit LineFollower(const Picture &picture, FollowSettings settings = {});
    ~LineFollower();
    LineFollower(const LineFollower &) = delete;
    LineFollower &operator=(const LineFollower &) = delete;

    const FollowSettings &Settings() const { return settings_; }

    // Where a press lands: the centre of the line nearest `press` within `radius` pixels, and
    // that line's ink; nothing when no line is that near. Changes nothing.
    struct Snapped {
        QPoint Centre;
        InkModel Ink;
    };
    std::optional<Snapped> Snap(QPoint press, int radius) const;
    // Follows lines of `ink` from now on (the ink of the line a press snapped to).
    void UseInk(const InkModel &ink);

    // Follows on from `from`, the segment's last point, along the line it lies on; without a line
    // there, nothing is previewed until the next StartFrom.
    void StartFrom(QPoint from);
    // No start and no preview.
    void Stop();
    bool Started() const { return start_.has_value(); }

    // Brings the preview up to `pointer`: the path along the line from the start to the line
    // position nearest the pointer, when that lies within `radius` pixels of it; otherwise no
    // preview. Works for at most `steps` steps along the line (0: as many as it takes) and returns
    // whether the preview is complete; call it again to go on. Until it is, there is no preview.
    bool Follow(QPoint pointer, int radius, std::size_t steps = 0);

    bool HasPreview() const { return !vertices_.empty(); }
    // The centre line from the start to the end of the preview, for drawing it.
    const std::vector<QPointF> &PreviewPath() const { return preview_; }
    // The points a press on the preview journals, after the start, in order.
    const std::vector<QPoint> &Vertices() const { return vertices_; }

    // Steps taken and blocks of ink worked out since the picture was last followed afresh:
    // what following has cost so far.
    std::size_t StepsTaken() const { return stepsTaken_; }
    std::size_t InkBlocks() const;

private:
    struct Run; // one way followed from the start, or a branch off another run
    struct Nearest {
        std::size_t Run = 0;
        std::size_t Segment = 0; // the point lies between path[Segment] and path[Segment + 1]
        QPointF Point;
        double Distance = 0;
        double Along = 0; // how far along the run's own path the point lies
    };

    // The line's centre near `pixel` of the current ink: centre, direction and width.
    struct LineAt {
        QPointF Centre;
        QPointF Direction;
        double Width = 0;
    };
    static std::optional<LineAt> LineNear(InkField &field, QPointF position);
    // The pixel, moved inside the picture.
    QPoint Inside(QPoint pixel) const;
    bool Extend(std::size_t run, QPointF target, double margin, std::size_t &budget);
    Nearest NearestOn(std::size_t run, QPointF target);
    std::vector<QPointF> PathTo(const Nearest &nearest) const;
    // Whether every branch tried was followed as far as it needed within the budget.
    bool TryBranches(QPointF target, double margin, std::size_t &budget, Nearest &best);

    const Picture &picture_;
    FollowSettings settings_;
    std::unique_ptr<InkField> field_;
    std::optional<QPointF> start_;
    QPointF axis_;
    double width_ = 1;
    std::vector<std::unique_ptr<Run>> runs_;
    std::vector<QPointF> preview_;
    std::vector<QPoint> vertices_;
    std::size_t stepsTaken_ = 0;
};
