#include "digitizing/SnappedDigitizing.h"

#include "calibration/CalibrationModel.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/DocumentCommands.h"
#include "snapping/Snap.h"
#include "snapping/TraceAlong.h"

#include <optional>

namespace {

// Another segment's vertex at the pixel the segment under way ends on.
std::optional<VertexHit> SharedEnd(const SegmentDocument &document, const DigitizerState &state)
{
    if (!state.Digitizing || state.SegmentStart || document.SegmentCount() == 0)
        return std::nullopt;
    const auto own = static_cast<std::uint32_t>(document.SegmentCount() - 1);
    const Vertex &end = document.Segments().back().Vertices.back();
    return document.NearestVertex(end.PixelX, end.PixelY, 0,
                                  [own](std::uint32_t segment, std::uint32_t) { return segment == own; });
}

// Everything but the segment under way, which a press must not snap back onto its own end.
PassOver OthersOnly(const SegmentDocument &document, const DigitizerState &state)
{
    if (state.SegmentStart || document.SegmentCount() == 0)
        return {};
    const auto own = static_cast<std::uint32_t>(document.SegmentCount() - 1);
    const std::size_t last = document.Segments().back().Vertices.size() - 1;
    // Its first vertex stays a target: pressing on it closes the ring exactly. Not so while the
    // segment has two vertices: the edge leaving the first is then the one just drawn.
    return [own, last](std::uint32_t segment, std::uint32_t index) {
        return segment == own && (index != 0 || last == 1) && index + 1 >= last;
    };
}

Vertex At(DigitizerContext &ctx, std::int32_t x, std::int32_t y)
{
    double mapX = 0;
    double mapY = 0;
    PixelToMap(ctx.State, ctx.Picture.Height(), x, y, mapX, mapY);
    return {x, y, mapX, mapY};
}

} // namespace

std::vector<Vertex> TraceAlongOffer(DigitizerContext &ctx, std::int32_t x, std::int32_t y, double tolerance)
{
    const SegmentDocument &document = ctx.State.Document.Document();
    const std::optional<VertexHit> shared = SharedEnd(document, ctx.State);
    if (!shared)
        return {};
    const std::uint32_t along = shared->Segment;
    const std::optional<VertexHit> target = document.NearestVertex(
        x, y, tolerance, [along](std::uint32_t segment, std::uint32_t) { return segment != along; });
    if (!target || target->Index == shared->Index)
        return {};
    return TraceAlong(document.Segment(along), shared->Index, target->Index);
}

QPoint SnappedPixel(DigitizerContext &ctx, std::int32_t x, std::int32_t y, double tolerance)
{
    const SegmentDocument &document = ctx.State.Document.Document();
    const auto target = FindSnap(document, x, y, tolerance, OthersOnly(document, ctx.State));
    return target ? QPoint(target->PixelX, target->PixelY) : QPoint(x, y);
}

void SnappedDigitizingPress(DigitizerContext &ctx, std::int32_t x, std::int32_t y, double tolerance)
{
    DigitizerState &state = ctx.State;
    DurableDocument &document = state.Document;
    const std::vector<Vertex> traced = TraceAlongOffer(ctx, x, y, tolerance);
    if (!traced.empty()) {
        document.BeginGroup();
        try {
            for (const Vertex &v : traced)
                DigitizingPress(ctx, v.PixelX, v.PixelY);
        } catch (...) {
            document.EndGroup(JournalMoment(state));
            throw;
        }
        document.EndGroup(JournalMoment(state));
        return;
    }

    const auto target = FindSnap(document.Document(), x, y, tolerance, OthersOnly(document.Document(), state));
    if (!target) {
        DigitizingPress(ctx, x, y);
        return;
    }
    // The target's pixel at the map position the calibration gives it, as the press records it:
    // the very bits of the vertex there under the calibration it was digitized with.
    const Vertex point = At(ctx, target->PixelX, target->PixelY);
    const std::vector<Edit> shared = SharedVertexEdits(*target, point);
    document.BeginGroup();
    try {
        if (!shared.empty())
            ApplyDocumentEdits(ctx, shared);
        DigitizingPress(ctx, point.PixelX, point.PixelY);
    } catch (...) {
        document.EndGroup(JournalMoment(state));
        throw;
    }
    document.EndGroup(JournalMoment(state));
}
