#pragma once
// The membership of the pressed ink over the picture, worked out a block at a time where the
// tracing looks and kept for the next look: tracing on an A0 sheet touches only the blocks
// along the line, and the sheet itself is never converted.

#include "tracing/InkModel.h"

#include <QPointF>
#include <QRgb>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

class Picture;

class InkField {
public:
    InkField(const Picture &picture, const InkModel &model);

    const InkModel &Model() const { return model_; }

    // The membership of pixel (x, y), 0 outside the picture.
    float At(int x, int y);
    // The membership at a position between pixel centres (pixel (x, y) covers x to x + 1),
    // interpolated between the four nearest pixels. Inline: tracing samples little else.
    float Sample(QPointF position)
    {
        // Pixel centres lie at half-integers.
        const double fx = position.x() - 0.5;
        const double fy = position.y() - 0.5;
        const int x = int(std::floor(fx));
        const int y = int(std::floor(fy));
        const float ax = float(fx - x);
        const float ay = float(fy - y);
        // Most samples have all four pixels in one block: one look-up for them.
        const int column = x % BlockSize;
        const int row = y % BlockSize;
        if (x < 0 || y < 0 || x + 1 >= width_ || y + 1 >= height_ || column + 1 >= BlockSize || row + 1 >= BlockSize)
            return SampleAcrossBlocks(x, y, ax, ay);
        const std::uint8_t *first = BlockAt(x / BlockSize, y / BlockSize).data() + row * BlockSize + column;
        constexpr float Scale = 1.0f / 255.0f;
        const float top = first[0] * (1 - ax) + first[1] * ax;
        const float bottom = first[BlockSize] * (1 - ax) + first[BlockSize + 1] * ax;
        return (top * (1 - ay) + bottom * ay) * Scale;
    }

    // How many blocks have been worked out: the memory the field holds.
    std::size_t Blocks() const { return blocks_.size(); }

private:
    static constexpr int BlockSize = 32;
    using Block = std::array<std::uint8_t, BlockSize * BlockSize>;

    const Block &BlockAt(int column, int row)
    {
        const std::uint64_t key = (std::uint64_t(std::uint32_t(row)) << 32) | std::uint32_t(column);
        return key == lastKey_ ? *last_ : WorkOutBlock(column, row, key);
    }
    // The block looked up in the map, worked out first when it is new.
    const Block &WorkOutBlock(int column, int row, std::uint64_t key);
    float SampleAcrossBlocks(int x, int y, float ax, float ay);
    std::uint8_t MembershipOf(QRgb colour);

    const Picture &picture_;
    int width_;
    int height_;
    InkModel model_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks_;
    // The block looked at last: most looks fall in the same block as the one before.
    std::uint64_t lastKey_ = ~std::uint64_t{0};
    const Block *last_ = nullptr;
    // The membership of the colours met lately, by a hash of the colour; colour 0 is never
    // stored (colours are made opaque), so the empty slots match nothing.
    static constexpr std::size_t Remembered = 4096;
    struct RememberedColour {
        QRgb Colour = 0;
        std::uint8_t Membership = 0;
    };
    std::array<RememberedColour, Remembered> remembered_{};
};
