/*
 * Tiles live in a hash map keyed by packed column and row, and TileAt creates them transparent on
 * first need. Set and Paint therefore allocate, while At, VisitTiles and FindTile only read.
 * RestoreFrom copies tiles from another overlay of the same size, and Reset drops every tile.
 */
#include "picture/Overlay.h"

#include <QPainter>


void Overlay::Reset(int width, int height)
{
    width_ = width;
    height_ = height;
    tiles_.clear();
}

QImage &Overlay::TileAt(int column, int row)
{
    // operator[] inserts a null image for a new key, which is then replaced by a transparent tile;
    // if that allocation fails the null entry stays, so callers check isNull.
    QImage &tile = tiles_[KeyOf(column, row)];
    if (tile.isNull()) {
        tile = QImage(TileSize, TileSize, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
    }
    return tile;
}

const QImage *Overlay::FindTile(int column, int row) const
{
    const auto found = tiles_.find(KeyOf(column, row));
    return found == tiles_.end() ? nullptr : &found->second;
}

void Overlay::Set(int x, int y, QRgb colour)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    QImage &tile = TileAt(x / TileSize, y / TileSize);
    if (tile.isNull())
        return; // no memory for the tile: the pixel goes undrawn rather than crash
    reinterpret_cast<QRgb *>(tile.scanLine(y % TileSize))[x % TileSize] = colour | 0xff000000u;
}

QRgb Overlay::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const QImage *tile = FindTile(x / TileSize, y / TileSize);
    return tile == nullptr ? 0 : reinterpret_cast<const QRgb *>(tile->scanLine(y % TileSize))[x % TileSize];
}

void Overlay::Paint(const QRect &area, const std::function<void(QPainter &)> &draw,
                    const std::function<bool(const QRect &tile)> &meets)
{
    const QRect inside = area.intersected(Bounds());
    if (inside.isEmpty())
        return;
    // Right and bottom are inclusive, so picture columns 100 to 300 give tile columns 0 to 2.
    for (int row = inside.top() / TileSize; row <= inside.bottom() / TileSize; ++row) {
        for (int column = inside.left() / TileSize; column <= inside.right() / TileSize; ++column) {
            const QRect tileArea(column * TileSize, row * TileSize, TileSize, TileSize);
            if (meets && !meets(tileArea))
                continue;
            QImage &tile = TileAt(column, row);
            if (tile.isNull())
                continue;
            QPainter painter(&tile);
            // Pixels past the picture's right or bottom edge are never shown; keep them clear.
            painter.setClipRect(Bounds().translated(-tileArea.topLeft()));
            // The clip is set before the translation, while painter co-ordinates are still tile
            // ones, hence the translated bounds; afterwards draw works in picture co-ordinates.
            painter.translate(-tileArea.topLeft());
            draw(painter);
        }
    }
}

void Overlay::VisitTiles(const QRect &area,
                         const std::function<void(const QImage &tile, QPoint origin)> &visit) const
{
    const QRect inside = area.intersected(Bounds());
    if (inside.isEmpty() || tiles_.empty())
        return;
    for (int row = inside.top() / TileSize; row <= inside.bottom() / TileSize; ++row) {
        for (int column = inside.left() / TileSize; column <= inside.right() / TileSize; ++column) {
            if (const QImage *tile = FindTile(column, row))
                visit(*tile, QPoint(column * TileSize, row * TileSize));
        }
    }
}

void Overlay::RestoreFrom(const Overlay &source, const QRect &area)
{
    const QRect inside = area.intersected(Bounds());
    if (inside.isEmpty())
        return;
    for (int row = inside.top() / TileSize; row <= inside.bottom() / TileSize; ++row) {
        for (int column = inside.left() / TileSize; column <= inside.right() / TileSize; ++column) {
            // A source tile replaces this one outright. With none, a tile here is filled in place
            // if its data is its own, or dropped if shared, so the other holder's pixels stay as
            // they are and Paint later allocates afresh.
            if (const QImage *kept = source.FindTile(column, row)) {
                tiles_[KeyOf(column, row)] = *kept; // shared until drawn on
            } else if (const auto found = tiles_.find(KeyOf(column, row)); found != tiles_.end()) {
                // Cleared where it lies: the segments are about to be drawn on it again.
                if (found->second.isDetached())
                    found->second.fill(Qt::transparent);
                else
                    tiles_.erase(found);
            }
        }
    }
}

std::size_t Overlay::ByteSize() const
{
    // Every entry counts as a full 128 × 128 × 4 = 65536 bytes, shared tiles included.
    return tiles_.size() * std::size_t(TileSize) * TileSize * sizeof(QRgb);
}
