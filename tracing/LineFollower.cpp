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

namespace {

// The farthest a run follows its line: far beyond any preview a user waits for.
constexpr double LongestRun = 200000;
// The branches tried at the forks of a run, nearest the start first.
constexpr std::size_t BranchesTried = 6;
// How far past its nearest point to the target a run goes on, in line widths and at least in
// pixels, to be sure the line does not come nearer again.
constexpr double PastNearestWidths = 3;
constexpr double PastNearestPixels = 16;

} // namespace

struct LineFollower::Run {
    std::unique_ptr<LineTracker> Tracker;
    std::optional<std::size_t> Parent; // a branch: the run it leaves, at path index At
    std::size_t At = 0;
    QPointF Heading;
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

void LineFollower::UseInk(const InkModel &ink)
{
    // The blocks worked out already stay while the ink is the same.
    if (!field_ || field_->Model().Paper() != ink.Paper() || field_->Model().Ink() != ink.Ink())
        field_ = std::make_unique<InkField>(picture_, ink);
}

std::optional<LineFollower::LineAt> LineFollower::LineNear(InkField &field, QPointF position)
{
    LineAt line{position, {1, 0}, 0};
    double radius = 8;
    for (int round = 0; round < 3; ++round) {
        line.Direction = InkDirection(field, line.Centre, radius);
        const QPointF across(-line.Direction.y(), line.Direction.x());
        const auto cut = CutAcross(field, line.Centre, across, 14, 9);
        if (!cut)
            return round == 0 ? std::nullopt : std::optional<LineAt>(line);
        line.Centre += across * cut->Offset;
        line.Width = cut->Width;
        radius = std::max(5.0, line.Width * 1.2);
    }
    return line;
}

std::optional<LineFollower::Snapped> LineFollower::Snap(QPoint press, int radius) const
{
    const auto found = FindInk(picture_, press, radius);
    if (!found)
        return std::nullopt;
    InkField field(picture_, found->Model);
    const auto line = LineNear(field, MiddleOf(found->Core));
    return Snapped{line ? PixelOf(line->Centre) : found->Core, found->Model};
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
    while (!tracker.Ended() && tracker.Travelled() < LongestRun) {
        const auto nearest = NearestOn(run, target);
        const double head = Length(tracker.Path().back() - target);
        if (nearest && head > nearest->Distance + margin)
            return true;
        if (budget == 0)
            return false;
        --budget;
        ++stepsTaken_;
        tracker.Step(target);
    }
    return true;
}

std::optional<LineFollower::Nearest> LineFollower::NearestOn(std::size_t run, QPointF target) const
{
    const std::vector<QPointF> &path = runs_[run]->Tracker->Path();
    if (path.empty())
        return std::nullopt;
    Nearest best{run, 0, path.front(), Length(path.front() - target)};
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const QPointF a = path[i];
        const QPointF ab = path[i + 1] - a;
        const double length2 = Dot(ab, ab);
        const double t = length2 > 0 ? std::clamp(Dot(target - a, ab) / length2, 0.0, 1.0) : 0.0;
        const QPointF point = a + ab * t;
        const double distance = Length(point - target);
        if (distance < best.Distance)
            best = Nearest{run, i, point, distance};
    }
    return best;
}

std::vector<QPointF> LineFollower::PathTo(const Nearest &nearest) const
{
    // The run's own points up to the nearest one, after its parent's up to where it branched.
    std::vector<QPointF> path;
    const Run &run = *runs_[nearest.Run];
    if (run.Parent) {
        const std::vector<QPointF> &parent = runs_[*run.Parent]->Tracker->Path();
        path.assign(parent.begin(), parent.begin() + std::ptrdiff_t(run.At));
    }
    const std::vector<QPointF> &own = run.Tracker->Path();
    path.insert(path.end(), own.begin(), own.begin() + std::ptrdiff_t(nearest.Segment + 1));
    if (Length(nearest.Point - path.back()) > 1e-9)
        path.push_back(nearest.Point);
    return path;
}

void LineFollower::TryBranches(QPointF target, double margin, std::size_t &budget, Nearest &best)
{
    const std::size_t runs = runs_.size();
    for (std::size_t r = 0; r < runs; ++r) {
        if (runs_[r]->Parent)
            continue;
        const auto &branches = runs_[r]->Tracker->Branches();
        for (std::size_t b = 0; b < branches.size() && b < BranchesTried; ++b) {
            const LineTracker::Branch &branch = branches[b];
            // A branch already tried keeps its run.
            const auto known = std::find_if(runs_.begin(), runs_.end(), [&](const std::unique_ptr<Run> &run) {
                return run->Parent == r && run->At == branch.At && Length(run->Heading - branch.Heading) < 1e-9;
            });
            std::size_t index = std::size_t(known - runs_.begin());
            if (known == runs_.end()) {
                const LineTracker &parent = *runs_[r]->Tracker;
                auto run = std::make_unique<Run>();
                run->Tracker = std::make_unique<LineTracker>(*field_, parent.Path()[branch.At], branch.Heading,
                                                             parent.Width(), settings_);
                run->Parent = r;
                run->At = branch.At;
                run->Heading = branch.Heading;
                runs_.push_back(std::move(run));
                index = runs_.size() - 1;
            }
            Extend(index, target, margin, budget);
            const auto nearest = NearestOn(index, target);
            if (nearest && nearest->Distance + 1 < best.Distance)
                best = *nearest;
        }
    }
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
            run->Heading = heading;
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
        const auto nearest = NearestOn(run, target);
        if (nearest && (!best || nearest->Distance < best->Distance))
            best = nearest;
        if (best && best->Distance <= reach && run == 0)
            break; // the way towards the pointer reaches it: the other way need not be looked at
    }
    if (best && best->Distance > reach && complete)
        TryBranches(target, margin, budget, *best);
    if (!best || best->Distance > reach)
        return complete && budget > 0;

    preview_ = PathTo(*best);
    vertices_ = JournalVertices(preview_, settings_.Tolerance);
    return complete;
}
