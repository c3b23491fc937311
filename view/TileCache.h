#pragma once
// Pieces of the picture converted to 32-bit colour, ready to paint. Only the pieces a paint
// asks for are converted, and the most recently painted ones are kept, so scrolling back and
// forth converts nothing twice while memory stays bounded whatever the picture's size.

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class Overlay;
class Picture;
class QPainter;

class TileCache {
public:
    static constexpr int TileSize = 256;

    // Keeps at most `capacity` tiles (256 KB each).
    explicit TileCache(std::size_t capacity = 128);

    // Forgets every tile: the picture changed.
    void Clear();

    // Paints the part of `picture`, with the drawing of `overlay` on it, that lies inside
    // `exposed` (picture co-ordinates; the painter maps them onto the view).
    void Paint(QPainter &painter, const QRect &exposed, const Picture &picture,
               const Overlay &overlay);

    std::size_t TileCount() const { return tiles_.size(); }

private:
    struct Entry {
        QImage Image;
        std::uint64_t LastUse = 0;
    };
    const QImage &TileAt(int column, int row, const Picture &picture);
    void EvictOldest();

    std::size_t capacity_;
    std::uint64_t clock_ = 0;
    std::unordered_map<std::uint64_t, Entry> tiles_;
};
