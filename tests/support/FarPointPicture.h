#pragma once
// A small blank picture for drawing towards points far outside it, and what was drawn on it.

#include "view/MapPicture.h"

#include <QImage>
#include <QPair>
#include <QSet>
#include <QString>

#include <limits>

namespace FarPointPicture {

constexpr int Width = 40;
constexpr int Height = 30;
// The ends of the int range: the farthest a journal's pixel can lie.
constexpr int Min = std::numeric_limits<int>::min();
constexpr int Max = std::numeric_limits<int>::max();

using Pixels = QSet<QPair<int, int>>;

// Loads a blank Width x Height picture, written as a bitmap at `path`; false when it cannot.
inline bool LoadBlank(MapPicture &picture, const QString &path)
{
    QImage scan(Width, Height, QImage::Format_RGB32);
    scan.fill(Qt::gray);
    if (!scan.save(path, "BMP"))
        return false;
    picture.Load(path.toStdString());
    return true;
}

// Every pixel drawn in `colour`.
inline Pixels DrawnIn(const MapPicture &picture, QRgb colour)
{
    Pixels pixels;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (picture.Drawing().At(x, y) == (colour | 0xff000000u))
                pixels.insert({x, y});
    return pixels;
}

} // namespace FarPointPicture
