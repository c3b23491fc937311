#include "view/MapImage.h"

#include "app/MapPicture.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// Image pixel under the pointer: the control is unscaled, so its co-ordinates are pixels.
QPoint PixelAt(const QMouseEvent *event)
{
    const QPointF position = event->position();
    return QPoint(int(std::floor(position.x())), int(std::floor(position.y())));
}

} // namespace

MapImage::MapImage(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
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
    const QPoint pixel = PixelAt(event);
    if (OnMouseDown)
        OnMouseDown(pixel.x(), pixel.y());
}

void MapImage::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pixel = PixelAt(event);
    if (OnMouseMove)
        OnMouseMove(pixel.x(), pixel.y());
}
