/*
 * Turns a pointer resting in the edge band into scroll steps. Follow records where and when a rest
 * begins, but only until the first step. Step turns the time since the rest ended, or since the
 * last step, into pixels at the speed for the pointer's depth. Stop clears everything, so the next
 * rest waits its full time again.
 */
#include "view/AutoPan.h"

#include <QRect>

#include <algorithm>
#include <cmath>

double AutoPanSpeed(int distance, int extent)
{
    if (distance < 0 || distance >= AutoPanBand || extent <= 0)
        return 0;
    // One sixteenth of the top speed on the band's inner pixel, all of it on the outermost.
    const int depth = AutoPanBand - distance;
    // Across an extent of 800 the speed is 0.5 × 800 × 16 / 16 = 400 pixels a second at distance
    // 0, and 0.5 × 800 × 1 / 16 = 25 at distance 15.
    return AutoPanTopSpeed * extent * depth / AutoPanBand;
}

bool AutoPan::InBand(QPoint pointer, QSize view) const
{
    const QRect inside(QPoint(), view);
    return inside.contains(pointer)
        && !inside.adjusted(AutoPanBand, AutoPanBand, -AutoPanBand, -AutoPanBand).contains(pointer);
}

bool AutoPan::Follow(QPoint pointer, QSize view, std::int64_t now)
{
    if (!InBand(pointer, view)) {
        Stop();
        return false;
    }
    // Before the map moves the pointer must rest: one that moves on is passing through.
    if (!lastStep_ && (!restingAt_ || (pointer - *restingAt_).manhattanLength() > AutoPanRestRadius)) {
        restingAt_ = pointer;
        restSince_ = now;
    }
    return true;
}

QPoint AutoPan::Step(QPoint pointer, QSize view, std::int64_t now)
{
    if (!restingAt_ || !InBand(pointer, view)) {
        Stop();
        return {};
    }
    // The first step counts only from the end of the rest, so the map does not jump by the resting
    // time.
    const std::int64_t from = lastStep_ ? *lastStep_ : restSince_ + AutoPanRestMilliseconds;
    if (now <= from)
        return {};
    lastStep_ = now;
    const double seconds = double(std::min(now - from, AutoPanLongestStepMilliseconds)) / 1000;

    const int right = view.width() - 1 - pointer.x();
    const int bottom = view.height() - 1 - pointer.y();
    const double across = pointer.x() < AutoPanBand ? -AutoPanSpeed(pointer.x(), view.width())
                                                    : AutoPanSpeed(right, view.width());
    const double down = pointer.y() < AutoPanBand ? -AutoPanSpeed(pointer.y(), view.height())
                                                  : AutoPanSpeed(bottom, view.height());
    carried_ += QPointF(across, down) * seconds;
    // Truncation rounds toward zero on both signs: a carry of -1.7 scrolls -1 and keeps -0.7. Slow
    // speeds still scroll once their fractions add up to a whole pixel.
    const QPoint whole(int(std::trunc(carried_.x())), int(std::trunc(carried_.y())));
    carried_ -= QPointF(whole);
    return whole;
}

void AutoPan::Stop()
{
    restingAt_.reset();
    lastStep_.reset();
    carried_ = {};
}
