#include "app/MapPicture.h"

#include "app/BitmapFile.h"
#include "app/Errors.h"

#include <QPainter>

MapPicture::MapPicture()
    : canvas_(image_)
{
}

void MapPicture::Load(const std::string &path)
{
    QImage loaded = LoadBitmapFile(path);
    image_.swap(loaded);
    canvas_.Reset();
    if (Replaced)
        Replaced();
}

void MapPicture::Paint(QPainter &painter, const QRect &exposed) const
{
    if (image_.isNull())
        return;
    const QRect area = exposed.intersected(image_.rect());
    if (!area.isEmpty())
        painter.drawImage(area.topLeft(), image_, area);
}
