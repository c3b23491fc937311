#pragma once
// The zoom of the map view and the one mapping between view positions and image pixels.
// Above 1:1 a zoom is a whole number of screen pixels per image pixel, below it a whole
// number of image pixels per screen pixel, so every image pixel shows as an equal crisp square
// and a position maps to a pixel by exact integer arithmetic at every zoom.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

class Zoom {
public:
    static constexpr int MaximumIn = 32;  // 32 screen pixels per image pixel
    static constexpr int MaximumOut = 64; // 64 image pixels per screen pixel

    // 1:1, the unscaled view a picture opens in.
    Zoom() = default;
    static Zoom In(int screenPixelsPerImagePixel);
    static Zoom Out(int imagePixelsPerScreenPixel);
    // The zoom nearest to `factor` (screen pixels per image pixel) that the view can show.
    static Zoom Nearest(double factor);
    // The largest zoom at which a picture of `picture` pixels fits inside `viewport`.
    static Zoom ToFit(QSize picture, QSize viewport);

    // The next of the usual steps (1/64 ... 1/2, 1, 2, 3, 4, 6, 8 ... 32) beyond this zoom,
    // or this zoom when it is already at the end.
    Zoom StepIn() const;
    Zoom StepOut() const;

    // Screen pixels per image pixel.
    double Factor() const { return double(in_) / double(out_); }
    bool IsActualPixels() const { return in_ == 1 && out_ == 1; }
    int ScreenPixelsPerImagePixel() const { return in_; }
    int ImagePixelsPerScreenPixel() const { return out_; }

    // The image pixel that contains view position `position`: the floor of the scaled position.
    QPoint PixelAt(QPointF position) const;
    // The first view position inside image pixel `pixel`'s square (at zoom-out, the view pixel
    // that shows it).
    QPoint ViewPositionOf(QPoint pixel) const;
    // The view rectangle that shows image rectangle `area`.
    QRect ViewRect(const QRect &area) const;
    // The image pixels that view rectangle `area` shows, in whole or in part.
    QRect ImageRect(const QRect &area) const;
    // The size of the whole picture in the view.
    QSize ViewSize(QSize picture) const;

    // "Zoom 400%", "Zoom 25%", "Zoom 1.56%".
    QString Text() const;

    friend bool operator==(const Zoom &, const Zoom &) = default;

private:
    Zoom(int in, int out) : in_(in), out_(out) {}

    int in_ = 1;  // screen pixels per image pixel, when zoomed in
    int out_ = 1; // image pixels per screen pixel, when zoomed out
};
