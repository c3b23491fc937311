#pragma once
// Every pixel a picture shows, drawing included: to compare two windows' or documents' pictures.

#include "view/MapPicture.h"

#include <QImage>

inline QImage ShownPixels(const MapPicture &picture)
{
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            image.setPixel(x, y, picture.Pixel(x, y));
    return image;
}
