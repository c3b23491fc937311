#pragma once
// Follows one line from a point on it, a step at a time: each step looks a little ahead, finds
// the line's centre across it and turns towards it. Where the look ahead finds no clean stretch
// of the line (ink much wider than the line at a crossing, a fork, a corner or a speck; paper in
// a gap; a letter's stroke across the way) the tracker looks for where the line resumes: a
// stretch of its own width that runs on in the direction it is looked for. Straight on, that
// may lie beyond paper up to the longest gap allowed and only in line with the way, never on a
// line beside it; to the side, only where ink leads there (a fork, a corner). It takes the
// straightest way on, else the way towards the target, and keeps the others as branches. The
// path through a junction is the meeting of the line that came in and the line that goes out.

#include "tracing/FollowSettings.h"
#include "tracing/InkField.h"

#include <QPointF>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <optional>
#include <vector>

class LineTracker {
public:
    // Starts at `start` heading along the unit vector `heading`, on a line about `width`
    // pixels wide.
    LineTracker(InkField &field, QPointF start, QPointF heading, double width, const FollowSettings &settings);

    // One step along the line; `target` chooses at forks. False once the line has ended.
    bool Step(QPointF target);
    bool Ended() const { return ended_; }

    // The centre traced so far, the start first.
    const std::vector<QPointF> &Path() const { return path_; }
    // How far along the path is, in pixels.
    double Travelled() const { return travelled_; }

    // A way the tracker did not take at a junction: it leaves the path after point `At` through
    // `Bridge` (the junction's vertex, if any, then the point where the line resumes) and runs
    // on along `Heading`.
    struct Branch {
        std::size_t At = 0; // index in Path()
        std::vector<QPointF> Bridge;
        QPointF Heading;
    };
    const std::vector<Branch> &Branches() const { return branches_; }

    double Width() const { return width_; }

    // Where the line resumes from `from` along the unit vector `direction`: the first clean
    // stretch of a line about `width` wide, in line with the way, that runs on along it, beyond
    // ink of other lines and beyond paper up to `maximumGap` pixels. Its start and the heading
    // it runs on in; `straight` (looking straight on) allows it less of a bend.
    struct Resumption {
        QPointF At;
        QPointF Heading;
        double Distance = 0; // from `from`
        bool Straight = false; // looked for straight on, not to the side
    };
    static std::optional<Resumption> ResumeAlong(InkField &field, QPointF from, QPointF direction, double width,
                                                 double maximumGap, bool straight);

private:
    // Chooses the way on where the plain look ahead found no clean stretch of the line.
    bool Resume(QPointF target, bool inkAhead);
    // The ways on to the side from `from`, where ink leads away from the way in.
    std::vector<Resumption> SideWays(QPointF from) const;
    // Whether another line of the width followed lies close beside where `way` resumes.
    bool SplitsAt(const Resumption &way) const;
    // The points from the last one to `way`'s start: through the meeting of the line in and
    // the line out when that lies within the junction.
    std::vector<QPointF> BridgeTo(const Resumption &way) const;
    void MoveTo(QPointF next);
    // The points held back while the line was somewhat wider become part of the path.
    void KeepPending();
    void LearnWidth(double width);

    InkField &field_;
    FollowSettings settings_;
    std::vector<QPointF> path_;
    std::vector<Branch> branches_;
    QPointF heading_;
    double width_;
    static constexpr std::size_t WidthsKept = 9;
    std::array<double, WidthsKept> widths_{}; // of the last clean cuts, oldest overwritten
    std::size_t widthsSeen_ = 0;
    double travelled_ = 0;
    std::size_t resumedAt_ = 0;
    std::vector<QPointF> pending_; // straight on while the line was somewhat wider
    // Where the path has been: a square of the picture and a heading, with how far along the
    // path it first was there.
    std::unordered_map<std::uint64_t, double> visited_;
    bool wideBefore_ = false; // the last step let a wide cut by // the path's last point where the line was resumed
    bool ended_ = false;
};
