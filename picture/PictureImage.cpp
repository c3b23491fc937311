/*
 * Converts each row with ConvertSpan straight into the image's scan lines; an empty picture or
 * failed image allocation yields a null image.
 */
#include "picture/PictureImage.h"

QImage PictureToImage(const Picture &picture)
{
    if (picture.IsEmpty())
        return {};
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < picture.Height(); ++y)
        picture.ConvertSpan(0, y, picture.Width(), reinterpret_cast<QRgb *>(image.scanLine(y)));
    return image;
}
