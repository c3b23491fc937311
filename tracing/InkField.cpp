#include "tracing/InkField.h"

#include "picture/Picture.h"

#include <algorithm>
#include <cmath>

InkField::InkField(const Picture &picture, const InkModel &model)
    : picture_(picture)
    , model_(model)
{
}

const InkField::Block &InkField::BlockAt(int column, int row)
{
    const std::uint64_t key = (std::uint64_t(std::uint32_t(row)) << 32) | std::uint32_t(column);
    if (key == lastKey_)
        return *last_;
    auto &slot = blocks_[key];
    if (!slot) {
        slot = std::make_unique<Block>();
        const int left = column * BlockSize;
        const int top = row * BlockSize;
        const int width = std::min(BlockSize, picture_.Width() - left);
        const int height = std::min(BlockSize, picture_.Height() - top);
        std::array<QRgb, BlockSize> colours{};
        slot->fill(0);
        for (int y = 0; y < height; ++y) {
            picture_.ConvertSpan(left, top + y, width, colours.data());
            for (int x = 0; x < width; ++x)
                (*slot)[std::size_t(y * BlockSize + x)] =
                    std::uint8_t(std::lround(model_.Membership(colours[std::size_t(x)]) * 255.0f));
        }
    }
    lastKey_ = key;
    last_ = slot.get();
    return *last_;
}

float InkField::At(int x, int y)
{
    if (x < 0 || y < 0 || x >= picture_.Width() || y >= picture_.Height())
        return 0;
    const Block &block = BlockAt(x / BlockSize, y / BlockSize);
    return float(block[std::size_t((y % BlockSize) * BlockSize + x % BlockSize)]) * (1.0f / 255.0f);
}

float InkField::Sample(QPointF position)
{
    // Pixel centres lie at half-integers.
    const double fx = position.x() - 0.5;
    const double fy = position.y() - 0.5;
    const int x = int(std::floor(fx));
    const int y = int(std::floor(fy));
    const float ax = float(fx - x);
    const float ay = float(fy - y);
    const float top = At(x, y) * (1 - ax) + At(x + 1, y) * ax;
    const float bottom = At(x, y + 1) * (1 - ax) + At(x + 1, y + 1) * ax;
    return top * (1 - ay) + bottom * ay;
}
