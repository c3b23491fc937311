#include "app/DrawingSurface.h"

#include "picture/Overlay.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>

namespace {

// Whether the segment from `a` to `b` comes within `margin` of `area`: clips the segment to the
// widened rectangle (Liang-Barsky).
bool SegmentMeets(QPointF a, QPointF b, const QRectF &area, double margin)
{
    const QRectF box = area.adjusted(-margin, -margin, margin, margin);
    double enter = 0;
    double leave = 1;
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
    overlay_.Set(x, y, colour);
}

void DrawingSurface::Notify(const QRect &area)
{
    if (Changed) {
        const QRect touched = area.intersected(overlay_.Bounds());
        if (!touched.isEmpty())
            Changed(touched);
    }
}

void DrawingSurface::LineTo(int x, int y)
{
    const QPoint from = position_;
    const QPoint to(x, y);
    position_ = to;
    if (overlay_.Bounds().isEmpty())
        return;

    if (penWidth_ <= 1) {
        // Bresenham, always walked from the same end of the line, so that a line drawn back
        // over an earlier one (Undo's yellow over red) covers exactly the same pixels.
        const bool reversed = std::make_pair(from.x(), from.y()) > std::make_pair(to.x(), to.y());
        const QPoint a = reversed ? to : from;
        const QPoint b = reversed ? from : to;
        const int dx = std::abs(b.x() - a.x());
        const int dy = -std::abs(b.y() - a.y());
        const int stepX = a.x() < b.x() ? 1 : -1;
        const int stepY = a.y() < b.y() ? 1 : -1;
        int error = dx + dy;
        int px = a.x();
        int py = a.y();
        for (;;) {
            if (QPoint(px, py) != to)
                SetPixel(px, py, penColor_);
            if (px == b.x() && py == b.y())
                break;
            const int doubled = 2 * error;
            if (doubled >= dy) {
                error += dy;
                px += stepX;
            }
            if (doubled <= dx) {
                error += dx;
                py += stepY;
            }
        }
        Notify(QRect(from, to).normalized());
        return;
    }

    QPen pen{QColor(penColor_)};
    pen.setWidth(penWidth_);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    const int margin = penWidth_ / 2 + 2;
    const QRect reach = QRect(from, to).normalized().adjusted(-margin, -margin, margin, margin);
    overlay_.Paint(
        reach,
        [&](QPainter &painter) {
            painter.setPen(pen);
            painter.drawLine(from, to);
        },
        [&](const QRect &tile) { return SegmentMeets(from, to, tile, margin); });
    Notify(reach);
}

void DrawingSurface::Rectangle(int left, int top, int right, int bottom)
{
    if (overlay_.Bounds().isEmpty() || right - left < 1 || bottom - top < 1)
        return;
    const int lastX = right - 1;
    const int lastY = bottom - 1;

    // The pen is centred on the one-pixel outline; an even width puts its extra pixel outside,
    // so the shape stays symmetric about the rectangle's centre and a yellow copy drawn later
    // covers the red one exactly. Inside the pen lies the white fill.
    const int width = std::max(penWidth_, 1);
    const int outward = width / 2;
    const int inward = (width - 1) / 2;
    const QRect outer(QPoint(left - outward, top - outward), QPoint(lastX + outward, lastY + outward));
    const QRect visible = outer.intersected(overlay_.Bounds());
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        for (int x = visible.left(); x <= visible.right(); ++x) {
            const bool filled = x > left + inward && x < lastX - inward && y > top + inward
                                && y < lastY - inward;
            SetPixel(x, y, filled ? qRgb(255, 255, 255) : penColor_);
        }
    }
    Notify(outer);
}
