#pragma once
// The picture shown in the Map control: loading, storage, drawing and painting of the scan sit
// behind this one class, so the image store can change without touching the windows.

#include "app/DrawingSurface.h"

#include <QImage>

#include <string>

class QPainter;

class MapPicture {
public:
    // The size of the Map control while it holds no picture.
    static constexpr int EmptySize = 84;

    MapPicture();

    // Loads a bitmap chosen by the user. The kind follows the extension (".bmp", any case).
    // Raises PictureError or InOutError and leaves the current picture as it was on failure.
    void Load(const std::string &path);

    bool IsEmpty() const { return image_.isNull(); }
    int Width() const { return image_.isNull() ? EmptySize : image_.width(); }
    int Height() const { return image_.isNull() ? EmptySize : image_.height(); }
    QRgb Pixel(int x, int y) const { return image_.pixel(x, y); }

    DrawingSurface &Canvas() { return canvas_; }

    // Paints the part of the picture inside `exposed` (control co-ordinates, unscaled).
    void Paint(QPainter &painter, const QRect &exposed) const;

    // Tells the view the picture's size changed (a new picture was loaded).
    std::function<void()> Replaced;

private:
    QImage image_;
    DrawingSurface canvas_;
};
