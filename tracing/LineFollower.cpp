#include "tracing/LineFollower.h"

#include "picture/Picture.h"
#include "tracing/InkField.h"
#include "tracing/InkModel.h"
#include "tracing/LineGeometry.h"
#include "tracing/LineTracker.h"
#include "tracing/PathSimplification.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {

// The farthest a run follows its line: far beyond any preview a user waits for.
constexpr double LongestRun = 50000;
// The branches tried at the junctions of a run.
constexpr std::size_t BranchesTried = 6;
// The spots of ink near a press looked at for a line.
constexpr std::size_t SpotsTried = 6;
// How far past its nearest point to the target a run goes on, in line widths and at least in
// pixels, to be sure the line does not come nearer again.
constexpr double PastNearestWidths = 3;
constexpr double PastNearestPixels = 16;
// How far a run goes on past the point nearest the pointer yet when that is off the line, at
// least: a line that turns back towards the pointer does so within it.
constexpr double LongestDetour = 1500;

} // namespace

struct LineFollower::Run {
    std::unique_ptr<LineTracker> Tracker;
    // A branch: the run it leaves after path index At, its branch there, and the way across
    // the junction to where its own path begins.
    std::optional<std::size_t> Parent;
    std::size_t BranchIndex = 0;
    std::size_t At = 0;
    std::vector<QPointF> Bridge;
    // The point nearest the target last asked for, and how far along the path it was looked for.
    std::optional<QPointF> NearestTo;
    LineFollower::Nearest Closest;
    std::size_t Looked = 0;
    double LookedAlong = 0; // the path's length up to point Looked
};

LineFollower::LineFollower(const Picture &picture, FollowSettings settings)
    : picture_(picture)
    , settings_(settings)
{
}

LineFollower::~LineFollower() = default;

std::size_t LineFollower::InkBlocks() const
{
    return field_ ? field_->Blocks() : 0;
}

QPoint LineFollower::Inside(QPoint pixel) const
{
    return {std::clamp(pixel.x(), 0, picture_.Width() - 1), std::clamp(pixel.y(), 0, picture_.Height() - 1)};
}

void LineFollower::UseInk(const InkModel &ink)
{
    // The blocks worked out already stay while the ink is the same.
    if (!field_ || field_->Model().Paper() != ink.Paper() || field_->Model().Ink() != ink.Ink())
        field_ = std::make_unique<InkField>(picture_, ink);
}

std::optional<LineFollower::LineAt> LineFollower::LineNear(InkField &field, QPointF position)
{
    // A first guess: the way the ink around lies (from the edge of a thick line only a long
    // look tells along from across), and the centre across it.
    LineAt line{position, LineDirection(field, position, 12), 0};
    {
        const QPointF across(-line.Direction.y(), line.Direction.x());
        const auto cut = CutAcross(field, line.Centre, across, 14, 9);
        if (!cut)
            return std::nullopt;
        line.Centre += across * cut->Offset;
        line.Width = cut->Width;
    }
    // Then the line through the centres of a few cuts along it, twice: the middle of any cut
    // across a straight band lies on its centre line, even of a cut askew or near its end,
    // and a ragged edge or a speck moves one cut's centre, not the line.
    for (int round = 0; round < 2; ++round) {
        const QPointF across(-line.Direction.y(), line.Direction.x());
        const double spacing = std::max(1.5, line.Width * 0.5);
        std::vector<QPointF> centres;
        std::vector<double> widths;
        for (int k = -2; k <= 2; ++k) {
            const QPointF at = line.Centre + line.Direction * (k * spacing);
            if (const auto cut = CutAcross(field, at, across, line.Width * 0.5 + 3, line.Width * 0.5 + 1)) {
                centres.push_back(at + across * cut->Offset);
                widths.push_back(cut->Width);
            }
        }
        // Fewer cuts find ink of the width than a line would have: a speck, a dot, a blob.
        if (centres.size() < 3)
            return std::nullopt;
        auto [mean, axis] = PrincipalAxis(centres);
        // A cut past the end of the line, or through a junction, lies off the line of the rest:
        // the line through all but one of them that fits those best, when one lies off.
        const auto worstOff = [](const std::vector<QPointF> &points, QPointF through, QPointF along) {
            double worst = 0;
            for (const QPointF p : points)
                worst = std::max(worst, std::abs(Dot(p - through, QPointF(-along.y(), along.x()))));
            return worst;
        };
        if (centres.size() >= 4 && worstOff(centres, mean, axis) > 0.5) {
            double best = worstOff(centres, mean, axis);
            for (std::size_t left = 0; left < centres.size(); ++left) {
                std::vector<QPointF> others = centres;
                others.erase(others.begin() + std::ptrdiff_t(left));
                const auto [otherMean, otherAxis] = PrincipalAxis(others);
                const double off = worstOff(others, otherMean, otherAxis);
                if (off < best) {
                    best = off;
                    mean = otherMean;
                    axis = otherAxis;
                }
            }
        }
        line.Direction = Dot(axis, line.Direction) >= 0 ? axis : -axis;
        line.Centre = mean + line.Direction * Dot(line.Centre - mean, line.Direction);
        std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2), widths.end());
        line.Width = widths[widths.size() / 2];
    }
    return line;
}

std::optional<LineFollower::Snapped> LineFollower::Snap(QPoint press, int radius) const
{
    // The nearest spot of ink that is a line: a speck or a scrap of a letter nearer the press
    // is passed by.
    for (const InkFound &found : FindInks(picture_, press, radius, SpotsTried)) {
        InkField field(picture_, found.Model);
        auto line = LineNear(field, MiddleOf(found.Core));
        if (!line)
            continue;
        // The point of the line straight across from the press: the climb to the line's core
        // may have wandered along it (the grain of a scan).
        const QPointF pressed = MiddleOf(press);
        const double along = Dot(pressed - line->Centre, line->Direction);
        if (std::abs(along) > 0.75) {
            const QPointF across = line->Centre + line->Direction * along;
            if (field.Sample(across) >= 0.3f) {
                if (const auto there = LineNear(field, across))
                    line = there;
            }
        }
        QPointF centre = line->Centre + line->Direction * std::clamp(Dot(pressed - line->Centre, line->Direction), -1.0, 1.0);
        if (field.Sample(centre) < 0.3f)
            centre = line->Centre; // across from the press lies a dash's gap
        const QPointF reach = line->Direction * 3.0;
        return Snapped{Inside(PixelNearest(centre, {centre - reach, centre + reach})), found.Model};
    }
    return std::nullopt;
}

void LineFollower::Stop()
{
    start_.reset();
    runs_.clear();
    preview_.clear();
    vertices_.clear();
}

void LineFollower::StartFrom(QPoint from)
{
    Stop();
    const QPointF middle = MiddleOf(from);
    // The segment's ink, unless the point lies on none: then the ink found there.
    const bool onInk = field_ && field_->Sample(middle) >= 0.3f;
    if (!onInk) {
        if (const auto found = FindInk(picture_, from, 3))
            UseInk(found->Model);
    }
    if (!field_)
        return;
    const auto line = LineNear(*field_, middle);
    if (!line || Length(line->Centre - middle) > std::max(2.0, line->Width))
        return;
    start_ = middle;
    axis_ = line->Direction;
    width_ = std::max(1.0, line->Width);
}

bool LineFollower::Extend(std::size_t run, QPointF target, double margin, std::size_t &budget)
{
    LineTracker &tracker = *runs_[run]->Tracker;
    // A line may lead away from the pointer and come back to it (a corner turned back, a
    // meander): past the point nearest the pointer yet, the run goes on for a detour, unless
    // that point lies on the line itself.
    const double onTheLine = tracker.Width() * 0.5 + 1.5;
    const double detour = std::max(LongestDetour, 2 * Length(target - tracker.Path().front()));
    while (!tracker.Ended() && tracker.Travelled() < LongestRun) {
        const Nearest nearest = NearestOn(run, target);
        if (nearest.Distance <= onTheLine ? Length(tracker.Path().back() - target) > nearest.Distance + margin
                                          : tracker.Travelled() - nearest.Along > detour)
            return true;
        if (budget == 0)
            return false;
        --budget;
        ++stepsTaken_;
        tracker.Step(target);
    }
    return true;
}

LineFollower::Nearest LineFollower::NearestOn(std::size_t index, QPointF target)
{
    // Looked for afresh for a new target, else only along what the run has added since.
    Run &run = *runs_[index];
    const std::vector<QPointF> &path = run.Tracker->Path();
    if (run.NearestTo != target) {
        run.NearestTo = target;
        run.Closest = Nearest{index, 0, path.front(), Length(path.front() - target), 0};
        run.Looked = 0;
        run.LookedAlong = 0;
    }
    for (std::size_t i = run.Looked; i + 1 < path.size(); ++i) {
        const QPointF a = path[i];
        const QPointF ab = path[i + 1] - a;
        const double length2 = Dot(ab, ab);
        const double t = length2 > 0 ? std::clamp(Dot(target - a, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF point = a + ab * t;
        const double distance = Length(point - target);
        const double length = std::sqrt(length2);
        if (distance < run.Closest.Distance)
            run.Closest = Nearest{index, i, point, distance, run.LookedAlong + length * t};
        run.LookedAlong += length;
    }
    run.Looked = path.empty() ? 0 : path.size() - 1;
    return run.Closest;
}

std::vector<QPointF> LineFollower::PathTo(const Nearest &nearest) const
{
    // The run's own points up to the nearest one, after its parent's up to where it branched
    // and the way across the junction.
    std::vector<QPointF> path;
    const Run &run = *runs_[nearest.Run];
    if (run.Parent) {
        const std::vector<QPointF> &parent = runs_[*run.Parent]->Tracker->Path();
        path.assign(parent.begin(), parent.begin() + std::ptrdiff_t(run.At + 1));
        path.insert(path.end(), run.Bridge.begin(), run.Bridge.end() - 1);
    }
    const std::vector<QPointF> &own = run.Tracker->Path();
    path.insert(path.end(), own.begin(), own.begin() + std::ptrdiff_t(nearest.Segment + 1));
    if (Length(nearest.Point - path.back()) > 1e-9)
        path.push_back(nearest.Point);
    return path;
}

bool LineFollower::TryBranches(QPointF target, double margin, std::size_t &budget, Nearest &best)
{
    // The junctions nearest the target first: the pointer rests past one of them.
    struct Candidate {
        std::size_t Run;
        std::size_t Branch;
        double Distance;
    };
    std::vector<Candidate> candidates;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        if (runs_[r]->Parent)
            continue;
        const auto &branches = runs_[r]->Tracker->Branches();
        for (std::size_t b = 0; b < branches.size(); ++b)
            candidates.push_back({r, b, Length(branches[b].Bridge.back() - target)});
    }
    const auto nearer = [](const Candidate &a, const Candidate &b) { return a.Distance < b.Distance; };
    const std::size_t tried = std::min(BranchesTried, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + std::ptrdiff_t(tried), candidates.end(), nearer);
    candidates.resize(tried);

    for (const Candidate &candidate : candidates) {
        const LineTracker &parent = *runs_[candidate.Run]->Tracker;
        const LineTracker::Branch &branch = parent.Branches()[candidate.Branch];
        // A branch tried already keeps its run.
        const auto known = std::find_if(runs_.begin(), runs_.end(), [&](const std::unique_ptr<Run> &run) {
            return run->Parent == candidate.Run && run->BranchIndex == candidate.Branch;
        });
        std::size_t index = std::size_t(known - runs_.begin());
        if (known == runs_.end()) {
            auto run = std::make_unique<Run>();
            run->Tracker = std::make_unique<LineTracker>(*field_, branch.Bridge.back(), branch.Heading,
                                                         parent.Width(), settings_);
            run->Parent = candidate.Run;
            run->BranchIndex = candidate.Branch;
            run->At = branch.At;
            run->Bridge = branch.Bridge;
            runs_.push_back(std::move(run));
            index = runs_.size() - 1;
        }
        if (!Extend(index, target, margin, budget))
            return false;
        const Nearest nearest = NearestOn(index, target);
        if (nearest.Distance + 1 < best.Distance)
            best = nearest;
    }
    return true;
}

bool LineFollower::Follow(QPoint pointer, int radius, std::size_t steps)
{
    preview_.clear();
    vertices_.clear();
    if (!start_)
        return true;
    const QPointF target = MiddleOf(pointer);
    if (runs_.empty()) {
        // Both ways along the line from the start, the one towards the pointer first.
        const QPointF towards = Dot(axis_, target - *start_) >= 0 ? axis_ : -axis_;
        for (const QPointF heading : {towards, -towards}) {
            auto run = std::make_unique<Run>();
            run->Tracker = std::make_unique<LineTracker>(*field_, *start_, heading, width_, settings_);
            runs_.push_back(std::move(run));
        }
    }
    std::size_t budget = steps == 0 ? std::numeric_limits<std::size_t>::max() : steps;
    const double margin = std::max(PastNearestPixels, PastNearestWidths * width_);
    const double reach = radius + width_ * 0.5;

    bool complete = true;
    std::optional<Nearest> best;
    for (std::size_t run = 0; run < 2; ++run) {
        complete = Extend(run, target, margin, budget) && complete;
        const Nearest nearest = NearestOn(run, target);
        if (!best || nearest.Distance < best->Distance)
            best = nearest;
        if (best->Distance <= reach && run == 0)
            break; // the way towards the pointer reaches it: the other way need not be looked at
    }
    // Off the line followed, the pointer may rest on a way not taken at a fork or a crossing.
    if (complete && best->Distance > width_ * 0.5 + 1)
        complete = TryBranches(target, margin, budget, *best);
    // The preview is worked out once the way to it is known, not at every slice on the way.
    if (!complete || best->Distance > reach)
        return complete;

    preview_ = PathTo(*best);
    // A pixel chosen beside a line along the picture's edge may lie just past it.
    for (const QPoint vertex : JournalVertices(preview_, settings_.Tolerance, std::max(6.0, 3 * width_))) {
        const QPoint inside = Inside(vertex);
        if (inside != (vertices_.empty() ? PixelOf(preview_.front()) : vertices_.back()))
            vertices_.push_back(inside);
    }
    return complete;
}
