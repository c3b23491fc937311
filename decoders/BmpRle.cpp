#include "decoders/BmpRle.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t FeedChunk = std::size_t(1) << 20;
// The longest code: an RLE8 absolute run of 255 indices after its escape, with its padding.
constexpr std::size_t LongestCode = 2 + 255 + 1;
// Runs are written, and absolute runs copied, in whole blocks of this many bytes, reaching past
// their end into bytes a later code or gap writes again: a scan is mostly runs of a few pixels,
// and one or two fixed-length stores cost far less than a call to memset or memcpy.
constexpr std::size_t Block = 32;

// The stream read a chunk at a time into one buffer. The decoder reads codes straight from it;
// running out of bytes means the end-of-bitmap mark is missing, which is refused.
class RunLengthFeed {
public:
    RunLengthFeed(const BmpSource &source, std::uint64_t start, std::uint64_t length,
                  const ReadProgress &progress)
        : source_(source)
        , start_(start)
        , next_(start)
        , end_(start + length)
        , progress_(progress)
        // Room for a chunk, a code left over from the previous one, and a block read past the
        // last byte by an absolute run's copy.
        , buffer_(std::size_t(std::min<std::uint64_t>(length, FeedChunk)) + LongestCode + Block)
    {
    }

    // Moves the unread bytes [at, limit) to the front and reads the next chunk after them, so
    // that a whole code is there unless the stream ends first. Bytes up to `Block` past
    // `limit` can always be read.
    void TopUp(const std::uint8_t *&at, const std::uint8_t *&limit)
    {
        if (next_ == end_)
            return;
        const std::size_t kept = std::size_t(limit - at);
        if (kept > 0)
            std::memmove(buffer_.data(), at, kept);
        if (next_ != start_ && progress_)
            progress_(double(next_ - start_) / double(end_ - start_));
        const auto length = std::size_t(std::min<std::uint64_t>(end_ - next_, FeedChunk));
        source_.ReadAt(next_, buffer_.data() + kept, length);
        next_ += length;
        at = buffer_.data();
        limit = at + kept + length;
    }

private:
    const BmpSource &source_;
    std::uint64_t start_;
    std::uint64_t next_;
    std::uint64_t end_;
    const ReadProgress &progress_;
    std::vector<std::uint8_t> buffer_;
};

std::uint64_t LoadBigEndian(const std::uint8_t *bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    return word;
}

void StoreBigEndian(std::uint8_t *bytes, std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, sizeof word);
}

// The highest of `count` indices packed in `bytes`, a run's padding nibble left out.
template <bool FourBit>
unsigned HighestIndex(const std::uint8_t *bytes, std::size_t count)
{
    unsigned highest = 0;
    if constexpr (FourBit) {
        for (std::size_t i = 0; i < count / 2; ++i)
            highest = std::max({highest, unsigned(bytes[i] >> 4), unsigned(bytes[i] & 15)});
        if (count % 2 == 1)
            highest = std::max(highest, unsigned(bytes[count / 2] >> 4));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            highest = std::max(highest, unsigned(bytes[i]));
    }
    return highest;
}

// Writes `value` into whole blocks from `bytes` on, at least `length` bytes of them.
void FillBlocks(std::uint8_t *bytes, std::uint8_t value, std::size_t length)
{
    std::size_t done = 0;
    do {
        std::memset(bytes + done, value, Block);
        done += Block;
    } while (done < length);
}

// Copies whole blocks from `from` to `bytes`, at least `length` bytes of them.
void CopyBlocks(std::uint8_t *bytes, const std::uint8_t *from, std::size_t length)
{
    std::size_t done = 0;
    do {
        std::memcpy(bytes + done, from + done, Block);
        done += Block;
    } while (done < length);
}

// Writes the picture left to right and row after row, rows counted as stored, the bottom row
// first. Everything right of the position is still to be written, so a run may write a block
// past its end; everything left of it, and in a 4-bit picture the high nibble of the byte
// holding an odd position, is final. The last rows, where a block could reach past the end of
// the picture, are built in a scratch row with room for one and then copied in.
template <bool FourBit>
class RunLengthCanvas {
public:
    explicit RunLengthCanvas(Picture &picture)
        : width_(std::size_t(picture.Width()))
        , stride_(picture.Stride())
        , target_(picture.Data())
        , end_(picture.Data() + picture.ByteSize())
        , rowsLeft_(std::size_t(picture.Height()))
    {
        StartRow();
    }

    std::size_t X() const { return x_; }
    bool Inside() const { return rowsLeft_ > 0; }
    std::size_t RowsLeft() const { return rowsLeft_; }
    // Pixels left in this row; none once the rows are used up, so any run is refused there.
    std::size_t RoomInRow() const { return rowWidth_ - x_; }

    // Encoded runs, one after another from `at`, up to a code of another kind or to `stop`;
    // returns where it stopped. A scan is mostly such runs, so they have a loop of their own
    // whose few values the compiler can keep in registers.
    template <bool CheckIndices>
    const std::uint8_t *Runs(const std::uint8_t *at, const std::uint8_t *stop, unsigned entries)
    {
        std::uint8_t *const row = row_;
        const std::size_t rowWidth = rowWidth_;
        std::size_t x = x_;
        std::uint8_t held = held_;
        while (at < stop && at[0] != 0) {
            // A run of `count` pixels alternating between the high and the low nibble of
            // `value`, starting with the high one; in an 8-bit picture `value` itself.
            const std::size_t count = at[0];
            const std::uint8_t value = at[1];
            if (count > rowWidth - x)
                RefuseInvalidBitmap();
            if constexpr (CheckIndices) {
                const unsigned highest = !FourBit ? value
                                         : count == 1 ? unsigned(value >> 4)
                                                      : std::max(value >> 4, value & 15);
                if (highest >= entries)
                    RefuseInvalidBitmap();
            }
            if constexpr (FourBit) {
                // Chosen without branches: the position is as often odd as even. From an odd
                // position on, each byte holds the low nibble's index first, and the byte at
                // the position keeps its high nibble.
                const unsigned odd = x % 2;
                const unsigned shift = 4 * odd;
                const auto pattern = std::uint8_t(value << shift | value >> shift);
                const auto kept = std::uint8_t(0xf0 & -odd);
                const auto first = std::uint8_t((held & kept) | (pattern & ~kept));
                std::uint8_t *bytes = row + x / 2;
                FillBlocks(bytes, pattern, count / 2 + 1); // at most one byte more than needed
                bytes[0] = first;
                // Where the run ends at an odd position, its last byte is `pattern` (a run of
                // one from an even position writes only `first`, which then equals it).
                held = pattern;
            } else {
                FillBlocks(row + x, value, count);
            }
            x += count;
            at += 2;
        }
        x_ = x;
        held_ = held;
        return at;
    }

    // `count` indices as the stream packs them (one or two a byte, high nibble first); the
    // caller has checked the room, and that `Block` bytes past the run's can be read.
    void Absolute(const std::uint8_t *indices, std::size_t count)
    {
        if constexpr (FourBit) {
            // From an odd position every index moves one nibble along: the byte at the
            // position keeps its high nibble, then each byte takes the low nibble of one
            // stream byte and the high nibble of the next. From an even one the stream's
            // layout is the picture's; the padding nibble of an odd count lands right of the
            // position and is written again. Eight bytes at a time, reaching at most 7 bytes
            // past the run, and without branches on the parity.
            const unsigned odd = x_ % 2;
            const unsigned shift = 4 * odd;
            const std::uint64_t keep = 0 - std::uint64_t(odd);
            std::uint8_t *bytes = row_ + x_ / 2;
            const std::size_t length = (count + 1 + odd) / 2;
            std::uint64_t carry = held_ >> 4;
            for (std::size_t at = 0; at < length; at += 8) {
                const std::uint64_t word = LoadBigEndian(indices + at);
                StoreBigEndian(bytes + at, (carry << 60 & keep) | word >> shift);
                carry = word & 15;
            }
        } else {
            CopyBlocks(row_ + x_, indices, count);
        }
        x_ += count;
        Hold();
    }

    // Index 0 up to column `to` of this row.
    void SkipTo(std::size_t to)
    {
        if (to == x_)
            return;
        if constexpr (FourBit) {
            if (x_ % 2 == 1)
                row_[x_ / 2] = held_ & 0xf0;
            const std::size_t from = (x_ + 1) / 2;
            std::memset(row_ + from, 0, (to + 1) / 2 - from);
        } else {
            std::memset(row_ + x_, 0, to - x_);
        }
        x_ = to;
        Hold();
    }

    // Index 0 for the rest of the row and its padding; the next row starts.
    void FinishRow()
    {
        std::size_t from = x_;
        if constexpr (FourBit) {
            if (x_ % 2 == 1)
                row_[x_ / 2] = held_ & 0xf0;
            from = (x_ + 1) / 2;
        }
        std::memset(row_ + from, 0, stride_ - from);
        if (row_ != target_)
            std::memcpy(target_, row_, stride_);
        target_ += stride_;
        --rowsLeft_;
        StartRow();
    }

    // Index 0 for `count` whole rows from the start of this one.
    void SkipRows(std::size_t count)
    {
        std::memset(target_, 0, count * stride_);
        target_ += count * stride_;
        rowsLeft_ -= count;
        StartRow();
    }

private:
    // Keeps the byte holding an odd position, whose high nibble is final, in a register: read
    // back from memory it would make every run wait for the previous one's store.
    // At an even position the byte read is not used; it lies in the row or the slack after it.
    void Hold()
    {
        if constexpr (FourBit)
            held_ = row_[x_ / 2];
    }

    void StartRow()
    {
        x_ = 0;
        rowWidth_ = rowsLeft_ > 0 ? width_ : 0;
        row_ = target_;
        if (std::size_t(end_ - target_) < stride_ + Block) {
            scratch_.resize(stride_ + Block);
            row_ = scratch_.data();
        }
    }

    const std::size_t width_;
    const std::size_t stride_;
    std::uint8_t *target_;        // the picture's row
    std::uint8_t *row_ = nullptr; // where it is written: the same, or the scratch row
    std::uint8_t *const end_;
    std::vector<std::uint8_t> scratch_;
    std::size_t rowsLeft_;
    std::size_t rowWidth_ = 0;
    std::size_t x_ = 0;
    std::uint8_t held_ = 0; // 4-bit pictures: the byte at an odd position, as written
};

// `CheckIndices` where the palette is shorter than the indices can reach.
template <bool FourBit, bool CheckIndices>
void Decode(RunLengthFeed &feed, Picture &picture, unsigned entries)
{
    RunLengthCanvas<FourBit> canvas(picture);
    const std::uint8_t *at = nullptr;
    const std::uint8_t *limit = nullptr;
    const std::uint8_t *topUpAt = nullptr; // where fewer than LongestCode bytes are left
    for (;;) {
        // Any code fits in LongestCode bytes; fewer are left only at the end of the stream,
        // where each code's own length is checked.
        if (at >= topUpAt) {
            feed.TopUp(at, limit);
            topUpAt = std::size_t(limit - at) >= LongestCode ? limit - LongestCode : at;
            if (limit - at < 2)
                RefuseInvalidBitmap();
        }
        // Near the end of the stream, one code at a time.
        const std::uint8_t *stop = std::max(topUpAt, at + 1);
        at = canvas.template Runs<CheckIndices>(at, stop, entries);
        if (at >= stop)
            continue;
        const std::uint8_t value = at[1]; // after an escape: what kind of code
        at += 2;
        if (value == 0) { // end of line
            if (!canvas.Inside())
                RefuseInvalidBitmap();
            canvas.FinishRow();
        } else if (value == 1) { // end of bitmap
            if (canvas.Inside()) {
                canvas.FinishRow();
                canvas.SkipRows(canvas.RowsLeft());
            }
            return;
        } else if (value == 2) { // delta: move right and up
            if (limit - at < 2)
                RefuseInvalidBitmap();
            const std::size_t right = at[0];
            const std::size_t up = at[1];
            at += 2;
            if (right > canvas.RoomInRow() || up >= canvas.RowsLeft())
                RefuseInvalidBitmap();
            const std::size_t to = canvas.X() + right;
            if (up > 0) {
                canvas.FinishRow();
                canvas.SkipRows(up - 1);
            }
            canvas.SkipTo(to);
        } else { // absolute: `value` indices follow, padded to a 16-bit boundary
            const std::size_t indices = value;
            if (indices > canvas.RoomInRow())
                RefuseInvalidBitmap();
            const std::size_t bytes = FourBit ? (indices + 1) / 2 : indices;
            const std::size_t padded = bytes + bytes % 2;
            if (std::size_t(limit - at) < padded)
                RefuseInvalidBitmap();
            if (CheckIndices && HighestIndex<FourBit>(at, indices) >= entries)
                RefuseInvalidBitmap();
            canvas.Absolute(at, indices);
            at += padded;
        }
    }
}

} // namespace

void DecodeBmpRunLengths(const BmpSource &source, const BmpLayout &layout, Picture &picture,
                         const ReadProgress &progress)
{
    RunLengthFeed feed(source, layout.PixelOffset, layout.PixelBytes, progress);
    const auto entries = unsigned(layout.PaletteEntries);
    if (layout.Encoding == BmpEncoding::Rle4) {
        if (entries < 16)
            Decode<true, true>(feed, picture, entries);
        else
            Decode<true, false>(feed, picture, entries);
    } else {
        if (entries < 256)
            Decode<false, true>(feed, picture, entries);
        else
            Decode<false, false>(feed, picture, entries);
    }
}
