#pragma once
// The membership of the pressed ink over the picture, worked out a block at a time where the
// tracing looks and kept for the next look: tracing on an A0 sheet touches only the blocks
// along the line, and the sheet itself is never converted.

#include "tracing/InkModel.h"

#include <QPointF>

#include <array>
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
    // interpolated between the four nearest pixels.
    float Sample(QPointF position);

    // How many blocks have been worked out: the memory the field holds.
    std::size_t Blocks() const { return blocks_.size(); }

private:
    static constexpr int BlockSize = 32;
    using Block = std::array<std::uint8_t, BlockSize * BlockSize>;

    const Block &BlockAt(int column, int row);

    const Picture &picture_;
    InkModel model_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks_;
    // The block looked at last: most looks fall in the same block as the one before.
    std::uint64_t lastKey_ = ~std::uint64_t{0};
    const Block *last_ = nullptr;
};
