#include "picture/OverlayReduction.h"

#include "picture/Overlay.h"

#include <QImage>

#include <algorithm>
#include <stdexcept>
#include <string>

void ReduceOverlay(const Overlay &overlay, int level, const QRect &area, QRgb *out,
                   std::ptrdiff_t stride)
{
    if (level < 0 || level > 6)
        throw std::out_of_range("No overlay level " + std::to_string(level));
    if (area.isEmpty())
        return;
    for (int y = 0; y < area.height(); ++y)
        std::fill_n(out + y * stride, area.width(), QRgb(0));
    const QRect covered(area.left() << level, area.top() << level, area.width() << level,
                        area.height() << level);
    const QRect inside = covered.intersected(overlay.Bounds());
    // A square of level 6 or finer lies within one tile, and the tiles are visited with their
    // rows in order, so the last drawn pixel of a square in row order is the one kept.
    overlay.VisitTiles(inside, [&](const QImage &tile, QPoint origin) {
        const QRect part = inside.intersected(QRect(origin, tile.size()));
        for (int y = part.top(); y <= part.bottom(); ++y) {
            const QRgb *drawn = reinterpret_cast<const QRgb *>(tile.constScanLine(y - origin.y()));
            QRgb *target = out + ((y >> level) - area.top()) * stride;
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb colour = drawn[x - origin.x()];
                if (qAlpha(colour) != 0)
                    target[(x >> level) - area.left()] = colour;
            }
        }
    });
}
