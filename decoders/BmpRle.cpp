#include "decoders/BmpRle.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t FeedChunk = std::size_t(1) << 20;

// The stream read a chunk at a time; running out of bytes means the end-of-bitmap mark is
// missing, which is refused.
class RunLengthFeed {
public:
    RunLengthFeed(const BmpSource &source, std::uint64_t start, std::uint64_t length,
                  const ReadProgress &progress)
        : source_(source)
        , start_(start)
        , next_(start)
        , end_(start + length)
        , progress_(progress)
        , buffer_(std::size_t(std::min<std::uint64_t>(length, FeedChunk)))
    {
    }

    std::uint8_t Take()
    {
        if (position_ == filled_)
            Refill();
        return buffer_[position_++];
    }

private:
    void Refill()
    {
        if (next_ == end_)
            RefuseInvalidBitmap();
        if (next_ != start_ && progress_)
            progress_(double(next_ - start_) / double(end_ - start_));
        filled_ = std::size_t(std::min<std::uint64_t>(end_ - next_, buffer_.size()));
        source_.ReadAt(next_, buffer_.data(), filled_);
        next_ += filled_;
        position_ = 0;
    }

    const BmpSource &source_;
    std::uint64_t start_;
    std::uint64_t next_;
    std::uint64_t end_;
    const ReadProgress &progress_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

// Writes the picture row by row, left to right, so every pixel and padding byte is written
// exactly once, rows counted as stored, the bottom row first.
class RunLengthCanvas {
public:
    RunLengthCanvas(Picture &picture, bool fourBit, int paletteEntries)
        : picture_(picture)
        , fourBit_(fourBit)
        , entries_(unsigned(paletteEntries))
        , width_(picture.Width())
        , height_(picture.Height())
    {
    }

    int X() const { return x_; }
    bool Inside() const { return row_ < height_; }
    int RoomInRow() const { return width_ - x_; }
    int RowsAbove() const { return height_ - row_; }

    void Put(unsigned index)
    {
        if (index >= entries_)
            RefuseInvalidBitmap();
        Set(index);
    }

    // The same index `count` times; the caller has checked there is room in the row.
    void Repeat(unsigned index, int count)
    {
        if (index >= entries_)
            RefuseInvalidBitmap();
        if (!fourBit_) {
            std::memset(RowBytes() + x_, int(index), std::size_t(count));
            x_ += count;
            return;
        }
        for (int i = 0; i < count; ++i)
            Set(index);
    }

    // Index 0 up to column `to` of this row.
    void SkipTo(int to)
    {
        if (!fourBit_) {
            std::memset(RowBytes() + x_, 0, std::size_t(to - x_));
            x_ = to;
            return;
        }
        while (x_ < to)
            Set(0);
    }

    // Index 0 for the rest of the row and its padding; the next row starts.
    void FinishRow()
    {
        std::uint8_t *bytes = RowBytes();
        std::size_t start = std::size_t(x_);
        if (fourBit_) {
            if (x_ % 2 == 1)
                bytes[x_ / 2] &= 0xf0;
            start = std::size_t(x_ + 1) / 2;
        }
        std::memset(bytes + start, 0, picture_.Stride() - start);
        x_ = 0;
        ++row_;
    }

private:
    std::uint8_t *RowBytes() { return picture_.Data() + std::size_t(row_) * picture_.Stride(); }

    void Set(unsigned index)
    {
        std::uint8_t *bytes = RowBytes();
        if (!fourBit_)
            bytes[x_] = std::uint8_t(index);
        else if (x_ % 2 == 0)
            bytes[x_ / 2] = std::uint8_t(index << 4); // the low nibble is written next
        else
            bytes[x_ / 2] = std::uint8_t((bytes[x_ / 2] & 0xf0) | index);
        ++x_;
    }

    Picture &picture_;
    bool fourBit_;
    unsigned entries_;
    int width_;
    int height_;
    int x_ = 0;
    int row_ = 0;
};

} // namespace

void DecodeBmpRunLengths(const BmpSource &source, const BmpLayout &layout, Picture &picture,
                         const ReadProgress &progress)
{
    const bool fourBit = layout.Encoding == BmpEncoding::Rle4;
    RunLengthFeed feed(source, layout.PixelOffset, layout.PixelBytes, progress);
    RunLengthCanvas canvas(picture, fourBit, layout.PaletteEntries);
    for (;;) {
        const int count = feed.Take();
        const int value = feed.Take();
        if (count > 0) { // a run of one index, or of two alternating 4-bit indices
            if (!canvas.Inside() || count > canvas.RoomInRow())
                RefuseInvalidBitmap();
            if (!fourBit || (value >> 4) == (value & 15)) {
                canvas.Repeat(unsigned(fourBit ? value & 15 : value), count);
            } else {
                for (int i = 0; i < count; ++i)
                    canvas.Put(unsigned(i % 2 == 0 ? value >> 4 : value & 15));
            }
        } else if (value == 0) { // end of line
            if (!canvas.Inside())
                RefuseInvalidBitmap();
            canvas.FinishRow();
        } else if (value == 1) { // end of bitmap
            while (canvas.Inside())
                canvas.FinishRow();
            break;
        } else if (value == 2) { // delta: move right and up
            const int right = feed.Take();
            const int up = feed.Take();
            if (!canvas.Inside() || right > canvas.RoomInRow() || up >= canvas.RowsAbove())
                RefuseInvalidBitmap();
            const int to = canvas.X() + right;
            for (int i = 0; i < up; ++i)
                canvas.FinishRow();
            canvas.SkipTo(to);
        } else { // absolute: `value` indices follow, padded to a 16-bit boundary
            if (!canvas.Inside() || value > canvas.RoomInRow())
                RefuseInvalidBitmap();
            const int bytes = fourBit ? (value + 1) / 2 : value;
            for (int i = 0; i < bytes; ++i) {
                const unsigned byte = feed.Take();
                if (!fourBit) {
                    canvas.Put(byte);
                } else {
                    canvas.Put(byte >> 4);
                    if (2 * i + 1 < value)
                        canvas.Put(byte & 15);
                }
            }
            if (bytes % 2 == 1)
                feed.Take();
        }
    }
}
