#pragma once
// Follow Lines' preview brought up to the pointer a slice at a time, so that no pointer move
// waits on tracing: the move itself follows for one call of a budget of steps, and while the
// preview is incomplete the window runs further slices between its other events, each following
// for about SliceMilliseconds in calls whose step count adapts to how fast the steps go. A newer
// pointer position replaces the work under way.

#include "app/DigitizerContext.h"

#include <QPoint>

#include <cstddef>

class LineFollowing;

class PreviewSlices {
public:
    static constexpr int SliceMilliseconds = 8;
    // The steps of the first call, before anything is known of their speed on this scan.
    static constexpr std::size_t FirstSteps = 3000;

    explicit PreviewSlices(LineFollowing &following);

    // The pointer rests on image pixel `pixel`; a line within `radius` of it counts as pressed.
    // Returns whether the preview is complete; Slice goes on when it is not.
    bool PointerAt(const DigitizerContext &ctx, QPoint pixel, int radius);
    // One slice more; returns whether the preview is complete.
    bool Slice();
    // Whether work is left for Slice.
    bool Pending() const { return pending_; }
    // Forgets the work under way (a command is about to change what it follows).
    void Stop() { pending_ = false; }

    // The steps the next call is given.
    std::size_t Steps() const { return steps_; }

private:
    // Adapts the step count to the microseconds the last call of `steps` steps took, and
    // whether it completed the preview.
    void Learn(std::size_t steps, long long microseconds, bool complete);

    LineFollowing &following_;
    std::size_t steps_ = FirstSteps;
    bool pending_ = false;
};
