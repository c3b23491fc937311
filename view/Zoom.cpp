#include "view/Zoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The steps of Zoom In and Zoom Out, as screen pixels per image pixel.
constexpr std::array<double, 21> Steps = {
    1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4,
    1.0 / 3,  1.0 / 2,  1,        2,        3,        4,        6,        8,       12,
    16,       24,       32,
};

// floor(a / b) for b > 0, also for negative a.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t CeilDivide(std::int64_t a, std::int64_t b)
{
    return -FloorDivide(-a, b);
}

int Clamped(std::int64_t value)
{
    return int(std::clamp<std::int64_t>(value, -(std::int64_t(1) << 30), std::int64_t(1) << 30));
}

} // namespace

Zoom Zoom::In(int screenPixelsPerImagePixel)
{
    return Zoom(std::clamp(screenPixelsPerImagePixel, 1, MaximumIn), 1);
}

Zoom Zoom::Out(int imagePixelsPerScreenPixel)
{
    return Zoom(1, std::clamp(imagePixelsPerScreenPixel, 1, MaximumOut));
}

Zoom Zoom::Nearest(double factor)
{
    if (!(factor > 0))
        return Out(MaximumOut);
    if (factor >= 1)
        return In(int(std::lround(std::min(factor, double(MaximumIn)))));
    return Out(int(std::lround(std::min(1 / factor, double(MaximumOut)))));
}

Zoom Zoom::ToFit(QSize picture, QSize viewport)
{
    if (picture.isEmpty() || viewport.isEmpty())
        return Zoom();
    const int in = std::min(viewport.width() / picture.width(), viewport.height() / picture.height());
    if (in >= 1)
        return In(in);
    // The fewest image pixels per screen pixel that still fit both ways.
    const std::int64_t out = std::max(CeilDivide(picture.width(), viewport.width()),
                                      CeilDivide(picture.height(), viewport.height()));
    return Out(int(std::min<std::int64_t>(out, MaximumOut)));
}

Zoom Zoom::StepIn() const
{
    const auto next = std::upper_bound(Steps.begin(), Steps.end(), Factor() * (1 + 1e-9));
    return next == Steps.end() ? *this : Nearest(*next);
}

Zoom Zoom::StepOut() const
{
    const auto below = std::lower_bound(Steps.begin(), Steps.end(), Factor() * (1 - 1e-9));
    return below == Steps.begin() ? *this : Nearest(*std::prev(below));
}

QPoint Zoom::PixelAt(QPointF position) const
{
    // Scaled in whole numbers: a view position is a whole screen pixel except on
    // high-density screens, where the fraction still counts.
    const auto scaled = [this](double view) {
        return Clamped(std::int64_t(std::floor(view * out_ / in_)));
    };
    return QPoint(scaled(position.x()), scaled(position.y()));
}

QPoint Zoom::ViewPositionOf(QPoint pixel) const
{
    return QPoint(Clamped(FloorDivide(std::int64_t(pixel.x()) * in_, out_)),
                  Clamped(FloorDivide(std::int64_t(pixel.y()) * in_, out_)));
}

QRect Zoom::ViewRect(const QRect &area) const
{
    if (area.isEmpty())
        return QRect();
    const QPoint topLeft = ViewPositionOf(area.topLeft());
    // One past the last view pixel: the first view pixel of the image pixel after the area,
    // counting a view pixel that shows the area in part.
    const auto end = [this](int pixelEnd) {
        return Clamped(CeilDivide(std::int64_t(pixelEnd) * in_, out_));
    };
    return QRect(topLeft, QPoint(end(area.right() + 1) - 1, end(area.bottom() + 1) - 1));
}

QRect Zoom::ImageRect(const QRect &area) const
{
    if (area.isEmpty())
        return QRect();
    const QPoint topLeft = PixelAt(area.topLeft());
    const QPoint bottomRight = PixelAt(QPointF(area.right(), area.bottom()));
    // At zoom-out the last view pixel shows out_ image pixels.
    return QRect(topLeft, bottomRight + QPoint(out_ - 1, out_ - 1));
}

QSize Zoom::ViewSize(QSize picture) const
{
    const QRect view = ViewRect(QRect(QPoint(0, 0), picture));
    return view.size();
}

QString Zoom::Text() const
{
    const double percent = 100 * Factor();
    // Whole percentages as they are; 1/64 as 1.56%, 1/3 as 33.33%.
    const bool whole = std::abs(percent - std::round(percent)) < 1e-9;
    return QStringLiteral("Zoom %1%").arg(percent, 0, 'f', whole ? 0 : 2);
}
