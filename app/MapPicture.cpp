/*
 * Holds a loaded scan with a drawing over it. Load replaces the scan, resets the drawing, tiles
 * and canvas to its size, and then tells the view.
 */
#include "app/MapPicture.h"

#include "app/BitmapFile.h"

MapPicture::MapPicture()
    : canvas_(drawing_)
{
}

void MapPicture::Load(const std::string &path, const Progress &progress)
{
    // On failure nothing below runs: the current picture and its drawing stay.
    scan_ = LoadBitmapFile(path, progress);
    drawing_.Reset(scan_.Width(), scan_.Height());
    tiles_.Clear();
    canvas_.Reset();
    if (Replaced)
        Replaced();
}

QRgb MapPicture::Pixel(int x, int y) const
{
    const QRgb drawn = drawing_.At(x, y);
    // A drawn value of zero means nothing is drawn there, so the scan's own pixel shows through.
    return drawn != 0 ? drawn : scan_.Pixel(x, y);
}

void MapPicture::Paint(QPainter &painter, const QRect &exposed) const
{
    tiles_.Paint(painter, exposed, scan_, drawing_);
}
