#include "view/TileCache.h"

#include "picture/Overlay.h"
#include "picture/Picture.h"

#include <QPainter>

#include <algorithm>

namespace {

std::uint64_t KeyOf(int column, int row)
{
    return std::uint64_t(std::uint32_t(column)) << 32 | std::uint32_t(row);
}

} // namespace

TileCache::TileCache(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1))
{
}

void TileCache::Clear()
{
    tiles_.clear();
}

const QImage &TileCache::TileAt(int column, int row, const Picture &picture)
{
    Entry &entry = tiles_[KeyOf(column, row)];
    entry.LastUse = ++clock_;
    if (entry.Image.isNull()) {
        const QRect area = QRect(column * TileSize, row * TileSize, TileSize, TileSize)
                               .intersected(QRect(0, 0, picture.Width(), picture.Height()));
        entry.Image = QImage(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y)
            picture.ConvertSpan(area.left(), area.top() + y, area.width(),
                                reinterpret_cast<QRgb *>(entry.Image.scanLine(y)));
    }
    return entry.Image;
}

void TileCache::EvictOldest()
{
    while (tiles_.size() > capacity_) {
        auto oldest = tiles_.begin();
        for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
            if (it->second.LastUse < oldest->second.LastUse)
                oldest = it;
        }
        tiles_.erase(oldest);
    }
}

void TileCache::Paint(QPainter &painter, const QRect &exposed, const Picture &picture,
                      const Overlay &overlay)
{
    if (picture.IsEmpty())
        return;
    const QRect area = exposed.intersected(QRect(0, 0, picture.Width(), picture.Height()));
    if (area.isEmpty())
        return;
    for (int row = area.top() / TileSize; row <= area.bottom() / TileSize; ++row) {
        for (int column = area.left() / TileSize; column <= area.right() / TileSize; ++column) {
            const QPoint origin(column * TileSize, row * TileSize);
            const QImage &tile = TileAt(column, row, picture);
            const QRect part = area.intersected(QRect(origin, tile.size()));
            painter.drawImage(part.topLeft(), tile, part.translated(-origin));
        }
    }
    // The drawing goes over the picture; its tiles are clear wherever nothing was drawn.
    overlay.VisitTiles(area, [&](const QImage &tile, QPoint origin) {
        const QRect part = area.intersected(QRect(origin, tile.size()));
        painter.drawImage(part.topLeft(), tile, part.translated(-origin));
    });
    EvictOldest();
}
