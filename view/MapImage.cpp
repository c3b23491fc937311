#include "view/MapImage.h"

#include "view/MapPicture.h"

#include <QApplication>
#include <QCursor>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPolygonF>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Milliseconds between auto-pan steps: smooth to the eye. The speed does not depend on it.
constexpr int AutoPanInterval = 25;
constexpr int WheelNotch = 120; // eighths of a degree in one notch of a wheel

// The guide: a line of GuideColour on a wider casing of half-transparent white, so it shows on
// black and red ink as on white paper, and squares at its vertices.
constexpr double GuideWidth = 2;
constexpr double GuideCasingWidth = 4;
constexpr QRgb GuideCasing = qRgba(255, 255, 255, 160);
constexpr int GuideSquare = 5; // view pixels across

} // namespace

MapImage::MapImage(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(84, 84);
    grabGesture(Qt::PinchGesture);
    AutoPanClock = [] {
        using namespace std::chrono;
        return std::int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
    autoPanTicks_.setObjectName(QStringLiteral("AutoPanTicks"));
    autoPanTicks_.setInterval(AutoPanInterval);
    connect(&autoPanTicks_, &QTimer::timeout, this, &MapImage::AutoPanStep);
}

void MapImage::SetPicture(MapPicture *picture)
{
    picture_ = picture;
    picture_->Replaced = [this] {
        // A new picture opens at 1:1, as it always did.
        zoom_ = Zoom();
        placedAt_.reset();
        FollowPictureSize();
        FollowPointer();
        if (OnZoomChanged)
            OnZoomChanged();
    };
    picture_->DrawingChanged = [this](const QRect &area) {
        update(zoom_.ViewRect(area));
        if (OnDrawn)
            OnDrawn();
    };
    FollowPictureSize();
}

QScrollArea *MapImage::ScrollBox() const
{
    return qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
}

void MapImage::FollowPictureSize()
{
    setFixedSize(zoom_.ViewSize(QSize(picture_->Width(), picture_->Height())));
    update();
}

Zoom MapImage::FitSheetZoom() const
{
    const QScrollArea *box = ScrollBox();
    if (!picture_ || !box)
        return Zoom();
    // The viewport as large as it is without scroll bars, which a fitted sheet does not need.
    const QSize room = box->maximumViewportSize();
    return Zoom::ToFit(QSize(picture_->Width(), picture_->Height()), room);
}

void MapImage::SetZoom(const Zoom &zoom)
{
    QScrollArea *box = ScrollBox();
    if (!box)
        return;
    QWidget *viewport = box->viewport();
    const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
    const bool overView = QApplication::widgetAt(QCursor::pos()) == this;
    SetZoom(zoom, overView ? pointer : viewport->rect().center());
}

void MapImage::SetZoom(const Zoom &zoom, QPoint anchor)
{
    QScrollArea *box = ScrollBox();
    if (!picture_ || !box || zoom == zoom_)
        return;
    QWidget *viewport = box->viewport();
    const QPoint before = mapFrom(viewport, anchor);
    const QPoint pixel = PixelUnder(before);
    // The anchor's position inside its pixel, kept as nearly as the new zoom allows.
    const double imageX = before.x() / zoom_.Factor();
    const double imageY = before.y() / zoom_.Factor();

    zoom_ = zoom;
    FollowPictureSize();

    // The view pixels of the anchor's image pixel: it must stay under the anchor.
    const QRect square = zoom_.ViewRect(QRect(pixel, QSize(1, 1)));
    const int x = std::clamp(int(std::lround(imageX * zoom_.Factor())), square.left(), square.right());
    const int y = std::clamp(int(std::lround(imageY * zoom_.Factor())), square.top(), square.bottom());
    box->horizontalScrollBar()->setValue(x - anchor.x());
    box->verticalScrollBar()->setValue(y - anchor.y());

    // Scrolling could keep the anchor's pixel under it unless the view is at an end of the sheet.
    const bool keptUnderAnchor = square.contains(mapFrom(viewport, anchor));
    if (keptUnderAnchor && viewport->mapFromGlobal(QCursor::pos()) == anchor) {
        // The read-out and the keys go on from the pixel the user was looking at.
        hotSpot_ = pixel;
        placedAt_ = mapFrom(viewport, anchor);
    } else {
        placedAt_.reset();
    }
    FollowPointer();
    if (OnZoomChanged)
        OnZoomChanged();
}

QPoint MapImage::TopLeftPixel() const
{
    const QScrollArea *box = ScrollBox();
    if (!box)
        return {};
    return PixelUnder(QPointF(mapFrom(box->viewport(), QPoint(0, 0))));
}

void MapImage::ShowAt(const Zoom &zoom, QPoint topLeft)
{
    QScrollArea *box = ScrollBox();
    if (!picture_ || !box)
        return;
    zoom_ = zoom;
    placedAt_.reset();
    FollowPictureSize();
    const QPoint position = zoom_.ViewPositionOf(topLeft);
    box->horizontalScrollBar()->setValue(position.x());
    box->verticalScrollBar()->setValue(position.y());
    FollowPointer();
    if (OnZoomChanged)
        OnZoomChanged();
}

void MapImage::FollowPointer()
{
    const QPoint position = mapFromGlobal(QCursor::pos());
    if (!picture_ || picture_->IsEmpty() || !visibleRegion().contains(position))
        return;
    if (placedAt_ && position != *placedAt_)
        placedAt_.reset();
    ReportHotSpot(PixelUnder(position), position);
}

void MapImage::paintEvent(QPaintEvent *event)
{
    if (!picture_)
        return;
    QPainter painter(this);
    // Only the exposed rectangles are drawn from the picture, never the whole scan.
    for (const QRect &area : event->region())
        picture_->Paint(painter, area, zoom_);
    if (!guidePath_.empty() && event->region().intersects(GuideViewRect())) {
        painter.setClipRegion(event->region());
        PaintGuide(painter);
    }
}

void MapImage::SetGuide(std::vector<QPointF> path, std::vector<QPoint> vertices)
{
    // Set again at every move of the pointer: the same guide costs no repaint.
    if (path == guidePath_ && vertices == guideVertices_)
        return;
    const QRect before = GuideViewRect();
    guidePath_ = std::move(path);
    guideVertices_ = std::move(vertices);
    guideBounds_.reset();
    if (!guidePath_.empty() || !guideVertices_.empty()) {
        double left = std::numeric_limits<double>::max(), top = left;
        double right = std::numeric_limits<double>::lowest(), bottom = right;
        const auto include = [&](QPointF point) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            top = std::min(top, point.y());
            bottom = std::max(bottom, point.y());
        };
        for (const QPointF point : guidePath_)
            include(point);
        for (const QPoint vertex : guideVertices_)
            include(QPointF(vertex) + QPointF(0.5, 0.5));
        guideBounds_ = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    const QRect after = GuideViewRect();
    if (!before.isEmpty())
        update(before);
    if (!after.isEmpty())
        update(after);
}

QRect MapImage::GuideViewRect() const
{
    if (!guideBounds_)
        return {};
    const double factor = zoom_.Factor();
    // Room for the casing and the squares, and for anti-aliasing's last pixel.
    const double margin = std::max(GuideCasingWidth, double(GuideSquare + 2)) / 2 + 2;
    return QRectF(guideBounds_->topLeft() * factor - QPointF(margin, margin),
                  guideBounds_->bottomRight() * factor + QPointF(margin, margin))
        .toAlignedRect();
}

void MapImage::PaintGuide(QPainter &painter) const
{
    const double factor = zoom_.Factor();
    QPolygonF line;
    line.reserve(qsizetype(guidePath_.size()));
    for (const QPointF point : guidePath_)
        line << point * factor;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(GuideCasing), GuideCasingWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    painter.setPen(QPen(QColor(GuideColour), GuideWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    // The points a press journals: squares of the guide's colour, edged in white.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(GuideColour));
    for (const QPoint vertex : guideVertices_) {
        const QPointF middle = (QPointF(vertex) + QPointF(0.5, 0.5)) * factor;
        const QPoint corner(int(std::floor(middle.x())) - GuideSquare / 2, int(std::floor(middle.y())) - GuideSquare / 2);
        painter.drawRect(QRect(corner, QSize(GuideSquare - 1, GuideSquare - 1)));
    }
}

QPoint MapImage::PixelUnder(QPointF position) const
{
    if (placedAt_ && position == QPointF(*placedAt_))
        return hotSpot_;
    const QPoint pixel = zoom_.PixelAt(position);
    // A position on the control's last pixels at zoom-out may lie past the picture's edge.
    return QPoint(std::clamp(pixel.x(), 0, std::max(picture_ ? picture_->Width() - 1 : 0, 0)),
                  std::clamp(pixel.y(), 0, std::max(picture_ ? picture_->Height() - 1 : 0, 0)));
}

void MapImage::ReportHotSpot(QPoint pixel, QPoint position)
{
    hotSpot_ = pixel;
    if (OnMouseMove)
        OnMouseMove(pixel.x(), pixel.y());
    if (OnHotSpotMoved) {
        const QScrollArea *box = ScrollBox();
        OnHotSpotMoved(pixel, box ? mapTo(box->viewport(), position) : position);
    }
}

void MapImage::mousePressEvent(QMouseEvent *event)
{
    const QPoint pixel = PixelUnder(event->position());
    if (OnMouseDown)
        OnMouseDown(pixel.x(), pixel.y());
}

void MapImage::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint pixel = PixelUnder(event->position());
    if (OnMouseUp)
        OnMouseUp(pixel.x(), pixel.y());
}

void MapImage::mouseMoveEvent(QMouseEvent *event)
{
    if (!placedAt_ || event->position() != QPointF(*placedAt_))
        placedAt_.reset();
    ReportHotSpot(PixelUnder(event->position()), event->position().toPoint());
    if (FollowForAutoPan() && !autoPanTicks_.isActive())
        autoPanTicks_.start();
}

std::optional<QPoint> MapImage::PointerOverShownMap() const
{
    const QScrollArea *box = ScrollBox();
    if (!box)
        return std::nullopt;
    const QWidget *viewport = box->viewport();
    const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
    if (!viewport->rect().contains(pointer) || !rect().contains(mapFrom(viewport, pointer)))
        return std::nullopt;
    return pointer;
}

std::optional<QPoint> MapImage::FollowForAutoPan()
{
    const QScrollArea *box = ScrollBox();
    const auto pointer = PointerOverShownMap();
    if (!box || !pointer || !AutoPanWanted || !AutoPanWanted()
        || !autoPan_.Follow(*pointer, box->viewport()->size(), AutoPanClock())) {
        StopAutoPan();
        return std::nullopt;
    }
    return pointer;
}

void MapImage::StopAutoPan()
{
    autoPanTicks_.stop();
    autoPan_.Stop();
}

void MapImage::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore(); // the scroll box scrolls
        return;
    }
    // High-resolution wheels send fractions of a notch: one step per whole notch.
    wheelRemainder_ += event->angleDelta().y();
    Zoom zoom = zoom_;
    for (; wheelRemainder_ >= WheelNotch; wheelRemainder_ -= WheelNotch)
        zoom = zoom.StepIn();
    for (; wheelRemainder_ <= -WheelNotch; wheelRemainder_ += WheelNotch)
        zoom = zoom.StepOut();
    if (QScrollArea *box = ScrollBox())
        SetZoom(zoom, mapTo(box->viewport(), event->position().toPoint()));
    event->accept();
}

bool MapImage::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        // Touchpad pinch: each event brings the change of scale since the last one.
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture)
            pinchFactor_ = zoom_.Factor();
        else if (gesture->gestureType() == Qt::ZoomNativeGesture)
            PinchBy(1 + gesture->value(), gesture->position());
        return true;
    }
    if (event->type() == QEvent::Gesture) {
        // Touch screen pinch.
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->state() == Qt::GestureStarted)
                pinchFactor_ = zoom_.Factor();
            PinchBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
        }
        return true;
    }
    return QWidget::event(event);
}

void MapImage::PinchBy(double change, QPointF position)
{
    if (!(pinchFactor_ > 0))
        pinchFactor_ = zoom_.Factor();
    pinchFactor_ = std::clamp(pinchFactor_ * change, 1.0 / Zoom::MaximumOut, double(Zoom::MaximumIn));
    const Zoom zoom = Zoom::Nearest(pinchFactor_);
    if (QScrollArea *box = ScrollBox())
        SetZoom(zoom, mapTo(box->viewport(), position.toPoint()));
}

void MapImage::AutoPanStep()
{
    // The pointer may have left without a move or leave event reaching the map.
    const auto pointer = FollowForAutoPan();
    if (!pointer)
        return;
    QScrollArea *box = ScrollBox();
    const QWidget *viewport = box->viewport();
    const QPoint step = autoPan_.Step(*pointer, viewport->size(), AutoPanClock());
    QScrollBar *horizontal = box->horizontalScrollBar();
    QScrollBar *vertical = box->verticalScrollBar();
    const QPoint scrolled(horizontal->value(), vertical->value());
    horizontal->setValue(horizontal->value() + step.x());
    vertical->setValue(vertical->value() + step.y());
    if (scrolled == QPoint(horizontal->value(), vertical->value()))
        return; // still resting, or at the end of the sheet
    // The map moved under a resting pointer: the read-out follows.
    const QPoint position = mapFrom(viewport, *pointer);
    placedAt_.reset();
    ReportHotSpot(PixelUnder(position), position);
}

void MapImage::enterEvent(QEnterEvent *event)
{
    // The keys act where the pointer is: the map takes them as soon as the pointer is over it.
    if (isActiveWindow())
        setFocus(Qt::MouseFocusReason);
    QWidget::enterEvent(event);
}

void MapImage::leaveEvent(QEvent *event)
{
    StopAutoPan();
    if (OnPointerLeft)
        OnPointerLeft();
    QWidget::leaveEvent(event);
}

void MapImage::keyPressEvent(QKeyEvent *event)
{
    // Escape belongs to the map wherever the pointer is, as long as the map has the focus.
    if (event->key() == Qt::Key_Escape && OnEscape) {
        OnEscape();
        event->accept();
        return;
    }
    const QPoint position = mapFromGlobal(QCursor::pos());
    // Over the part of the map the scroll box shows, not over the bar beneath it.
    if (!picture_ || !visibleRegion().contains(position)) {
        QWidget::keyPressEvent(event); // the scroll box scrolls instead
        return;
    }
    const QPoint pixel = PixelUnder(position);
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Left: MovePointerTo(pixel - QPoint(step, 0)); break;
    case Qt::Key_Right: MovePointerTo(pixel + QPoint(step, 0)); break;
    case Qt::Key_Up: MovePointerTo(pixel - QPoint(0, step)); break;
    case Qt::Key_Down: MovePointerTo(pixel + QPoint(0, step)); break;
    case Qt::Key_Space:
        // One press per key press: a held key does not repeat clicks.
        if (!event->isAutoRepeat() && OnMouseDown)
            OnMouseDown(pixel.x(), pixel.y());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MapImage::MovePointerTo(QPoint pixel)
{
    pixel.setX(std::clamp(pixel.x(), 0, picture_->Width() - 1));
    pixel.setY(std::clamp(pixel.y(), 0, picture_->Height() - 1));
    // The middle of the pixel's square zoomed in; zoomed out, the view pixel that shows it.
    const int half = zoom_.ScreenPixelsPerImagePixel() / 2;
    const QPoint position = zoom_.ViewPositionOf(pixel) + QPoint(half, half);
    if (QScrollArea *box = ScrollBox())
        box->ensureVisible(position.x(), position.y(), 16 + half, 16 + half);
    placedAt_ = position;
    QCursor::setPos(mapToGlobal(position));
    // The system reports the move too where it can; the read-out must follow at once.
    ReportHotSpot(pixel, position);
}
