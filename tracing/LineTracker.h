#pragma once
// Follows one line from a point on it, a step at a time: each step looks a little ahead, finds
// the line's centre across it and turns towards it. Where the ink ahead is much wider than the
// line (a crossing, a fork) it takes the straightest way on, or at a fork the way towards the
// target; where there is no ink ahead it goes on straight across the gap, up to the longest
// gap allowed, and only resumes on ink in line with it, never on a line beside it.

#include "tracing/FollowSettings.h"
#include "tracing/InkField.h"

#include <QPointF>

#include <cstddef>
#include <vector>

class LineTracker {
public:
    // Starts at `start` heading along the unit vector `heading`, on a line about `width`
    // pixels wide.
    LineTracker(InkField &field, QPointF start, QPointF heading, double width, const FollowSettings &settings);

    // One step along the line; `target` chooses at forks. False once the line has ended.
    bool Step(QPointF target);
    bool Ended() const { return ended_; }

    // The centre traced so far, the start first; a gap that ended the line is not part of it.
    const std::vector<QPointF> &Path() const { return path_; }
    // How far along the path is, in pixels.
    double Travelled() const { return travelled_; }

    // A way the tracker did not take at a fork: where it branched off and in which direction.
    struct Branch {
        std::size_t At = 0; // index in Path()
        QPointF Heading;
    };
    const std::vector<Branch> &Branches() const { return branches_; }

    double Width() const { return width_; }
    QPointF Heading() const { return heading_; }

private:
    // Chooses the way on where the plain look ahead found no line of the usual width.
    bool TakeWayOn(QPointF target);
    void MoveTo(QPointF next, bool onInk);

    InkField &field_;
    FollowSettings settings_;
    std::vector<QPointF> path_;
    std::vector<Branch> branches_;
    QPointF heading_;
    double width_;
    double travelled_ = 0;
    double gap_ = 0;            // pixels since the last ink
    std::size_t lastOnInk_ = 0; // index of the last point on ink
    double travelledOnInk_ = 0;
    double throughJunction_ = 0;
    bool ended_ = false;
};
