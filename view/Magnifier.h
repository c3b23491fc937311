#pragma once
// The magnifier: a small square panel floating over the map's scroll area that shows the image
// pixels around the pointer's hot spot, each enlarged to a Factor() x Factor() square, with the
// hot-spot pixel outlined, and in cyan the pixel a press would put its point on when that is
// another one (Follow Lines). It keeps to a corner of the view away from the pointer and lets
// every click and key through to the map beneath.

#include "view/ViewSettings.h"

#include <QImage>
#include <QWidget>

#include <optional>

class MapPicture;

class Magnifier : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array Factors = MagnifierFactors;
    // The panel's frame: a black line outside a white one, so it shows on any map.
    static constexpr int FrameWidth = 2;

    // `viewport` is the scroll area's viewport; the panel floats above the map inside it.
    explicit Magnifier(QWidget *viewport);

    // The picture to enlarge; nothing (or an empty picture) shows background only.
    void SetPicture(const MapPicture *picture);

    // One of Factors; raises std::invalid_argument for any other.
    void SetFactor(int factor);
    int Factor() const { return factor_; }
    // The image pixels shown across (and down) at `factor`: an odd number, so the hot spot
    // has a centre square, chosen to keep the panel near the same size whatever the factor.
    static int PixelsAcross(int factor);

    // Shows the pixels around image pixel `hotSpot`; `pointer` is the pointer's position in the
    // viewport. The panel shows itself docked in a corner of the viewport (top right at first)
    // and stays there until the pointer comes near it, then moves to the corner farthest from
    // the pointer. It never lies under the pointer: in a viewport too small for that it hides
    // until a later call finds room. hide() takes it away until the next call.
    void ShowAround(QPoint hotSpot, QPoint pointer);
    // The picture changed under the same hot spot (a point was drawn): shows it again.
    void Refresh();

    // Outlines image pixel `pixel` in MarkColour as well, unless it is the hot spot or lies
    // beyond the pixels shown; nothing outlines nothing more.
    void MarkPixel(std::optional<QPoint> pixel);
    std::optional<QPoint> MarkedPixel() const { return marked_; }
    static constexpr QRgb MarkColour = qRgb(0, 255, 255);

    // The corner of the viewport the panel sits in.
    Qt::Corner DockedCorner() const { return corner_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ReadPixels();
    // Moves the panel into a corner clear of the pointer; false when no corner is.
    bool Dock();
    QRect PlaceIn(Qt::Corner corner) const;
    QRect CentreSquare() const;
    // The panel's square of image pixel `pixel`.
    QRect SquareOf(QPoint pixel) const;

    const MapPicture *picture_ = nullptr;
    int factor_ = ViewSettings().MagnifierFactor;
    QPoint hotSpot_;
    std::optional<QPoint> marked_;
    QPoint pointer_;
    Qt::Corner corner_ = Qt::TopRightCorner;
    QImage pixels_; // one per image pixel shown; transparent beyond the picture's edge
};
