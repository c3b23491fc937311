#include "picture/DrawingSurface.h"

#include "picture/Overlay.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Liang-Barsky: narrows [enter, leave] (from [0, 1]) to the part of the segment from `a` to `b`
// that lies in `box`; false when the segment misses it.
bool ClipRange(QPointF a, QPointF b, const QRectF &box, double &enter, double &leave)
{
    enter = 0;
    leave = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                        box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave)
            return false;
    }
    return true;
}

// Whether the segment from `a` to `b` comes within `margin` of `area`.
bool SegmentMeets(QPointF a, QPointF b, const QRectF &area, double margin)
{
    double enter;
    double leave;
    return ClipRange(a, b, area.adjusted(-margin, -margin, margin, margin), enter, leave);
}

// Points further than this outside the picture come only from a damaged journal.
constexpr double FarOff = 65536;

// Cuts the segment from `a` to `b` to `box`, its ends rounded to whole pixels; false when
// nothing of it lies there.
bool ClipToBox(QPoint &a, QPoint &b, const QRectF &box)
{
    const QPointF start(a);
    const QPointF end(b);
    double enter;
    double leave;
    if (!ClipRange(start, end, box, enter, leave))
        return false;
    const auto pixel = [](double value) {
        return int(std::clamp(std::round(value), double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    };
    const QPointF step = end - start;
    a = QPoint(pixel(start.x() + enter * step.x()), pixel(start.y() + enter * step.y()));
    b = QPoint(pixel(start.x() + leave * step.x()), pixel(start.y() + leave * step.y()));
    return true;
}

} // namespace

DrawingSurface::DrawingSurface(Overlay &overlay)
    : overlay_(overlay)
{
}

void DrawingSurface::Reset()
{
    penColor_ = qRgb(0, 0, 0);
    penWidth_ = 1;
    position_ = QPoint(0, 0);
}

void DrawingSurface::MoveTo(int x, int y)
{
    position_ = QPoint(x, y);
}

void DrawingSurface::SetPixel(int x, int y, QRgb colour)
{
    if (!clip_.isEmpty() && !clip_.contains(x, y))
        return;
    overlay_.Set(x, y, colour);
    if (marks_ != nullptr && !segmentPen_)
        marks_->Set(x, y, colour);
}

void DrawingSurface::PaintLine(Overlay &target, QPoint from, QPoint to, const QPen &pen, int margin)
{
    const QRect reach = Reach(QRect(from, to).normalized().adjusted(-margin, -margin, margin, margin));
    target.Paint(
        reach,
        [&](QPainter &painter) {
            painter.setPen(pen);
            painter.drawLine(from, to);
        },
        [&](const QRect &tile) { return SegmentMeets(from, to, tile, margin); });
}

void DrawingSurface::Notify(const QRect &area)
{
    if (Changed) {
        const QRect touched = area.intersected(overlay_.Bounds());
        if (!touched.isEmpty())
            Changed(touched);
    }
}

bool DrawingSurface::CutToReach(QPoint &from, QPoint &to) const
{
    // A point far outside the picture comes only from a damaged journal: the line towards it
    // is cut a long way outside, so its length stays that of the picture and the part that
    // shows is unchanged. The cut is made from the same end either way, so Undo's yellow
    // still covers the red.
    const QRectF reachable(-FarOff, -FarOff, overlay_.Width() - 1 + 2 * FarOff,
                           overlay_.Height() - 1 + 2 * FarOff);
    if (reachable.contains(from) && reachable.contains(to))
        return true;
    const bool reversed = std::make_pair(from.x(), from.y()) > std::make_pair(to.x(), to.y());
    QPoint first = reversed ? to : from;
    QPoint last = reversed ? from : to;
    if (!ClipToBox(first, last, reachable))
        return false;
    from = reversed ? last : first;
    to = reversed ? first : last;
    return true;
}

void DrawingSurface::Lines(const std::vector<std::pair<QPoint, QPoint>> &lines)
{
    if (lines.empty())
        return;
    if (penWidth_ <= 1 || overlay_.Bounds().isEmpty()) {
        for (const auto &[from, to] : lines) {
            MoveTo(from.x(), from.y());
            LineTo(to.x(), to.y());
        }
        return;
    }
    position_ = lines.back().second;
    std::vector<std::pair<QPoint, QPoint>> cut;
    cut.reserve(lines.size());
    const int margin = penWidth_ / 2 + 2;
    QRect reach;
    for (auto [from, to] : lines) {
        if (!CutToReach(from, to))
            continue;
        cut.emplace_back(from, to);
        reach |= QRect(from, to).normalized().adjusted(-margin, -margin, margin, margin);
    }
    if (cut.empty())
        return;
    QPen pen{QColor(penColor_)};
    pen.setWidth(penWidth_);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // One painter a tile for them all, each line drawn as LineTo draws it.
    const auto paint = [&](Overlay &target) {
        target.Paint(
            Reach(reach),
            [&](QPainter &painter) {
                painter.setPen(pen);
                for (const auto &[from, to] : cut)
                    painter.drawLine(from, to);
            },
            [&](const QRect &tile) {
                return std::any_of(cut.begin(), cut.end(),
                                   [&](const auto &line) { return SegmentMeets(line.first, line.second, tile, margin); });
            });
    };
    paint(overlay_);
    if (marks_ != nullptr && !segmentPen_)
        paint(*marks_);
    Notify(Reach(reach));
}

void DrawingSurface::LineTo(int x, int y)
{
    const QPoint target(x, y);
    QPoint from = position_;
    QPoint to = target;
    position_ = target;
    if (overlay_.Bounds().isEmpty())
        return;
    if (!CutToReach(from, to))
        return;

    if (penWidth_ <= 1) {
        // Bresenham, always walked from the same end of the line, so that a line drawn back
        // over an earlier one (Undo's yellow over red) covers exactly the same pixels.
        const bool reversed = std::make_pair(from.x(), from.y()) > std::make_pair(to.x(), to.y());
        const QPoint a = reversed ? to : from;
        const QPoint b = reversed ? from : to;
        // In 64 bits, so that no line across the int range can overflow.
        const std::int64_t dx = std::abs(std::int64_t(b.x()) - a.x());
        const std::int64_t dy = -std::abs(std::int64_t(b.y()) - a.y());
        const int stepX = a.x() < b.x() ? 1 : -1;
        const int stepY = a.y() < b.y() ? 1 : -1;
        std::int64_t error = dx + dy;
        int px = a.x();
        int py = a.y();
        for (;;) {
            if (QPoint(px, py) != target)
                SetPixel(px, py, penColor_);
            if (px == b.x() && py == b.y())
                break;
            const std::int64_t doubled = 2 * error;
            if (doubled >= dy) {
                error += dy;
                px += stepX;
            }
            if (doubled <= dx) {
                error += dx;
                py += stepY;
            }
        }
        Notify(Reach(QRect(from, to).normalized()));
        return;
    }

    QPen pen{QColor(penColor_)};
    pen.setWidth(penWidth_);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    const int margin = penWidth_ / 2 + 2;
    PaintLine(overlay_, from, to, pen, margin);
    if (marks_ != nullptr && !segmentPen_)
        PaintLine(*marks_, from, to, pen, margin);
    Notify(Reach(QRect(from, to).normalized().adjusted(-margin, -margin, margin, margin)));
}

void DrawingSurface::Rectangle(int left, int top, int right, int bottom)
{
    // In 64 bits: a start marker about a damaged journal's far-off point may reach past the
    // ends of the int range.
    const std::int64_t lastX = std::int64_t(right) - 1;
    const std::int64_t lastY = std::int64_t(bottom) - 1;
    if (overlay_.Bounds().isEmpty() || lastX < left || lastY < top)
        return;

    // The pen is centred on the one-pixel outline; an even width puts its extra pixel outside,
    // so the shape stays symmetric about the rectangle's centre and a yellow copy drawn later
    // covers the red one exactly. Inside the pen lies the white fill.
    const int width = std::max(penWidth_, 1);
    const int outward = width / 2;
    const int inward = (width - 1) / 2;
    const QRect bounds = overlay_.Bounds();
    const QRect visible(QPoint(int(std::max<std::int64_t>(std::int64_t(left) - outward, bounds.left())),
                               int(std::max<std::int64_t>(std::int64_t(top) - outward, bounds.top()))),
                        QPoint(int(std::min<std::int64_t>(lastX + outward, bounds.right())),
                               int(std::min<std::int64_t>(lastY + outward, bounds.bottom()))));
    if (visible.isEmpty())
        return;
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        for (int x = visible.left(); x <= visible.right(); ++x) {
            const bool filled = x > std::int64_t(left) + inward && x < lastX - inward
                                && y > std::int64_t(top) + inward && y < lastY - inward;
            SetPixel(x, y, filled ? qRgb(255, 255, 255) : penColor_);
        }
    }
    Notify(Reach(visible));
}
