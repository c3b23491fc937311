#pragma once
// Pieces of the picture converted to 32-bit colour, ready to paint. Only the pieces a paint
// asks for are converted, and the most recently painted ones are kept, so scrolling back and
// forth converts nothing twice while memory stays bounded whatever the picture's size.

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class Overlay;
class Picture;
class QPainter;

class TileCache {
public:
    static constexpr int TileSize = 128;

    // Keeps at most `capacity` tiles (64 KB each): more than two full-screen views.
    explicit TileCache(std::size_t capacity = 512);

    // Forgets every tile: the picture changed.
    void Clear();

    // Paints the part of `picture`, with the drawing of `overlay` on it, that lies inside
    // `exposed` (picture co-ordinates; the painter maps them onto the view).
    void Paint(QPainter &painter, const QRect &exposed, const Picture &picture,
               const Overlay &overlay);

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
    const QImage &TileAt(int column, int row, const Picture &picture);
    void EvictOldest();

    std::size_t capacity_;
    std::uint64_t clock_ = 0;
    Pool pool_; // before the tiles, which return their memory to it when they go
    std::unordered_map<std::uint64_t, Entry> tiles_;
};
