#pragma once
// Digitize > Follow Lines. While it is on and a segment is digitized, a press on or next to a
// line of the scan puts its point on the line's centre, and after the segment's first point the
// pointer previews the way along the line from the segment's last point to where it rests; a
// press then journals the preview's vertices in order, each exactly as a click on it would
// (DigitizingPress). The last run journalled so can be undone as a whole.
//
// The window and `scripts/bench trace` both press through here, so what the one journals the
// other does too.

#include "app/DigitizerContext.h"
#include "digitizing/JournalRecord.h"
#include "tracing/FollowSettings.h"

#include <QPoint>
#include <QPointF>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class LineFollower;

class LineFollowing {
public:
    LineFollowing();
    ~LineFollowing();
    LineFollowing(const LineFollowing &) = delete;
    LineFollowing &operator=(const LineFollowing &) = delete;

    bool On() const { return on_; }
    // Turning it off drops the preview.
    void SetOn(bool on);
    const FollowSettings &Settings() const { return settings_; }
    // New settings apply from the next pointer move.
    void SetSettings(const FollowSettings &settings);

    // Whether a press now goes through Press: Follow Lines on, digitizing, not calibrating.
    bool PressFollows(const DigitizerContext &ctx) const;
    // Whether the pointer previews a way along the line now: a press follows, and a segment's
    // first point is placed.
    bool Previewing(const DigitizerContext &ctx) const;
    // After a command: drops the preview when it no longer leads from the segment's last point
    // on the picture shown (New Segment, Close Polygon, Undo, Open, a calibration); the next
    // PointerAt follows afresh.
    void DropStalePreview(const DigitizerContext &ctx);

    // The pointer rests on image pixel `pixel`; a line within `radius` image pixels of it counts
    // as pressed. Brings the preview up to it, taking at most `steps` steps along the line (0:
    // as many as it takes), and returns whether the preview is complete; Continue goes on.
    bool PointerAt(const DigitizerContext &ctx, QPoint pixel, int radius, std::size_t steps = 0);
    bool Continue(std::size_t steps);
    // The way along the line a press at the pointer journals, from the segment's last point, in
    // image pixels (pixel (x, y) covers x to x + 1); empty when there is none.
    const std::vector<QPointF> &PreviewPath() const;
    // The points that press journals after the segment's last point, in order.
    const std::vector<QPoint> &PreviewVertices() const;
    // Escape: no preview from now until the next press, which then places one point.
    void DropPreview();
    bool PreviewDropped() const { return previewDropped_; }
    // Steps taken along lines so far on the picture shown, counted afresh for another picture
    // or new settings: what following has cost.
    std::size_t StepsTaken() const;

    // Where a press on `pixel` would put its last point: the end of the preview, else the
    // centre of the line within `radius`, else the pixel itself; the pixel itself too when a
    // press would not go through Press. For the read-out and the magnifier; changes nothing.
    QPoint PressLandsAt(const DigitizerContext &ctx, QPoint pixel, int radius) const;

    // A digitizing press on `pixel` while Follow Lines is on: journals the preview's vertices
    // up to the pointer (complete first when it is not), or the snapped centre, or the pixel.
    // With Follow Lines off it is a click on the pixel (DigitizingPress).
    void Press(DigitizerContext &ctx, QPoint pixel, int radius);

    // Whether the journal still ends with (part of) the run the last press journalled from a
    // preview; a press that placed one point (no preview) journalled no run.
    bool CanUndoRun(DigitizerContext &ctx) const;
    // Edit > Undo Traced Run: Undo1Click once for each record of that run still at the journal's
    // end; nothing when there is none.
    void UndoRun(DigitizerContext &ctx);

private:
    // The follower on the scan shown, made anew when another picture was loaded.
    LineFollower &FollowerFor(const DigitizerContext &ctx);
    // Follows on from the segment's last point (the pen's position) when it has moved.
    void StartFromLastPoint(const DigitizerContext &ctx);
    void ClearPreview();
    // How many records at the journal's end belong to the last run.
    std::int32_t RunRecordsAtEnd(DigitizerContext &ctx) const;

    bool on_ = false;
    FollowSettings settings_;
    std::unique_ptr<LineFollower> follower_;
    std::uint64_t followerLoads_ = 0; // MapPicture::Loads() of the picture it follows
    std::optional<QPoint> startedFrom_;
    std::optional<QPoint> previewFor_; // the pointer pixel the preview leads to
    int previewRadius_ = 0;
    bool previewDropped_ = false;

    // The run the last press journalled: where it began in the journal, on which picture, and
    // its records.
    std::int32_t runFirstRecord_ = 0;
    std::uint64_t runLoads_ = 0;
    std::vector<JournalRecord> runRecords_;
};
