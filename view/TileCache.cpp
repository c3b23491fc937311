#include "view/TileCache.h"

#include "picture/Overlay.h"
#include "picture/Picture.h"

#include <QPainter>

#include <algorithm>
#include <sys/mman.h>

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

TileCache::Pool::~Pool()
{
    for (const auto &[slab, bytes] : slabs_)
        ::munmap(slab, bytes);
}

QRgb *TileCache::Pool::Take()
{
    if (free_.empty()) {
        constexpr std::size_t TilesPerSlab = 32;
        constexpr std::size_t TileBytes = std::size_t(TileSize) * TileSize * sizeof(QRgb);
        const std::size_t bytes = TilesPerSlab * TileBytes;
        void *slab = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (slab == MAP_FAILED)
            return nullptr;
        slabs_.emplace_back(slab, bytes);
        for (std::size_t tile = 0; tile < TilesPerSlab; ++tile)
            free_.push_back(reinterpret_cast<QRgb *>(static_cast<char *>(slab) + tile * TileBytes));
    }
    QRgb *pixels = free_.back();
    free_.pop_back();
    return pixels;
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
        QRgb *pixels = pool_.Take();
        if (pixels == nullptr)
            return entry.Image; // no memory for it now: the tile is left unpainted, not fatal
        entry.Image = QImage(
            reinterpret_cast<uchar *>(pixels), area.width(), area.height(),
            TileSize * int(sizeof(QRgb)), QImage::Format_RGB32,
            [](void *loan) {
                auto *taken = static_cast<std::pair<Pool *, QRgb *> *>(loan);
                taken->first->Give(taken->second);
                delete taken;
            },
            new std::pair<Pool *, QRgb *>(&pool_, pixels));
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
            if (tile.isNull())
                continue;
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
