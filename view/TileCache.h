#pragma once
// Pieces of the picture converted to 32-bit colour, ready to paint at any zoom. Only the
// pieces a paint asks for are converted, and the most recently painted ones are kept, so
// scrolling back and forth converts nothing twice while memory stays bounded whatever the
// picture's size. Zoomed out, the pieces come from the reduced copies with the drawing
// reduced onto them; at 1:1 and above, from the picture itself with the drawing laid over it.

#include "view/Zoom.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class Overlay;
class Picture;
class Pyramid;
class QPainter;

class TileCache {
public:
    static constexpr int TileSize = 128;

    // Keeps at most `capacity` tiles (64 KB each): more than two full-screen views.
    explicit TileCache(std::size_t capacity = 1024);

    // Forgets every tile: the picture changed.
    void Clear();
    // Forgets the reduced tiles that show part of `area` (picture co-ordinates): something
    // was drawn there. Tiles at 1:1 hold no drawing and stay.
    void ForgetDrawing(const QRect &area);

    // Paints the part of the picture, with the drawing of `overlay` on it, that view rectangle
    // `exposed` shows at `zoom`. `pyramid` holds the picture's reduced copies.
    void Paint(QPainter &painter, const QRect &exposed, const Zoom &zoom, const Picture &picture,
               const Pyramid &pyramid, const Overlay &overlay);

    // The reduced copy a zoom paints from: 0 for the picture itself, k for 1/2^k.
    static int LevelFor(const Zoom &zoom);

private:
    // Tile memory, taken from the system a slab of tiles at a time with its pages read in at
    // once, and kept for reuse when tiles are evicted or the picture changes: fresh pages
    // cost more than converting the pixels written into them.
    class Pool {
    public:
        ~Pool();
        // A tile's worth of memory, or null when the system has none to give.
        QRgb *Take();
        void Give(QRgb *pixels) { free_.push_back(pixels); }

    private:
        std::vector<std::pair<void *, std::size_t>> slabs_;
        std::vector<QRgb *> free_;
    };

    struct Entry {
        QImage Image;
        std::uint64_t LastUse = 0;
    };
    // Tile (column, row) of `level`, converted on first use; null when memory ran out.
    const QImage &TileAt(int level, int column, int row, const Picture &picture,
                         const Pyramid &pyramid, const Overlay &overlay);
    void PaintActualPixels(QPainter &painter, const QRect &exposed, const Zoom &zoom,
                           const Picture &picture, const Pyramid &pyramid, const Overlay &overlay);
    void PaintReduced(QPainter &painter, const QRect &exposed, const Zoom &zoom,
                      const Picture &picture, const Pyramid &pyramid, const Overlay &overlay);
    void EvictOldest();

    std::size_t capacity_;
    std::uint64_t clock_ = 0;
    Pool pool_; // before the tiles, which return their memory to it when they go
    std::unordered_map<std::uint64_t, Entry> tiles_;
};
