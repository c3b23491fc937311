#pragma once
// The picture shown in the Map control: loading, storage, drawing and painting of the scan sit
// behind this one class, so the image store can change without touching the windows. The
// scan is kept at its own depth; what is drawn on it lies in an overlay that shows exactly as
// drawing into the scan itself would.

#include "decoders/PictureNotes.h"
#include "picture/DrawingSurface.h"
#include "picture/Overlay.h"
#include "picture/Picture.h"
#include "view/TileCache.h"
#include "view/Zoom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Pyramid;

class QPainter;

class MapPicture {
public:
    // The size of the Map control while it holds no picture.
    static constexpr int EmptySize = 84;

    // Progress of a long load, from 0 to 1.
    using Progress = std::function<void(double fraction)>;

    MapPicture();
    ~MapPicture();

    // Loads a bitmap chosen by the user. The kind follows the extension (".bmp", any case).
    // Raises PictureError or InOutError and leaves the current picture as it was on failure.
    void Load(const std::string &path, const Progress &progress = {});
    // Loads as Load does, but the picture decoded replaces the current one only when `accept`
    // takes it; returns whether it did. A picture refused leaves everything as it was.
    bool LoadIf(const std::string &path, const std::function<bool(const Picture &decoded)> &accept,
                const Progress &progress = {});

    bool IsEmpty() const { return scan_.IsEmpty(); }
    // Counts the pictures loaded: it changes whenever another picture has replaced the last.
    std::uint64_t Loads() const { return loads_; }
    // The name of the file Load is reading, while it reads it; empty otherwise.
    const std::string &Loading() const { return loading_; }
    // What the decoder said of the picture loaded last: its pages, transparency laid on white.
    const PictureNotes &Notes() const { return notes_; }
    int Width() const { return scan_.IsEmpty() ? EmptySize : scan_.Width(); }
    int Height() const { return scan_.IsEmpty() ? EmptySize : scan_.Height(); }
    // The colour shown at (x, y): the drawing where there is some, else the scan.
    QRgb Pixel(int x, int y) const;

    // The scan as decoded, and what is drawn on it.
    const Picture &Scan() const { return scan_; }
    const Overlay &Drawing() const { return drawing_; }

    DrawingSurface &Canvas() { return canvas_; }
    // The drawing in `area` (on tile boundaries) goes back to the marks drawn there (the
    // markers and Undo's yellow, DrawingSurface::KeepMarksIn), for the segments to be drawn
    // afresh over them. The view hears of it when they are.
    void RestoreMarks(const QRect &area);
    const Overlay &Marks() const { return marks_; }

    // Paints the part of the picture that view rectangle `exposed` shows at `zoom`.
    void Paint(QPainter &painter, const QRect &exposed, const Zoom &zoom = {}) const;

    // Tells the window a load begins: Loading() names the file from now until Load returns.
    std::function<void()> LoadStarted;
    // Tells the view the picture's size changed (a new picture was loaded).
    std::function<void()> Replaced;
    // Tells the view what was drawn (picture co-ordinates), to repaint just that.
    std::function<void(const QRect &area)> DrawingChanged;

private:
    Picture scan_;
    PictureNotes notes_;
    std::string loading_;
    std::uint64_t loads_ = 0;
    std::unique_ptr<Pyramid> reduced_; // the scan's reduced copies, built in the background
    Overlay drawing_;
    Overlay marks_; // what of drawing_ the segments' drawing cannot give again
    DrawingSurface canvas_;
    mutable TileCache tiles_;
};
