/*
 * Converts the picture into 128-pixel square tiles as paints ask for them and draws them at the
 * view's zoom. At 1:1 and closer the tiles come from the scan, and the overlay's own tiles are
 * drawn on top. Zoomed out they come from a pyramid level, with the reduced drawing baked in.
 * Tiles sit in a map keyed by level, column and row, each stamped from a use counter. Paint evicts
 * the least recently used only after it has finished drawing.
 */
#include "view/TileCache.h"

#include "picture/Overlay.h"
#include "picture/OverlayReduction.h"
#include "picture/Picture.h"
#include "picture/Pyramid.h"

#include <QPainter>

#include <algorithm>
#include <bit>
#include <sys/mman.h>

namespace {

// The level sits in the top 8 bits, the column in bits 28 to 55 and the row in the low 28 bits,
// and the three functions below take them apart again. For example, level 1, column 3, row 2 gives
// 1<<56 | 3<<28 | 2.
std::uint64_t KeyOf(int level, int column, int row)
{
    return std::uint64_t(level) << 56 | std::uint64_t(std::uint32_t(column)) << 28
           | std::uint32_t(row);
}

int LevelOfKey(std::uint64_t key) { return int(key >> 56); }
int ColumnOfKey(std::uint64_t key) { return int(key >> 28 & 0xFFFFFFF); }
int RowOfKey(std::uint64_t key) { return int(key & 0xFFFFFFF); }

// Lays the reduced drawing over a reduced tile: drawn pixels are opaque, the rest shows
// the picture.
void LayOver(QImage &tile, const QImage &drawing)
{
    for (int y = 0; y < tile.height(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(tile.scanLine(y));
        const auto *drawn = reinterpret_cast<const QRgb *>(drawing.constScanLine(y));
        for (int x = 0; x < tile.width(); ++x) {
            if (drawn[x] != 0)
                pixels[x] = drawn[x];
        }
    }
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
    // When no block is free, one slab of 32 tiles is mapped at once: 32 × 128 × 128 × 4 bytes,
    // which is 64 KB per tile and 2 MB in all. MAP_POPULATE reads its pages in at once. The memory
    // goes back to the system only when the pool is destroyed.
    if (free_.empty()) {
        constexpr std::size_t TilesPerSlab = 32;
        constexpr std::size_t TileBytes = std::size_t(TileSize) * TileSize * sizeof(QRgb);
        const std::size_t bytes = TilesPerSlab * TileBytes;
        void *slab = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        // Nothing is added on failure, so a later call tries to map a slab again.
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

void TileCache::ForgetDrawing(const QRect &area)
{
    std::erase_if(tiles_, [&](const auto &tile) {
        const int level = LevelOfKey(tile.first);
        // Level-0 tiles hold only the scan, because the drawing is painted over them separately.
        if (level == 0)
            return false;
        // At level 2 a tile spans 512 picture pixels, so tile (1, 0) covers x 512 to 1023 and is
        // dropped when `area` touches it.
        const int span = TileSize << level; // picture pixels across one reduced tile
        const QRect covered(ColumnOfKey(tile.first) * span, RowOfKey(tile.first) * span, span, span);
        return covered.intersects(area);
    });
}

int TileCache::LevelFor(const Zoom &zoom)
{
    // The finest reduced copy no smaller than the view: at most halved again when painted.
    const auto perScreenPixel = unsigned(zoom.ImagePixelsPerScreenPixel());
    // With 3 image pixels per screen pixel, bit_width(3) = 2 gives level 1, which is then scaled
    // by 2/3. With 4 image pixels per screen pixel the result is level 2 exactly.
    return std::min(int(std::bit_width(perScreenPixel)) - 1, Pyramid::MaxLevel);
}

const QImage &TileCache::TileAt(int level, int column, int row, const Picture &picture,
                                const Pyramid &pyramid, const Overlay &overlay)
{
    // operator[] inserts an empty entry on first use. A null image means the tile is not converted
    // yet, or memory ran short the last time it was asked for.
    Entry &entry = tiles_[KeyOf(level, column, row)];
    entry.LastUse = ++clock_;
    if (!entry.Image.isNull())
        return entry.Image;

    const QSize levelSize = level == 0 ? QSize(picture.Width(), picture.Height())
                                       : Pyramid::LevelSize(picture.Width(), picture.Height(), level);
    // Edge tiles are cut to the level's size, so the image may be smaller than 128 × 128, but its
    // rows keep the full tile's stride in the pooled block.
    const QRect area = QRect(column * TileSize, row * TileSize, TileSize, TileSize)
                           .intersected(QRect(QPoint(0, 0), levelSize));
    QRgb *pixels = pool_.Take();
    if (pixels == nullptr)
        return entry.Image; // no memory for it now: the tile is left unpainted, not fatal
    // The QImage wraps the pooled block without copying it. Its cleanup function returns the block
    // to the pool when the image's data is released.
    entry.Image = QImage(
        reinterpret_cast<uchar *>(pixels), area.width(), area.height(),
        TileSize * int(sizeof(QRgb)), QImage::Format_RGB32,
        [](void *loan) {
            auto *taken = static_cast<std::pair<Pool *, QRgb *> *>(loan);
            taken->first->Give(taken->second);
            delete taken;
        },
        new std::pair<Pool *, QRgb *>(&pool_, pixels));
    if (level == 0) {
        for (int y = 0; y < area.height(); ++y)
            picture.ConvertSpan(area.left(), area.top() + y, area.width(),
                                reinterpret_cast<QRgb *>(entry.Image.scanLine(y)));
        return entry.Image;
    }
    // The level's pixels are written straight into the block with a row stride of TileSize. The
    // drawing is reduced into a temporary image and copied over only where it is non-zero.
    pyramid.Fill(level, area, pixels, TileSize);
    if (overlay.TileCount() != 0) {
        QImage drawing(area.size(), QImage::Format_ARGB32);
        ReduceOverlay(overlay, level, area, reinterpret_cast<QRgb *>(drawing.bits()),
                      drawing.bytesPerLine() / int(sizeof(QRgb)));
        LayOver(entry.Image, drawing);
    }
    return entry.Image;
}

void TileCache::EvictOldest()
{
    if (tiles_.size() <= capacity_)
        return;
    std::vector<std::uint64_t> uses;
    uses.reserve(tiles_.size());
    for (const auto &[key, entry] : tiles_)
        uses.push_back(entry.LastUse);
    // The stamps are unique, so exactly capacity_ tiles survive: nth_element puts the capacity_-th
    // newest stamp at `keep`. With 1030 tiles and a capacity of 1024, `keep` is the 7th oldest
    // stamp and the 6 older tiles are erased.
    const auto keep = uses.end() - std::ptrdiff_t(capacity_);
    std::nth_element(uses.begin(), keep, uses.end());
    const std::uint64_t oldestKept = *keep;
    std::erase_if(tiles_, [&](const auto &tile) { return tile.second.LastUse < oldestKept; });
}

void TileCache::Paint(QPainter &painter, const QRect &exposed, const Zoom &zoom,
                      const Picture &picture, const Pyramid &pyramid, const Overlay &overlay)
{
    if (picture.IsEmpty())
        return;
    if (LevelFor(zoom) == 0)
        PaintActualPixels(painter, exposed, zoom, picture, pyramid, overlay);
    else
        PaintReduced(painter, exposed, zoom, picture, pyramid, overlay);
    // Eviction runs after drawing, so the tiles this paint used carry the newest stamps, and the
    // references TileAt returned were not erased while they were in use.
    EvictOldest();
}

void TileCache::PaintActualPixels(QPainter &painter, const QRect &exposed, const Zoom &zoom,
                                  const Picture &picture, const Pyramid &pyramid,
                                  const Overlay &overlay)
{
    // Every image pixel a crisp square: whole-number scaling without smoothing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect area = zoom.ImageRect(exposed).intersected(QRect(0, 0, picture.Width(), picture.Height()));
    if (area.isEmpty())
        return;
    const auto draw = [&](const QImage &tile, QPoint origin) {
        const QRect part = area.intersected(QRect(origin, tile.size()));
        painter.drawImage(zoom.ViewRect(part), tile, part.translated(-origin));
    };
    // Tile indices come from the area's first and last pixels: for x from 100 to 300 the columns
    // are 0 to 2.
    for (int row = area.top() / TileSize; row <= area.bottom() / TileSize; ++row) {
        for (int column = area.left() / TileSize; column <= area.right() / TileSize; ++column) {
            const QImage &tile = TileAt(0, column, row, picture, pyramid, overlay);
            if (!tile.isNull())
                draw(tile, QPoint(column * TileSize, row * TileSize));
        }
    }
    // The drawing goes over the picture; its tiles are clear wherever nothing was drawn.
    overlay.VisitTiles(area, draw);
}

void TileCache::PaintReduced(QPainter &painter, const QRect &exposed, const Zoom &zoom,
                             const Picture &picture, const Pyramid &pyramid,
                             const Overlay &overlay)
{
    const int level = LevelFor(zoom);
    const QSize levelSize = Pyramid::LevelSize(picture.Width(), picture.Height(), level);
    // View pixels per reduced pixel: 1 when the zoom is the level's own, else between 1/2 and 1.
    const double scale = double(1 << level) / zoom.ImagePixelsPerScreenPixel();
    const QRect imageArea = zoom.ImageRect(exposed);
    // Image pixels become level pixels by a shift: at level 2, image x from 1000 to 1999 becomes
    // 250 to 499.
    const QRect area = QRect(QPoint(imageArea.left() >> level, imageArea.top() >> level),
                             QPoint(imageArea.right() >> level, imageArea.bottom() >> level))
                           .intersected(QRect(QPoint(0, 0), levelSize));
    if (area.isEmpty())
        return;
    painter.save();
    // Smoothing is used only when the level's pixels are squeezed, that is when scale is below 1.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale != 1);
    // The painter now works in level pixels. Level pixel p lands at p·2^level divided by the image
    // pixels per screen pixel, where image pixel p·2^level is shown.
    painter.scale(scale, scale);
    for (int row = area.top() / TileSize; row <= area.bottom() / TileSize; ++row) {
        for (int column = area.left() / TileSize; column <= area.right() / TileSize; ++column) {
            const QImage &tile = TileAt(level, column, row, picture, pyramid, overlay);
            if (tile.isNull())
                continue;
            const QPoint origin(column * TileSize, row * TileSize);
            const QRect part = area.intersected(QRect(origin, tile.size()));
            painter.drawImage(part.topLeft(), tile, part.translated(-origin));
        }
    }
    painter.restore();
}
