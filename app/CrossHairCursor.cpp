/*
 * Draws the cross-hair into a one-bit image, where 1 is black and 0 is white, filled with 0 first.
 * The same bitmap then serves as the cursor's pixels and its mask, so only the lines show and the
 * rest is transparent.
 */
#include "app/CrossHairCursor.h"

#include <QBitmap>

QImage CrossHairShape()
{
    QImage shape(CrossHair::Size, CrossHair::Size, QImage::Format_MonoLSB);
    shape.setColor(0, qRgb(255, 255, 255));
    shape.setColor(1, qRgb(0, 0, 0));
    shape.fill(0);
    for (int row = 6; row <= 25; ++row)
        shape.setPixel(15, row, 1);
    for (int column = 6; column <= 25; ++column)
        shape.setPixel(column, 16, 1);
    return shape;
}

QCursor CrossHairCursor()
{
    const QBitmap pixels = QBitmap::fromImage(CrossHairShape());
    return QCursor(pixels, pixels, CrossHair::HotSpot.x(), CrossHair::HotSpot.y());
}
