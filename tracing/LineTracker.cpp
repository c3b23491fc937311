#include "tracing/LineTracker.h"

#include "tracing/LineGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// A straight way on at a crossing: within this angle of the heading.
constexpr double StraightOn = 14 * Pi / 180;
// The widest turn taken at one place: a corner of a boundary.
constexpr double WidestTurn = 110 * Pi / 180;
// How far a crossing or a blob of ink may stretch along the line before following ends.
constexpr double LongestJunction = 40;

} // namespace

LineTracker::LineTracker(InkField &field, QPointF start, QPointF heading, double width, const FollowSettings &settings)
    : field_(field)
    , settings_(settings)
    , heading_(Unit(heading))
    , width_(std::clamp(width, 1.0, 20.0))
{
    path_.push_back(start);
}

void LineTracker::MoveTo(QPointF next, bool onInk)
{
    travelled_ += Length(next - path_.back());
    path_.push_back(next);
    if (onInk) {
        gap_ = 0;
        lastOnInk_ = path_.size() - 1;
        travelledOnInk_ = travelled_;
    }
}

bool LineTracker::Step(QPointF target)
{
    if (ended_)
        return false;
    const double step = std::clamp(width_ * 0.5, 1.5, 4.0);
    const QPointF here = path_.back();
    const QPointF ahead = here + heading_ * step;
    const QPointF across(-heading_.y(), heading_.x());
    const double within = width_ * 0.5 + 1.5;
    const auto cut = CutAcross(field_, ahead, across, width_ * 0.5 + 4, within);

    // Ink much wider than the line is a crossing, a fork or a blob, whose middle is not the
    // line's centre; once in one, the line is back only when the ink is its own width again.
    const double widest = throughJunction_ > 0 ? 1.2 * width_ + 0.5 : 1.6 * width_ + 1.0;
    if (cut && cut->Width <= widest) {
        // A run wider than the line is the line merging with ink beside it (a line crossing at a
        // shallow angle, a speck, a letter): the line is where it was heading, within the run.
        double offset = cut->Offset;
        if (cut->Width > 1.2 * width_ + 0.5 && cut->To - cut->From > width_)
            offset = std::clamp(0.0, cut->From + width_ * 0.5, cut->To - width_ * 0.5);
        const QPointF centre = ahead + across * offset;
        heading_ = Unit(heading_ * 0.5 + Unit(centre - here) * 0.5);
        // The width learns only from cuts of about the line's own width.
        if (cut->Width >= 0.6 * width_ && cut->Width <= 1.4 * width_ + 0.5)
            width_ = std::clamp(width_ * 0.85 + cut->Width * 0.15, 1.0, 20.0);
        throughJunction_ = 0;
        MoveTo(centre, true);
        return true;
    }
    return TakeWayOn(target);
}

bool LineTracker::TakeWayOn(QPointF target)
{
    const QPointF here = path_.back();
    const double step = std::clamp(width_ * 0.5, 1.5, 4.0);
    const double look = std::max(6.0, width_ * 1.5 + 2);
    const std::vector<WayOn> ways = WaysOn(field_, here, heading_, WidestTurn, look);

    // Straight on where the line goes on: through a crossing, whatever crosses it.
    const WayOn *chosen = nullptr;
    for (const WayOn &way : ways) {
        if (std::abs(AngleBetween(heading_, way.Direction)) <= StraightOn
            && (chosen == nullptr || std::abs(AngleBetween(heading_, way.Direction))
                                         < std::abs(AngleBetween(heading_, chosen->Direction))))
            chosen = &way;
    }
    // Otherwise the line bends or forks: the way towards the target, the others remembered.
    if (chosen == nullptr && !ways.empty()) {
        const QPointF towards = Unit(target - here);
        chosen = &*std::min_element(ways.begin(), ways.end(), [&](const WayOn &a, const WayOn &b) {
            return std::abs(AngleBetween(towards, a.Direction)) < std::abs(AngleBetween(towards, b.Direction));
        });
        for (const WayOn &way : ways) {
            if (&way != chosen)
                branches_.push_back({path_.size() - 1, way.Direction});
        }
    }

    if (chosen != nullptr) {
        // Straight on keeps the heading: the rays' peak leans towards the ink that crosses.
        if (std::abs(AngleBetween(heading_, chosen->Direction)) > StraightOn)
            heading_ = chosen->Direction;
        throughJunction_ += step;
        if (throughJunction_ > std::max(LongestJunction, 3 * width_)) {
            ended_ = true;
            return false;
        }
        // Through a crossing the middle of the ink is not the line's centre: keep to the line.
        MoveTo(here + heading_ * step, true);
        return true;
    }

    // No ink ahead: across a gap, straight on, as far as a gap may go.
    gap_ += step;
    if (gap_ > settings_.MaximumGap) {
        path_.resize(lastOnInk_ + 1);
        travelled_ = travelledOnInk_;
        ended_ = true;
        return false;
    }
    MoveTo(here + heading_ * step, false);
    return true;
}
