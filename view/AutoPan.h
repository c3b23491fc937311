#pragma once
// Auto-pan: while a command awaits clicks, resting the pointer in the band along the view's
// edge scrolls the map that way, so a boundary can be followed beyond the view. The speed is in
// view pixels per second, whatever the zoom: it grows with the pointer's depth into the band,
// up to half a view width (or height) a second on the outermost pixel. Each step moves the map
// by the time elapsed since the last one, so how often steps come does not change the speed.

#include <QPoint>
#include <QPointF>
#include <QSize>

#include <cstdint>
#include <optional>

// The width of the band, in view pixels.
inline constexpr int AutoPanBand = 16;
// How long the pointer rests in the band before the map moves: passing through it on the way
// to a menu or a scroll bar does not pan.
inline constexpr std::int64_t AutoPanRestMilliseconds = 250;
// The longest time one step counts: after the program was busy the map does not leap.
inline constexpr std::int64_t AutoPanLongestStepMilliseconds = 250;
// How far the pointer may wander while it rests.
inline constexpr int AutoPanRestRadius = 2;
// The speed on the band's outermost pixel, in view extents per second: the pointer pushed
// against the edge is the usual case, and the map must stay legible while it moves.
inline constexpr double AutoPanTopSpeed = 0.5;

// View pixels per second along an axis `extent` view pixels long, for a pointer `distance`
// pixels from the edge it heads for (0 on the outermost pixel); 0 outside the band.
double AutoPanSpeed(int distance, int extent);

class AutoPan {
public:
    // Follows the pointer at `pointer` in a view of `view` pixels, at `now` milliseconds on a
    // steady clock. Returns whether it rests in the band, so that steps should come.
    bool Follow(QPoint pointer, QSize view, std::int64_t now);
    // How far to scroll, in view pixels, for the time since the last step (or since the rest
    // ended). Nothing while the pointer rests, or once it has left the band.
    QPoint Step(QPoint pointer, QSize view, std::int64_t now);
    // The pointer left the map, or clicks are no longer awaited.
    void Stop();

private:
    bool InBand(QPoint pointer, QSize view) const;

    std::optional<QPoint> restingAt_; // where the rest began
    std::int64_t restSince_ = 0;
    std::optional<std::int64_t> lastStep_; // none until the map has moved
    QPointF carried_;                       // fractions of a view pixel not yet scrolled
};
