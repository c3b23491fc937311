#pragma once
// The image control: shows the picture at the view's zoom (1:1 when it opens, 84 x 84 while
// empty) and reports presses and pointer moves in image pixels, whatever the zoom and the
// scrolling. With the pointer over it, the arrow keys move the hot spot by one image pixel
// (with Shift by ten) and Space presses there, exactly as a click would. Ctrl+wheel and pinch
// zoom about the pointer; while `AutoPanWanted` says so, resting the pointer at the edge of the
// map in the scroll box scrolls it (AutoPan). A guide (the way Follow Lines previews) can be
// drawn over the picture without touching it.

#include "view/AutoPan.h"
#include "view/Zoom.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class MapPicture;
class QPainter;
class QScrollArea;

class MapImage : public QWidget {
    Q_OBJECT
public:
    explicit MapImage(QWidget *parent = nullptr);

    // Shows `picture`, follows its size and repaints what its drawing surface touches.
    void SetPicture(MapPicture *picture);

    const Zoom &CurrentZoom() const { return zoom_; }
    // Changes the zoom keeping the image pixel under `anchor` (a position in the scroll box's
    // viewport) under it.
    void SetZoom(const Zoom &zoom, QPoint anchor);
    // The same about the pointer when it is over the view, else about the view's centre.
    void SetZoom(const Zoom &zoom);
    // The largest zoom that shows the whole sheet in the scroll box.
    Zoom FitSheetZoom() const;
    // The image pixel shown at the scroll box's top left corner.
    QPoint TopLeftPixel() const;
    // Shows the picture at `zoom` with image pixel `topLeft` at the scroll box's top left
    // corner, as nearly as the ends of the sheet allow: a view put back as it was.
    void ShowAt(const Zoom &zoom, QPoint topLeft);

    // A guide over the picture, never in it: a line through `path` (image positions, pixel
    // (x, y) covering x to x + 1) with a small square on each of `vertices` (image pixels),
    // drawn at the current zoom in colours that show on black, red and white. Empty takes it
    // away. Only what the old and the new guide cover is painted again.
    void SetGuide(std::vector<QPointF> path, std::vector<QPoint> vertices);
    const std::vector<QPointF> &GuidePath() const { return guidePath_; }
    const std::vector<QPoint> &GuideVertices() const { return guideVertices_; }
    static constexpr QRgb GuideColour = qRgb(255, 0, 255);

    // The image pixel the keys and the last move put the hot spot on.
    QPoint HotSpot() const { return hotSpot_; }
    // The map moved under the pointer (a zoom, a scroll): when the pointer rests over the
    // part of the map shown, the hot spot and the read-out follow to the pixel now under it.
    void FollowPointer();

    std::function<void(std::int32_t x, std::int32_t y)> OnMouseDown;
    std::function<void(std::int32_t x, std::int32_t y)> OnMouseMove;
    // A mouse button let go over the map, at the image pixel under it: the end of a drag.
    std::function<void(std::int32_t x, std::int32_t y)> OnMouseUp;
    // After every move of the hot spot: its image pixel and the pointer in the viewport.
    std::function<void(QPoint pixel, QPoint pointer)> OnHotSpotMoved;
    // The pointer left the map: no hot spot until it comes back.
    std::function<void()> OnPointerLeft;
    // Escape pressed while the map has the focus.
    std::function<void()> OnEscape;
    // After something was drawn on the picture, and after the zoom changed.
    std::function<void()> OnDrawn;
    std::function<void()> OnZoomChanged;
    // Whether holding the pointer at the view's edge should scroll: while a command awaits clicks.
    std::function<bool()> AutoPanWanted;
    // The steady clock auto-pan measures its steps by, in milliseconds; a test may set its own.
    std::function<std::int64_t()> AutoPanClock;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QScrollArea *ScrollBox() const;
    void FollowPictureSize();
    // The view rectangle the guide is painted in, its squares and its casing included.
    QRect GuideViewRect() const;
    void PaintGuide(QPainter &painter) const;
    // The image pixel at control position `position`: the hot spot the keys placed there,
    // else the pixel that contains it.
    QPoint PixelUnder(QPointF position) const;
    void ReportHotSpot(QPoint pixel, QPoint position);
    // Puts the hot spot on image pixel `pixel`, scrolled into view, with the pointer on it.
    void MovePointerTo(QPoint pixel);
    // Zooms by `change` of a pinch gesture about `position` (control co-ordinates).
    void PinchBy(double change, QPointF position);
    // The pointer in the scroll box's viewport, when it is over the part of the map shown
    // there: not over a scroll bar, outside the view, or beside a picture smaller than it.
    std::optional<QPoint> PointerOverShownMap() const;
    // Starts, keeps or stops auto-pan as the pointer and the command in hand ask; while it
    // runs, the pointer in the viewport.
    std::optional<QPoint> FollowForAutoPan();
    // One tick of the auto-pan timer: scrolls by the time elapsed since the last.
    void AutoPanStep();
    void StopAutoPan();

    MapPicture *picture_ = nullptr;
    Zoom zoom_;
    QPoint hotSpot_;
    // Where the keys last put the pointer: at zoom-out one view pixel shows several image
    // pixels, and the hot spot stays the one the keys chose while the pointer rests there.
    std::optional<QPoint> placedAt_;
    int wheelRemainder_ = 0;  // eighths of a degree not yet turned into a zoom step
    double pinchFactor_ = 0;  // the zoom a pinch under way asks for, in screen pixels per pixel
    AutoPan autoPan_;
    std::vector<QPointF> guidePath_;
    std::vector<QPoint> guideVertices_;
    // The guide's extent in image co-ordinates, worked out once it is set: it is painted and
    // repainted far more often than it changes.
    std::optional<QRectF> guideBounds_;
    QTimer autoPanTicks_{this}; // "AutoPanTicks"
};
