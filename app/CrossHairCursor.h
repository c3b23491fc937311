#pragma once
// The cross-hair shown over the image: 32 x 32, a vertical line in column 15 (rows 6-25) and a
// horizontal line in row 16 (columns 6-25), hot spot one column right of the vertical line.
// X11 cursors cannot invert the screen beneath them, so the pixels are drawn black.

#include <QCursor>
#include <QImage>
#include <QPoint>

namespace CrossHair {
inline constexpr int Size = 32;
inline constexpr QPoint HotSpot{16, 16};
}

// The cursor's shape: set pixels are color index 1 in a 32 x 32 one-bit image.
QImage CrossHairShape();

// The cursor "XH2" itself; needs a running QGuiApplication.
QCursor CrossHairCursor();
