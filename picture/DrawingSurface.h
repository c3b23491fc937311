#pragma once
// The drawing surface over the loaded picture: a pen (colour and width), a fill that is always
// solid white, and a current position kept from one event to the next. Everything is drawn
// into the picture's overlay, which shows exactly as drawing into the picture itself would;
// Changed reports the area touched so the view repaints only that.

#include <QPoint>
#include <QRect>
#include <QRgb>

#include <functional>
#include <utility>
#include <vector>

class Overlay;
class QPen;

class DrawingSurface {
public:
    static constexpr QRgb Red = qRgb(255, 0, 0);
    static constexpr QRgb Yellow = qRgb(255, 255, 0);

    // An overlay of size 0 (no picture loaded) makes drawing do nothing.
    explicit DrawingSurface(Overlay &overlay);

    void SetPenColor(QRgb color) { penColor_ = color; }
    void SetPenWidth(int width) { penWidth_ = width; }
    QRgb PenColor() const { return penColor_; }
    int PenWidth() const { return penWidth_; }
    QPoint PenPosition() const { return position_; }

    void MoveTo(int x, int y);
    // A straight line from the current position to (x, y), which becomes the current position.
    // A one-pixel pen leaves out the end point; wider pens draw round caps and joins.
    void LineTo(int x, int y);
    // Each line as MoveTo its start and LineTo its end would draw it, the wide pen's in one
    // painter for each tile they cross; the last end becomes the current position.
    void Lines(const std::vector<std::pair<QPoint, QPoint>> &lines);
    // Right column and bottom row lie outside: outlined with the pen, filled white. A wider pen
    // straddles the one-pixel outline, its extra pixel outside when its width is even.
    void Rectangle(int left, int top, int right, int bottom);

    // Back to a fresh picture's surface: black pen of width 1 at (0, 0).
    void Reset();

    // What is drawn is also kept in `marks` (none: not kept), except while SegmentPen is set:
    // the markers and Undo's yellow, which the drawing of the segments cannot give again, so
    // that an area of the overlay can be drawn afresh from the marks and the segments.
    void KeepMarksIn(Overlay *marks) { marks_ = marks; }
    void SetSegmentPen(bool on) { segmentPen_ = on; }
    bool SegmentPen() const { return segmentPen_; }
    // Nothing is drawn outside `area` (picture pixels, its edges on tile boundaries); an empty
    // rectangle draws everywhere again.
    void SetClip(const QRect &area) { clip_ = area; }

    std::function<void(const QRect &)> Changed;

private:
    void SetPixel(int x, int y, QRgb colour);
    void Notify(const QRect &area);

    // Cuts a line reaching far outside the picture (LineTo); false when nothing of it is left.
    bool CutToReach(QPoint &from, QPoint &to) const;
    // The overlays this drawing goes to, and the area it may reach.
    void PaintLine(Overlay &target, QPoint from, QPoint to, const QPen &pen, int margin);
    QRect Reach(const QRect &area) const { return clip_.isEmpty() ? area : area.intersected(clip_); }

    Overlay &overlay_;
    Overlay *marks_ = nullptr;
    bool segmentPen_ = false;
    QRect clip_;
    QRgb penColor_ = qRgb(0, 0, 0);
    int penWidth_ = 1;
    QPoint position_;
};
