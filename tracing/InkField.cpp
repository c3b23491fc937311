/*
 * Turns a picture's colours into ink membership from 0 to 1, worked out one square block at a time
 * on first use and kept by key in blocks_, with a small colour table so that a repeated colour
 * asks the model only once. At gives zero outside the picture, and SampleAcrossBlocks blends four
 * neighbours through At, so block and picture edges need no special case.
 */
#include "tracing/InkField.h"

#include "picture/Picture.h"

#include <algorithm>
#include <cmath>

InkField::InkField(const Picture &picture, const InkModel &model)
    : picture_(picture)
    , width_(picture.Width())
    , height_(picture.Height())
    , model_(model)
{
}

std::uint8_t InkField::MembershipOf(QRgb colour)
{
    // A scan holds few colours along a line (a two-colour or palette sheet a handful): each is
    // worked out once.
    const QRgb opaque = colour | 0xff000000u;
    // Alpha is forced opaque, then a multiplicative hash masked by Remembered - 1 picks the slot;
    // a colliding colour simply overwrites it.
    const std::size_t slot = ((opaque * 2654435761u) >> 20) & (Remembered - 1);
    if (remembered_[slot].Colour != opaque) {
        remembered_[slot].Colour = opaque;
        // Stored as a rounded byte: a membership of 0.5 becomes 0.5 × 255 + 0.5 = 128.
        remembered_[slot].Membership = std::uint8_t(model_.Membership(opaque) * 255.0f + 0.5f);
    }
    return remembered_[slot].Membership;
}

const InkField::Block &InkField::WorkOutBlock(int column, int row, std::uint64_t key)
{
    auto &slot = blocks_[key];
    if (!slot) {
        slot = std::make_unique<Block>();
        const int left = column * BlockSize;
        const int top = row * BlockSize;
        // Blocks at the right and bottom edges are clipped to the picture, and fill(0) leaves
        // their uncovered part at no ink.
        const int width = std::min(BlockSize, picture_.Width() - left);
        const int height = std::min(BlockSize, picture_.Height() - top);
        std::array<QRgb, BlockSize> colours{};
        slot->fill(0);
        for (int y = 0; y < height; ++y) {
            picture_.ConvertSpan(left, top + y, width, colours.data());
            for (int x = 0; x < width; ++x)
                (*slot)[std::size_t(y * BlockSize + x)] = MembershipOf(colours[std::size_t(x)]);
        }
    }
    lastKey_ = key;
    last_ = slot.get();
    return *last_;
}

float InkField::At(int x, int y)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const Block &block = BlockAt(x / BlockSize, y / BlockSize);
    return float(block[std::size_t((y % BlockSize) * BlockSize + x % BlockSize)]) * (1.0f / 255.0f);
}

float InkField::SampleAcrossBlocks(int x, int y, float ax, float ay)
{
    // A bilinear blend: with ax = 0.25 the top row is three quarters At(x, y) plus a quarter At(x
    // + 1, y), and ay weighs top against bottom in the same way.
    const float top = At(x, y) * (1 - ax) + At(x + 1, y) * ax;
    const float bottom = At(x, y + 1) * (1 - ax) + At(x + 1, y + 1) * ax;
    return top * (1 - ay) + bottom * ay;
}
