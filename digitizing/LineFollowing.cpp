#include "digitizing/LineFollowing.h"

#include "digitizing/DigitizingCommands.h"
#include "tracing/LineFollower.h"

#include <algorithm>

LineFollowing::LineFollowing() = default;
LineFollowing::~LineFollowing() = default;

void LineFollowing::SetOn(bool on)
{
    on_ = on;
    // Turned off and on again, it starts afresh: an Escape before does not hold.
    previewDropped_ = false;
    if (!on)
        ClearPreview();
}

void LineFollowing::SetSettings(const FollowSettings &settings)
{
    settings_ = settings;
    // The runs followed so far were followed with the old gap.
    follower_.reset();
    startedFrom_.reset();
    ClearPreview();
}

bool LineFollowing::PressFollows(const DigitizerContext &ctx) const
{
    const DigitizerState &state = ctx.State;
    return on_ && state.Digitizing && !state.Calibrating && !ctx.Picture.IsEmpty();
}

bool LineFollowing::Previewing(const DigitizerContext &ctx) const
{
    return PressFollows(ctx) && !ctx.State.SegmentStart;
}

void LineFollowing::DropStalePreview(const DigitizerContext &ctx)
{
    const bool current = Previewing(ctx) && follower_ && followerLoads_ == ctx.Picture.Loads()
                         && startedFrom_ == ctx.Picture.Canvas().PenPosition();
    if (!current)
        ClearPreview();
}

LineFollower &LineFollowing::FollowerFor(const DigitizerContext &ctx)
{
    if (!follower_ || followerLoads_ != ctx.Picture.Loads()) {
        follower_ = std::make_unique<LineFollower>(ctx.Picture.Scan(), settings_);
        followerLoads_ = ctx.Picture.Loads();
        startedFrom_.reset();
        ClearPreview();
    }
    return *follower_;
}

void LineFollowing::StartFromLastPoint(const DigitizerContext &ctx)
{
    LineFollower &follower = FollowerFor(ctx);
    // The pen rests on the segment's last point after every press and every Undo.
    const QPoint last = ctx.Picture.Canvas().PenPosition();
    if (startedFrom_ == last)
        return;
    follower.StartFrom(last);
    startedFrom_ = last;
    ClearPreview();
}

void LineFollowing::ClearPreview()
{
    previewFor_.reset();
}

bool LineFollowing::PointerAt(const DigitizerContext &ctx, QPoint pixel, int radius, std::size_t steps)
{
    if (!Previewing(ctx) || previewDropped_) {
        ClearPreview();
        return true;
    }
    StartFromLastPoint(ctx);
    previewFor_ = pixel;
    previewRadius_ = radius;
    return Continue(steps);
}

bool LineFollowing::Continue(std::size_t steps)
{
    if (!previewFor_ || !follower_)
        return true;
    return follower_->Follow(*previewFor_, previewRadius_, steps);
}

// The follower's own preview, while it is the one for the pointer: nothing is kept twice.
const std::vector<QPointF> &LineFollowing::PreviewPath() const
{
    static const std::vector<QPointF> none;
    return previewFor_ && follower_ ? follower_->PreviewPath() : none;
}

const std::vector<QPoint> &LineFollowing::PreviewVertices() const
{
    static const std::vector<QPoint> none;
    return previewFor_ && follower_ ? follower_->Vertices() : none;
}

void LineFollowing::DropPreview()
{
    previewDropped_ = true;
    ClearPreview();
}

std::size_t LineFollowing::StepsTaken() const
{
    return follower_ ? follower_->StepsTaken() : 0;
}

QPoint LineFollowing::PressLandsAt(const DigitizerContext &ctx, QPoint pixel, int radius) const
{
    // A calibration click, or a press that digitizes nothing, is never snapped.
    if (!PressFollows(ctx))
        return pixel;
    if (previewFor_ == pixel && !PreviewVertices().empty())
        return PreviewVertices().back();
    if (!follower_ || followerLoads_ != ctx.Picture.Loads()) {
        const LineFollower follower(ctx.Picture.Scan(), settings_);
        const auto snapped = follower.Snap(pixel, radius);
        return snapped ? snapped->Centre : pixel;
    }
    const auto snapped = follower_->Snap(pixel, radius);
    return snapped ? snapped->Centre : pixel;
}

void LineFollowing::Press(DigitizerContext &ctx, QPoint pixel, int radius)
{
    if (!on_) {
        DigitizingPress(ctx, pixel.x(), pixel.y()); // a click, exactly; the last run stays undoable
        return;
    }
    LineFollower &follower = FollowerFor(ctx);
    std::vector<QPoint> points;
    if (Previewing(ctx) && !previewDropped_) {
        // The press journals the way to where it is, however far the preview had got.
        if (previewFor_ != pixel || previewRadius_ != radius)
            PointerAt(ctx, pixel, radius, 0);
        else
            Continue(0);
        points = PreviewVertices();
    }
    // Only the points of a preview make a traced run; a single point is Undo's alone.
    const bool traced = !points.empty();
    if (!traced) {
        const auto snapped = follower.Snap(pixel, radius);
        if (snapped)
            follower.UseInk(snapped->Ink);
        points.push_back(snapped ? snapped->Centre : pixel);
    }
    previewDropped_ = false;
    ClearPreview();

    runFirstRecord_ = ctx.State.JournalFile.CountPoints();
    runLoads_ = ctx.Picture.Loads();
    runRecords_.clear();
    for (const QPoint point : points) {
        DigitizingPress(ctx, point.x(), point.y());
        if (traced)
            runRecords_.push_back(ctx.State.JournalRecord);
    }
}

std::int32_t LineFollowing::RunRecordsAtEnd(DigitizerContext &ctx) const
{
    // Another picture opened (or a session recovered) since: its journal is another document's.
    if (runRecords_.empty() || runLoads_ != ctx.Picture.Loads() || !ctx.State.JournalFile.IsOpen())
        return 0;
    PointJournal &journal = ctx.State.JournalFile;
    const std::int32_t count = journal.CountPoints();
    const std::int32_t left = count - runFirstRecord_;
    if (left <= 0 || left > std::int32_t(runRecords_.size()))
        return 0;
    // The records there must be the run's own, not others put in their place after an Undo.
    std::vector<JournalRecord> atEnd(static_cast<std::size_t>(left));
    journal.SeekPoint(runFirstRecord_);
    if (journal.ReadPoints(atEnd.data(), left) != left)
        return 0;
    return std::equal(atEnd.begin(), atEnd.end(), runRecords_.begin()) ? left : 0;
}

bool LineFollowing::CanUndoRun(DigitizerContext &ctx) const
{
    return ctx.State.Digitizing && RunRecordsAtEnd(ctx) > 0;
}

void LineFollowing::UndoRun(DigitizerContext &ctx)
{
    if (!ctx.State.Digitizing)
        return;
    for (std::int32_t left = RunRecordsAtEnd(ctx); left > 0; --left)
        Undo1Click(ctx);
    runRecords_.clear();
}
