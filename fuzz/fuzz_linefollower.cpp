// Line following on arbitrary pictures: whatever the ink (specks, blobs, lines that cross,
// touch the edges or fill the picture), a snap, a start and a preview brought up a few steps at
// a time end, and every point a press would journal lies inside the picture; the preview leads
// from the start to its last vertex.

#include "picture/Picture.h"
#include "tracing/LineFollower.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int Width = 48;
constexpr int Height = 40;

// The bytes after the first eight, a palette index a pixel (16 greys, paper to black); the
// first eight are the press, the pointer, the snap radius and the gap allowed.
Picture PictureOf(const std::uint8_t *data, std::size_t size)
{
    Picture picture(Width, Height, PixelLayout::Indexed8);
    std::vector<QRgb> greys;
    for (int i = 0; i < 16; ++i)
        greys.push_back(qRgb(255 - i * 17, 255 - i * 17, 255 - i * 17));
    picture.SetPalette(greys);
    for (int y = 0; y < Height; ++y) {
        std::uint8_t *row = picture.Row(y);
        for (int x = 0; x < Width; ++x) {
            const std::size_t at = std::size_t(y) * Width + std::size_t(x);
            row[x] = at < size ? data[at] & 15 : 0;
        }
    }
    return picture;
}

void Check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "does not hold: %s\n", what);
        std::abort();
    }
}

bool Inside(QPoint p)
{
    return p.x() >= 0 && p.y() >= 0 && p.x() < Width && p.y() < Height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 8)
        return 0;
    const QPoint press(data[0] % Width, data[1] % Height);
    const QPoint pointer(data[2] % Width, data[3] % Height);
    const int radius = 1 + data[4] % 12;
    FollowSettings settings;
    settings.MaximumGap = data[5] % 30;
    settings.Tolerance = 0.1 + (data[6] % 40) * 0.1;
    const Picture picture = PictureOf(data + 8, size - 8);

    LineFollower follower(picture, settings);
    QPoint start = press;
    if (const auto snapped = follower.Snap(press, radius)) {
        Check(Inside(snapped->Centre), "the snapped point lies inside the picture");
        follower.UseInk(snapped->Ink);
        start = snapped->Centre;
    }
    follower.StartFrom(start);
    // A few steps at a time, as pointer moves give it time; it must come to an end.
    int slices = 0;
    while (!follower.Follow(pointer, radius, 1 + data[7] % 16))
        Check(++slices < 1000000, "the preview comes to an end");
    for (const QPoint vertex : follower.Vertices())
        Check(Inside(vertex), "every vertex lies inside the picture");
    if (follower.HasPreview()) {
        Check(follower.Started() && follower.PreviewPath().size() >= 2, "a preview has a way");
        const QPointF from = follower.PreviewPath().front();
        Check(from == QPointF(start.x() + 0.5, start.y() + 0.5), "the preview leads from the start");
    }
    return 0;
}
