#pragma once
// What is drawn over a picture (calibration markers, digitized lines): square tiles of 32-bit
// colour, allocated only where something is drawn, so a scan costs nothing extra until the
// user draws on it. A pixel nobody drew on is transparent and shows the picture beneath.
// Drawing is never erased (Undo draws yellow over red), so laying the tiles over the picture
// gives exactly what drawing into the picture itself would.

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <unordered_map>

class Overlay {
public:
    static constexpr int TileSize = 128;

    // A blank overlay for a picture of this size.
    void Reset(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    QRect Bounds() const { return QRect(0, 0, width_, height_); }

    // Sets one pixel to an opaque colour; outside the picture nothing happens.
    void Set(int x, int y, QRgb colour);
    // The colour drawn at (x, y), or 0 (transparent) where nothing was drawn.
    QRgb At(int x, int y) const;

    // Runs `draw` on every tile that meets `area` (inside the picture), with a painter already
    // moved so that picture co-ordinates apply. Tiles are allocated as needed; `meets` may
    // narrow the choice further, so that a long diagonal line does not allocate its whole
    // bounding box.
    void Paint(const QRect &area, const std::function<void(QPainter &)> &draw,
               const std::function<bool(const QRect &tile)> &meets = {});

    // Calls `visit` with every allocated tile that meets `area` and the picture position of
    // its top-left pixel. Transparent where nothing was drawn, a tile painted over the picture
    // with the usual source-over composition shows the drawing on it.
    void VisitTiles(const QRect &area,
                    const std::function<void(const QImage &tile, QPoint origin)> &visit) const;

    // The tiles that meet `area` become those of `source` (an overlay of the same size), or
    // transparent where `source` has none: an area about to be drawn afresh.
    void RestoreFrom(const Overlay &source, const QRect &area);

    std::size_t TileCount() const { return tiles_.size(); }
    std::size_t ByteSize() const;

private:
    static std::uint64_t KeyOf(int column, int row)
    {
        return std::uint64_t(std::uint32_t(column)) << 32 | std::uint32_t(row);
    }
    QImage &TileAt(int column, int row);
    const QImage *FindTile(int column, int row) const;

    int width_ = 0;
    int height_ = 0;
    std::unordered_map<std::uint64_t, QImage> tiles_;
};
