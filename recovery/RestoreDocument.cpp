#include "recovery/RestoreDocument.h"

#include "app/DigitizerContext.h"
#include "calibration/CalibrationMarker.h"
#include "calibration/CalibrationModel.h"
#include "calibration/CalibrationStatistics.h"
#include "digitizing/DocumentDrawing.h"
#include "digitizing/SegmentDrawing.h"
#include "document/DigitizingEdits.h"
#include "errors/Errors.h"

#include <cmath>
#include <optional>

namespace {

// The index of the history step before which the calibration's markers were drawn: the
// first at which the journal and the removals stood as when it was accepted.
std::size_t CalibrationStep(const std::vector<HistoryStep> &history, const HistoryMoment &calibratedAt)
{
    HistoryMoment moment;
    for (std::size_t i = 0; i < history.size(); ++i) {
        if (moment == calibratedAt)
            return i;
        if (history[i].Removal) {
            ++moment.Removals;
            --moment.Records;
        } else {
            ++moment.Records;
        }
    }
    // At the end, or a moment the history never passed: before everything, as is usual.
    return moment == calibratedAt ? history.size() : 0;
}

void DrawCalibrationMarkers(DrawingSurface &canvas, std::int32_t imageHeight, const RecoveryRecord &record)
{
    for (const PixelPosition &corner : {record.SWPixel, record.NEPixel, record.NWPixel, record.SEPixel}) {
        // Back from the upright form the corner was stored in to the pressed screen row.
        const auto row = static_cast<std::int32_t>(std::int64_t{imageHeight} - corner.Y);
        DrawCalibrationMarker(canvas, corner.X, row);
    }
}

bool SamePoint(const JournalRecord &a, const JournalRecord &b)
{
    return a.PixelX == b.PixelX && a.PixelY == b.PixelY && a.MapX == b.MapX && a.MapY == b.MapY;
}

// Takes the history's steps on the picture as New Segment, the presses, Close Polygon and
// Undo took them, and leaves the segment flags as the last of them left them.
void RedrawHistory(DigitizerContext &ctx, const RecoveryRecord &record, const std::vector<HistoryStep> &history)
{
    DigitizerState &state = ctx.State;
    DrawingSurface &canvas = ctx.Picture.Canvas();
    const int penWidth = PenWidthFor(record.PenSize);
    const std::size_t markersAt = CalibrationStep(history, record.CalibratedAt);

    std::vector<JournalRecord> held;  // the journal as it stood at each step
    SegmentDocument shadow;           // its segments, for what Undo's yellow lies over
    const auto follow = [&shadow](const std::vector<Edit> &edits) {
        for (const Edit &edit : edits)
            shadow.Apply(edit);
    };
    std::vector<std::size_t> starts; // positions in `held` of its segment starts
    state.SegmentStart = true;
    canvas.SetPenColor(DrawingSurface::Red);
    canvas.SetPenWidth(penWidth);
    // The points' red is the segments' own drawing; the markers and the yellow are marks.
    struct SegmentPenScope {
        DrawingSurface &canvas;
        ~SegmentPenScope() { canvas.SetSegmentPen(false); }
    } segmentPen{canvas};
    for (std::size_t i = 0; i <= history.size(); ++i) {
        if (i == markersAt) {
            // A calibration taken from the picture's georeferencing had no corners clicked.
            canvas.SetSegmentPen(false);
            if (record.CalibrationSource.empty())
                DrawCalibrationMarkers(canvas, ctx.Picture.Height(), record);
            canvas.SetPenWidth(penWidth); // New Segment after the calibration
        }
        canvas.SetSegmentPen(true);
        if (i == history.size())
            break;
        const JournalRecord &step = history[i].Record;
        if (!history[i].Removal) {
            const Vertex vertex{step.PixelX, step.PixelY, step.MapX, step.MapY};
            if (step.StartsSegment()) {
                follow(PressEdits(shadow, true, vertex));
                canvas.MoveTo(step.PixelX, step.PixelY);
                DrawStartMarker(canvas, step.PixelX, step.PixelY, record.PenSize);
                state.SegmentFirstPixel = {step.PixelX, step.PixelY};
                state.SegmentFirstMap = {step.MapX, step.MapY};
                starts.push_back(held.size());
                state.SegmentStart = false;
                state.CurrentMap = {step.MapX, step.MapY};
            } else {
                canvas.LineTo(step.PixelX, step.PixelY);
                // A copy of the segment's first point is what Close Polygon appends. A press
                // exactly on the first point cannot be told from it and is taken as a close.
                const JournalRecord first{0, state.SegmentFirstPixel.X, state.SegmentFirstPixel.Y,
                                          state.SegmentFirstMap.X, state.SegmentFirstMap.Y};
                state.SegmentStart = !starts.empty() && SamePoint(step, first);
                follow(state.SegmentStart ? ClosePolygonEdits(shadow, false) : PressEdits(shadow, false, vertex));
                if (!state.SegmentStart)
                    state.CurrentMap = {step.MapX, step.MapY}; // a press; Close Polygon leaves it
            }
            held.push_back(step);
            continue;
        }

        const JournalRecord removed = held.back();
        held.pop_back();
        shadow.TakeDamage();
        follow(LastRecordRemovalEdits(shadow));
        const DocumentDamage undone = shadow.TakeDamage();
        if (removed.StartsSegment())
            starts.pop_back();
        canvas.SetPenColor(DrawingSurface::Yellow);
        canvas.SetSegmentPen(false);
        canvas.MoveTo(removed.PixelX, removed.PixelY);
        if (!removed.StartsSegment() && !held.empty() && state.SegmentStart) {
            const JournalRecord &first = starts.empty() ? held.front() : held[starts.back()];
            state.SegmentFirstPixel = {first.PixelX, first.PixelY};
            state.SegmentFirstMap = {first.MapX, first.MapY};
        }
        state.SegmentStart = removed.StartsSegment();
        if (removed.StartsSegment())
            DrawStartMarker(canvas, removed.PixelX, removed.PixelY, record.PenSize);
        else if (!held.empty())
            canvas.LineTo(held.back().PixelX, held.back().PixelY);
        // As the documented Undo leaves it: a neighbour's line under the yellow still shows.
        std::optional<std::uint32_t> undoneSegment;
        if (!state.SegmentStart && shadow.SegmentCount() > 0)
            undoneSegment = static_cast<std::uint32_t>(shadow.SegmentCount() - 1);
        DrawOtherSegmentsOver(canvas, shadow, record.PenSize, undone, undoneSegment);
        canvas.SetPenColor(DrawingSurface::Red);
    }
}

} // namespace

bool ApplyRecordedCalibration(DigitizerState &state, const RecoveryRecord &record)
{
    state.SWPixel = record.SWPixel;
    state.NEPixel = record.NEPixel;
    state.NWPixel = record.NWPixel;
    state.SEPixel = record.SEPixel;
    state.MapSW = record.MapSW;
    state.MapNE = record.MapNE;
    state.DegreeUnits = record.DegreeUnits;
    state.SWSet = state.NESet = state.NWSet = state.SESet = true;
    state.CalibStep = 4;
    state.Calibrating = false;
    state.CalibrationSource = record.CalibrationSource;
    // A coordinate system this PROJ no longer knows leaves an unknown grid: the points matter more.
    state.MapCoordinateSystem.reset();
    if (!record.CoordinateSystemDefinition.empty()) {
        try {
            state.MapCoordinateSystem = CoordinateSystem::FromDefinition(record.CoordinateSystemDefinition);
        } catch (const DigitizerError &) {
        }
    }
    if (record.Figures) {
        // Taken from the picture's georeferencing: the figures as they were, not from the corners.
        const DerivedFigures &figures = *record.Figures;
        if (!std::isfinite(figures.dXdY) || !std::isfinite(figures.dYdX) || !std::isfinite(figures.XScale)
            || !std::isfinite(figures.YScale) || figures.WidthSum == 0 || figures.HeightSum == 0)
            return false;
        InstallDerivedFigures(state, figures);
        return true;
    }
    try {
        return ComputeCalibration(state) == CalibrationOutcome::Accepted;
    } catch (const FloatingPointError &) {
        return false;
    }
}

bool CalibrationRestorable(const RecoveryRecord &record)
{
    DigitizerState scratch;
    return record.Calibrated && ApplyRecordedCalibration(scratch, record);
}

void RestoreDocument(DigitizerContext &ctx, const RecoveryRecord &record, const std::vector<HistoryStep> &history)
{
    DigitizerState &state = ctx.State;
    DigitizerView &view = ctx.View;

    // Open
    ctx.OpenDialogFileName = record.BitmapPath;
    view.SetMenuEnabled(MenuItem::Calibrate1, true);
    state.PenSize = record.PenSize;

    // The accepted calibration and the header lines composed from its figures.
    if (!ApplyRecordedCalibration(state, record))
        throw DigitizerError("The calibration of the last session cannot be restored");
    view.SetMenuEnabled(MenuItem::Digitize1, true);
    const StatisticsTexts texts = StatisticsFigureTexts(state);
    state.BitmapHeaderLine = ComposeBitmapHeaderLine(texts);
    state.MapHeaderLine = ComposeMapHeaderLine(texts);
    state.HeaderPending = false;
    view.SetPanelText(StatusPanel::Units, state.DegreeUnits ? "Degrees" : "Kilometres");

    // New Segment, then every press, close and Undo.
    state.Digitizing = true;
    RedrawHistory(ctx, record, history);
    state.Saved = false;
    view.SetMenuEnabled(MenuItem::SaveAs1, true);
    view.SetMenuEnabled(MenuItem::Edit2, true);

    // Save As, when the session had named its boundary file.
    state.BoundaryFileName = record.BoundaryFileName;
    ctx.SaveDialogFileName = record.BoundaryFileName;
    view.SetMenuEnabled(MenuItem::Save1, !record.BoundaryFileName.empty());

    state.Recovery = record;
}
