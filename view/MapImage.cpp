#include "view/MapImage.h"

#include "app/MapPicture.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// Image pixel at a position in the control: the control is unscaled, so its co-ordinates are
// pixels; the pixel is the one that contains the pointer's hot spot.
QPoint PixelAt(QPointF position)
{
    return QPoint(int(std::floor(position.x())), int(std::floor(position.y())));
}

} // namespace

MapImage::MapImage(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(84, 84);
}

void MapImage::SetPicture(MapPicture *picture)
{
    picture_ = picture;
    picture_->Replaced = [this] { FollowPictureSize(); };
    picture_->Canvas().Changed = [this](const QRect &area) { update(area); };
    FollowPictureSize();
}

void MapImage::FollowPictureSize()
{
    setFixedSize(picture_->Width(), picture_->Height());
    update();
}

void MapImage::paintEvent(QPaintEvent *event)
{
    if (!picture_)
        return;
    QPainter painter(this);
    // Only the exposed rectangles are drawn from the picture, never the whole scan.
    for (const QRect &area : event->region())
        picture_->Paint(painter, area);
}

void MapImage::mousePressEvent(QMouseEvent *event)
{
    const QPoint pixel = PixelAt(event->position());
    if (OnMouseDown)
        OnMouseDown(pixel.x(), pixel.y());
}

void MapImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pixel = PixelAt(event->position());
    if (OnMouseMove)
        OnMouseMove(pixel.x(), pixel.y());
}

void MapImage::enterEvent(QEnterEvent *event)
{
    // The keys act where the pointer is: the map takes them as soon as the pointer is over it.
    if (isActiveWindow())
        setFocus(Qt::MouseFocusReason);
    QWidget::enterEvent(event);
}

void MapImage::keyPressEvent(QKeyEvent *event)
{
    const QPoint pixel = PixelAt(QPointF(mapFromGlobal(QCursor::pos())));
    // Over the part of the map the scroll box shows, not over the bar beneath it.
    if (!visibleRegion().contains(pixel)) {
        QWidget::keyPressEvent(event); // the scroll box scrolls instead
        return;
    }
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
    pixel.setX(std::clamp(pixel.x(), 0, width() - 1));
    pixel.setY(std::clamp(pixel.y(), 0, height() - 1));
    if (auto *scrollBox = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        scrollBox->ensureVisible(pixel.x(), pixel.y(), 16, 16);
    QCursor::setPos(mapToGlobal(pixel));
    // The system reports the move too where it can; the read-out must follow at once.
    if (OnMouseMove)
        OnMouseMove(pixel.x(), pixel.y());
}
