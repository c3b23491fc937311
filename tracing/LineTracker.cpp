#include "tracing/LineTracker.h"

#include "tracing/LineGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
// A way on within this angle of the heading is straight on: taken through a crossing, whatever
// crosses the line there.
constexpr double StraightOn = 20 * Pi / 180;
// The widest turn at one place: a corner of a boundary.
constexpr double WidestTurn = 125 * Pi / 180;
// How far ink of other lines may stretch along the way before the line counts as lost: a wide
// road crossing at a shallow angle.
constexpr double LongestJunction = 40;
// How far off the way a line may resume, per pixel looked ahead: a line curves a little across
// a gap, a neighbouring line lies well beyond.
constexpr double SpreadPerPixel = 0.14; // tan 8 degrees
// How far a resumed line must run on clean, at least and at most, and how far it may bend
// from the way it was looked for, straight on and to the side: a letter's stroke across the
// way is neither long nor in line.
constexpr double ShortestResumption = 3;
constexpr double LongestResumption = 16;
constexpr double StraightResumptionBend = 20 * Pi / 180;
constexpr double SideResumptionBend = 25 * Pi / 180;
// The squares in which the tracker notes where it has been, in pixels.
constexpr double VisitedCell = 4;
// Membership that counts as ink on the way itself.
constexpr float InkOnTheWay = 0.3f;

double StepFor(double width)
{
    return std::clamp(width * 0.5, 1.5, 4.0);
}

// Whether a cut is a clean stretch of a line about `width` wide: ink of its own width, not the
// line merged with other ink, nor a speck beside it.
bool Clean(const std::optional<LineCut> &cut, double width)
{
    return cut && !cut->TouchesEnd && cut->Width >= 0.5 * width - 0.3 && cut->Width <= 1.45 * width + 0.8;
}

// Whether a cut still shows the line followed, perhaps widened by a ragged edge, a speck or the
// start of a fork.
bool OnTheLine(const std::optional<LineCut> &cut, double width)
{
    return cut && !cut->TouchesEnd && cut->Width >= 0.5 * width - 0.3 && cut->Width <= 1.8 * width + 1.5;
}

double Cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// Follows a line a short way from `start` along `direction`, clean at every step and close to
// the way: the heading it runs on in, or nothing when it is no line running that way (a speck,
// a dot of a dash-dot line, a letter's stroke, a line's round end).
std::optional<QPointF> RunsOn(InkField &field, QPointF start, QPointF direction, double width, double bend)
{
    const double length = std::clamp(2 * width, ShortestResumption, LongestResumption);
    const double step = 1.5;
    const double offTheWay = std::max(1.2, 0.3 * width);
    QPointF here = start;
    QPointF heading = direction;
    bool wide = false; // a ragged edge or a speck is let by once
    for (double done = 0; done < length; done += step) {
        const QPointF ahead = here + heading * step;
        const QPointF across(-heading.y(), heading.x());
        const double reach = width * 0.5 + 3;
        const auto cut = CutAcross(field, ahead, across, reach, offTheWay, 1);
        if (!Clean(cut, width)) {
            if (wide || !cut || cut->Width > 2 * width + 1.5)
                return std::nullopt;
            wide = true;
            here = ahead;
            continue;
        }
        const QPointF centre = ahead + across * cut->Offset;
        heading = Unit(heading * 0.5 + Unit(centre - here) * 0.5);
        here = centre;
    }
    const QPointF out = Unit(here - start);
    if (std::abs(AngleBetween(direction, out)) > bend)
        return std::nullopt;
    return out;
}

} // namespace

LineTracker::LineTracker(InkField &field, QPointF start, QPointF heading, double width, const FollowSettings &settings)
    : field_(field)
    , settings_(settings)
    , heading_(Unit(heading))
    , width_(std::clamp(width, 1.0, 20.0))
{
    path_.push_back(start);
    widths_.fill(width_);
    widthsSeen_ = widths_.size();
}

void LineTracker::LearnWidth(double width)
{
    // The middle of the last few cuts: a ragged edge or a widening into a fork moves it little.
    widths_[widthsSeen_++ % widths_.size()] = width;
    std::array<double, WidthsKept> sorted{};
    const std::size_t count = std::min(widthsSeen_, widths_.size());
    std::copy_n(widths_.begin(), count, sorted.begin());
    std::nth_element(sorted.begin(), sorted.begin() + count / 2, sorted.begin() + count);
    width_ = std::clamp(sorted[count / 2], 1.0, 20.0);
}

void LineTracker::MoveTo(QPointF next)
{
    travelled_ += Length(next - path_.back());
    path_.push_back(next);
    // Back where it has been, heading the same way: the line is closed (a contour round a hill)
    // and following it further would only go round again.
    const auto cell = [](double v) { return std::uint64_t(std::uint32_t(int(std::floor(v / VisitedCell)))); };
    const double angle = std::atan2(heading_.y(), heading_.x());
    const auto way = std::uint64_t(int(std::floor((angle + Pi) / (2 * Pi) * 8)) & 7);
    const std::uint64_t key = (cell(next.x()) << 35) | (cell(next.y()) << 3) | way;
    const auto [visit, first] = visited_.try_emplace(key, travelled_);
    if (!first && travelled_ - visit->second > 4 * VisitedCell)
        ended_ = true;
}

bool LineTracker::Step(QPointF target)
{
    if (ended_)
        return false;
    const double step = StepFor(width_);
    const QPointF here = pending_.empty() ? path_.back() : pending_.back();
    const QPointF ahead = here + heading_ * step;
    const QPointF across(-heading_.y(), heading_.x());
    const auto cut = CutAcross(field_, ahead, across, width_ * 0.5 + 3, width_ * 0.5 + 1.5, 1, width_);
    // Ink much wider than the line is the line merging with other ink (a crossing, a fork, a
    // speck): its middle is no centre of the line, which is looked for where it comes out.
    if (!OnTheLine(cut, width_)) {
        // Held back while the line widened: the ink that widened it leads on.
        const bool inkAhead = !pending_.empty() || cut.has_value() || field_.Sample(ahead) >= InkOnTheWay;
        pending_.clear();
        return Resume(target, inkAhead);
    }
    // Somewhat wider: a ragged edge, a line grown wider, or the start of a narrow fork, whose
    // middle leans towards the branch. Straight on, held back until that is known.
    if (cut->Width > 1.15 * width_ + 0.3) {
        pending_.push_back(ahead);
        if (double(pending_.size()) * step > std::max(12.0, 4 * width_))
            KeepPending(); // a line grown wider: the width learns it
        LearnWidth(cut->Width);
        return true;
    }
    const QPointF centre = ahead + across * (cut->Offset * 0.6);
    if (!pending_.empty()) {
        // Its own width again, with another line just beside it: a fork has split here; its
        // ways are looked for from before it widened.
        if (SplitsAt(Resumption{centre, heading_, 0, true})) {
            pending_.clear();
            return Resume(target, true);
        }
        KeepPending();
    }
    LearnWidth(cut->Width);
    // Partway to the centre found: one cut's centre moves with a ragged edge, the line's does not.
    MoveTo(centre);
    // The heading along the last few pixels of the line, not the last step alone.
    const double baseline = std::max(4.0, 2 * width_);
    std::size_t back = path_.size() - 1;
    while (back > resumedAt_ && Length(centre - path_[back]) < baseline)
        --back;
    if (back < path_.size() - 1)
        heading_ = Unit(heading_ * 0.6 + Unit(centre - path_[back]) * 0.4);
    return true;
}

void LineTracker::KeepPending()
{
    for (const QPointF point : pending_)
        MoveTo(point);
    pending_.clear();
}

std::optional<LineTracker::Resumption> LineTracker::ResumeAlong(InkField &field, QPointF from, QPointF direction,
                                                               double width, double maximumGap, bool straight)
{
    const QPointF across(-direction.y(), direction.x());
    const double limit = maximumGap + std::max(LongestJunction, 3 * width);
    double paper = 0;
    for (double distance = 1; distance <= limit; distance += 1) {
        const QPointF at = from + direction * distance;
        if (field.Sample(at) < InkOnTheWay) {
            if (++paper > maximumGap + 1)
                return std::nullopt;
        } else {
            paper = 0;
        }
        const double spread = 1.0 + distance * SpreadPerPixel;
        const auto cut = CutAcross(field, at, across, width * 0.5 + 3 + spread, spread, 1);
        if (!Clean(cut, width))
            continue;
        const QPointF start = at + across * cut->Offset;
        const double bend = straight ? StraightResumptionBend : SideResumptionBend;
        if (const auto heading = RunsOn(field, start, direction, width, bend))
            return Resumption{start, *heading, distance, straight};
    }
    return std::nullopt;
}

std::vector<LineTracker::Resumption> LineTracker::SideWays(QPointF from) const
{
    const double look = std::max(6.0, width_ * 1.5 + 4);
    std::vector<Resumption> ways;
    for (const WayOn &way : WaysOn(field_, from, heading_, WidestTurn, look)) {
        if (std::abs(AngleBetween(heading_, way.Direction)) <= StraightOn * 0.5)
            continue; // straight on is looked for along the heading itself
        // To the side only where ink leads: a dropout at a corner is not jumped.
        if (const auto resumed = ResumeAlong(field_, from, way.Direction, width_, 1, false))
            ways.push_back(*resumed);
    }
    // Lines leaving the junction where a circle about it crosses them: a line turning a sharp
    // corner leaves no ray from the point before it in ink.
    const double radius = std::max(6.0, 1.5 * width_ + 3);
    const QPointF centre = from + heading_ * (width_ * 0.5 + 1);
    const int samples = int(std::ceil(2 * Pi * radius * 2));
    std::vector<bool> inked(static_cast<std::size_t>(samples));
    const auto around = [&](double k) {
        const double angle = 2 * Pi * k / samples;
        return centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
    };
    for (int k = 0; k < samples; ++k)
        inked[std::size_t(k)] = field_.Sample(around(k)) >= 0.5f;
    // Each run of ink round the circle, begun where paper ends (a circle all ink has none).
    const int paper = int(std::find(inked.begin(), inked.end(), false) - inked.begin());
    if (paper == samples)
        return ways;
    for (int k = 1; k <= samples; ++k) {
        const int first = (paper + k) % samples;
        if (!inked[std::size_t(first)] || inked[std::size_t((first + samples - 1) % samples)])
            continue;
        int length = 0;
        while (inked[std::size_t((first + length) % samples)])
            ++length;
        // A run much longer than the line is wide is ink along the circle, not a line across it.
        if (length * 0.5 > 3 * width_ + 3)
            continue;
        const QPointF crossing = around(first + (length - 1) * 0.5);
        // The way the line came in, and straight on, which is looked for along the heading.
        const double turn = std::abs(AngleBetween(heading_, Unit(crossing - centre)));
        if (turn > WidestTurn || turn <= StraightOn * 0.5)
            continue;
        // The line's own direction there, away from the junction: it need not point at its middle.
        QPointF direction = LineDirection(field_, crossing, std::max(4.0, width_ + 2));
        if (Dot(direction, crossing - centre) < 0)
            direction = -direction;
        const QPointF across(-direction.y(), direction.x());
        const auto cut = CutAcross(field_, crossing, across, width_ * 0.5 + 3, width_ * 0.5 + 1.5, 1);
        if (!Clean(cut, width_))
            continue;
        const QPointF start = crossing + across * cut->Offset;
        if (const auto heading = RunsOn(field_, start, direction, width_, SideResumptionBend))
            ways.push_back({start, *heading, Length(start - from), false});
    }
    return ways;
}

bool LineTracker::SplitsAt(const Resumption &way) const
{
    // Another line of about the same width just beside the resumed one: a fork has split there.
    const QPointF across(-way.Heading.y(), way.Heading.x());
    const double reach = 2 * width_ + 4;
    for (const double side : {-1.0, 1.0}) {
        const double beside = side * (width_ + 2.5);
        const auto cut = CutAcross(field_, way.At + way.Heading * width_ + across * beside, across, reach,
                                   width_ + 1.5, 1);
        if (!Clean(cut, width_) || std::abs(beside + cut->Offset) <= width_ + 0.5)
            continue;
        // A line that runs on, not a speck.
        if (RunsOn(field_, way.At + way.Heading * width_ + across * (beside + cut->Offset), way.Heading, width_,
                   SideResumptionBend))
            return true;
    }
    return false;
}

std::vector<QPointF> LineTracker::BridgeTo(const Resumption &way) const
{
    const QPointF from = path_.back();
    if (way.Straight)
        return {way.At}; // straight on: nothing to meet
    const double denominator = Cross(heading_, way.Heading);
    if (std::abs(denominator) < std::sin(10 * Pi / 180))
        return {way.At}; // straight on: nothing to meet
    // from + heading * along meets way.At - way.Heading * back.
    const double along = Cross(way.At - from, way.Heading) / denominator;
    const QPointF meeting = from + heading_ * along;
    const double back = Dot(way.At - meeting, way.Heading);
    const double within = Length(way.At - from) + width_;
    if (along > 0 && along < within && back > 0 && back < within)
        return {meeting, way.At};
    return {way.At};
}

bool LineTracker::Resume(QPointF target, bool inkAhead)
{
    const QPointF from = path_.back();
    std::vector<Resumption> ways;
    if (const auto straight = ResumeAlong(field_, from, heading_, width_, settings_.MaximumGap, true))
        ways.push_back(*straight);
    // Past a ragged edge or a speck the line is back at once, alone: nothing leads to the side.
    const bool atOnce = !ways.empty() && ways.front().Distance <= width_ + 1.5 && !SplitsAt(ways.front());
    if (inkAhead && !atOnce) {
        for (const Resumption &side : SideWays(from)) {
            // The same way found twice, not two ways of a narrow fork.
            const bool known = std::any_of(ways.begin(), ways.end(), [&](const Resumption &way) {
                return Length(way.At - side.At) < std::max(1.5, 0.5 * width_);
            });
            if (!known)
                ways.push_back(side);
        }
    }
    if (ways.empty()) {
        ended_ = true;
        return false;
    }

    const auto turn = [&](const Resumption &way) { return std::abs(AngleBetween(heading_, Unit(way.At - from))); };
    auto chosen = std::min_element(ways.begin(), ways.end(),
                                   [&](const Resumption &a, const Resumption &b) { return turn(a) < turn(b); });
    // Not straight on: a corner, or a fork that the target chooses.
    if (turn(*chosen) > StraightOn) {
        const QPointF towards = Unit(target - from);
        chosen = std::min_element(ways.begin(), ways.end(), [&](const Resumption &a, const Resumption &b) {
            return std::abs(AngleBetween(towards, Unit(a.At - from))) < std::abs(AngleBetween(towards, Unit(b.At - from)));
        });
    }
    for (auto way = ways.begin(); way != ways.end(); ++way) {
        if (way != chosen)
            branches_.push_back({path_.size() - 1, BridgeTo(*way), way->Heading});
    }
    for (const QPointF point : BridgeTo(*chosen))
        MoveTo(point);
    // Straight on, the line goes on as it came; to the side, as it was found to leave.
    if (!chosen->Straight)
        heading_ = chosen->Heading;
    resumedAt_ = path_.size() - 1;
    return true;
}
