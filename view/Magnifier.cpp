#include "view/Magnifier.h"

#include "view/MapPicture.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// The side of the enlarged area the pixel count aims at, whatever the factor.
constexpr int TargetSide = 170;
constexpr int FewestAcross = 5;
// Gap between the panel and the viewport's edges.
constexpr int Inset = 4;
// How near the pointer may come before the panel moves out of its way.
constexpr int Margin = 16;

constexpr Qt::Corner Corners[] = {Qt::TopRightCorner, Qt::TopLeftCorner, Qt::BottomRightCorner,
                                  Qt::BottomLeftCorner};

bool IsLeft(Qt::Corner corner)
{
    return corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner;
}

bool IsTop(Qt::Corner corner)
{
    return corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner;
}

bool Crowds(const QRect &place, QPoint pointer)
{
    return place.adjusted(-Margin, -Margin, Margin, Margin).contains(pointer);
}

int SquaredDistance(QPoint a, QPoint b)
{
    const QPoint d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

Magnifier::Magnifier(QWidget *viewport)
    : QWidget(viewport)
{
    // Clicks, wheel turns and keys belong to the map beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Every pixel is painted, so the map beneath need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    viewport->installEventFilter(this);
    SetFactor(factor_);
}

void Magnifier::SetPicture(const MapPicture *picture)
{
    picture_ = picture;
    Refresh();
}

int Magnifier::PixelsAcross(int factor)
{
    // The odd number nearest to TargetSide / factor: 2k + 1 with k = floor(TargetSide / 2factor).
    return std::max(2 * (TargetSide / (2 * factor)) + 1, FewestAcross);
}

void Magnifier::SetFactor(int factor)
{
    if (!IsMagnifierFactor(factor))
        throw std::invalid_argument("Magnifier factor " + std::to_string(factor) + " is not offered");
    factor_ = factor;
    const int side = PixelsAcross(factor) * factor + 2 * FrameWidth;
    resize(side, side);
    pixels_ = QImage(PixelsAcross(factor), PixelsAcross(factor), QImage::Format_ARGB32_Premultiplied);
    ReadPixels();
    if (isVisible())
        setVisible(Dock());
    update();
}

void Magnifier::ShowAround(QPoint hotSpot, QPoint pointer)
{
    pointer_ = pointer;
    hotSpot_ = hotSpot;
    // Read afresh even for the same hot spot: the picture may have been replaced meanwhile.
    ReadPixels();
    update();
    if (!Dock()) {
        hide();
        return;
    }
    show();
    raise();
}

void Magnifier::Refresh()
{
    ReadPixels();
    update();
}

void Magnifier::MarkPixel(std::optional<QPoint> pixel)
{
    if (pixel == marked_)
        return;
    marked_ = pixel;
    update();
}

void Magnifier::ReadPixels()
{
    const int across = pixels_.width();
    const QPoint origin = hotSpot_ - QPoint(across / 2, across / 2);
    const bool hasPicture = picture_ && !picture_->IsEmpty();
    const int width = hasPicture ? picture_->Width() : 0;
    const int height = hasPicture ? picture_->Height() : 0;
    for (int row = 0; row < across; ++row) {
        auto *line = reinterpret_cast<QRgb *>(pixels_.scanLine(row));
        const int y = origin.y() + row;
        for (int column = 0; column < across; ++column) {
            const int x = origin.x() + column;
            const bool inside = x >= 0 && y >= 0 && x < width && y < height;
            line[column] = inside ? picture_->Pixel(x, y) : 0u;
        }
    }
}

QRect Magnifier::PlaceIn(Qt::Corner corner) const
{
    const QSize area = parentWidget()->size();
    const int x = IsLeft(corner) ? Inset : area.width() - width() - Inset;
    const int y = IsTop(corner) ? Inset : area.height() - height() - Inset;
    return QRect(QPoint(x, y), size());
}

bool Magnifier::Dock()
{
    if (!Crowds(PlaceIn(corner_), pointer_)) {
        move(PlaceIn(corner_).topLeft());
        return true;
    }
    // The farthest corner first; failing one clear of the margin, one at least not under
    // the pointer.
    std::array<Qt::Corner, 4> byDistance;
    std::copy(std::begin(Corners), std::end(Corners), byDistance.begin());
    std::stable_sort(byDistance.begin(), byDistance.end(), [this](Qt::Corner a, Qt::Corner b) {
        return SquaredDistance(PlaceIn(a).center(), pointer_) > SquaredDistance(PlaceIn(b).center(), pointer_);
    });
    const auto clear = std::find_if(byDistance.begin(), byDistance.end(),
                                    [this](Qt::Corner c) { return !Crowds(PlaceIn(c), pointer_); });
    const auto uncovered = std::find_if(byDistance.begin(), byDistance.end(),
                                        [this](Qt::Corner c) { return !PlaceIn(c).contains(pointer_); });
    const auto chosen = clear != byDistance.end() ? clear : uncovered;
    if (chosen == byDistance.end())
        return false;
    corner_ = *chosen;
    move(PlaceIn(corner_).topLeft());
    return true;
}

QRect Magnifier::CentreSquare() const
{
    return SquareOf(hotSpot_);
}

QRect Magnifier::SquareOf(QPoint pixel) const
{
    const int half = pixels_.width() / 2;
    const QPoint cell = pixel - hotSpot_ + QPoint(half, half);
    return QRect(FrameWidth + cell.x() * factor_, FrameWidth + cell.y() * factor_, factor_, factor_);
}

void Magnifier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect enlarged(FrameWidth, FrameWidth, pixels_.width() * factor_, pixels_.height() * factor_);
    // Beyond the picture's edge the window's own background shows through.
    painter.fillRect(enlarged, palette().window());
    // Without smooth transformation the painter scales by repeating pixels: crisp squares.
    painter.drawImage(enlarged, pixels_);

    // Rectangles of 1-pixel lines: QPainter draws drawRect(r) over r's outline, one pixel wider
    // and taller, so each is given one pixel less.
    const auto outline = [&painter](const QRect &area, QColor colour) {
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    };
    // The hot spot keeps its whole square; the ring lies on its neighbours' edges.
    const QRect centre = CentreSquare();
    outline(centre.adjusted(-1, -1, 1, 1), Qt::white);
    outline(centre.adjusted(-2, -2, 2, 2), Qt::black);
    // Where a press lands, ringed the same way in cyan and black, over the hot spot's rings
    // where they meet; at the edge only what lies on the enlarged pixels.
    if (marked_ && *marked_ != hotSpot_) {
        painter.save();
        painter.setClipRect(enlarged);
        const QRect square = SquareOf(*marked_);
        outline(square.adjusted(-1, -1, 1, 1), QColor(MarkColour));
        outline(square.adjusted(-2, -2, 2, 2), Qt::black);
        painter.restore();
    }

    outline(rect(), Qt::black);
    outline(rect().adjusted(1, 1, -1, -1), Qt::white);
}

bool Magnifier::eventFilter(QObject *watched, QEvent *event)
{
    // A resized viewport moves its corners: the panel follows the one it is docked in.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setVisible(Dock());
    return QWidget::eventFilter(watched, event);
}
