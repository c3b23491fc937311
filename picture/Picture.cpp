/*
 * Keeps the rows at their stored depth, either in an owned buffer or in a FileMapping, with
 * pixels_ pointing at whichever holds them. SetSize fixes the stride, guards its product with the
 * height and sizes the palette. SetPalette or SetMasks must then prepare the conversion before
 * ConvertSpan turns a span into opaque colours through the palette, a precomputed 16-bit table or
 * the masks.
 */
#include "picture/Picture.h"

#include "errors/Errors.h"
#include "picture/FileMapping.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <string>

namespace {

// The widened 8-bit value of a channel read from a word.
inline unsigned Widen(std::uint32_t word, unsigned shift, std::uint32_t maximum)
{
    // A missing channel has maximum 0; returning early avoids dividing by it.
    if (maximum == 0)
        return 0;
    const std::uint64_t value = (word >> shift) & maximum;
    // Rounded widening: with a 5-bit maximum of 31, value 31 gives 255 and 16 gives (4080 + 15) /
    // 31 = 132. The 64-bit product cannot overflow for 32-bit masks.
    return unsigned((value * 255 + maximum / 2) / maximum);
}

inline std::uint32_t Little32(const std::uint8_t *bytes)
{
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word); // one load: the machine is little-endian
    return word;
}

std::string TooLarge(int width, int height)
{
    return "The picture is too large to hold in memory (" + std::to_string(width) + " x "
           + std::to_string(height) + " pixels)";
}

// Read only by the owned-buffer constructor; mapped pictures keep the file's bytes.
std::optional<std::uint8_t> freshFill;

} // namespace



void Picture::FillNewPicturesForTesting(std::optional<std::uint8_t> fill)
{
    freshFill = fill;
}

int BitsPerPixel(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Indexed1: return 1;
    case PixelLayout::Indexed2: return 2;
    case PixelLayout::Indexed4: return 4;
    case PixelLayout::Indexed8: return 8;
    case PixelLayout::Masked16: return 16;
    case PixelLayout::Bgr24: return 24;
    case PixelLayout::Masked32: return 32;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

Picture::Picture(int width, int height, PixelLayout layout, RowOrder order)
    : order_(order)
{
    // SetSize throws on a non-positive size or an overflowing product, so the allocation size
    // below is valid.
    SetSize(width, height, layout);
    // Left uninitialised on purpose: the decoder writes every byte once.
    owned_.reset(new (std::nothrow) std::uint8_t[stride_ * std::size_t(height)]);
    // With nothrow, a failed allocation gives null instead of std::bad_alloc, which becomes a
    // PictureError naming the size.
    if (owned_ == nullptr)
        throw PictureError(TooLarge(width, height));
    pixels_ = owned_.get();
    if (freshFill)
        std::fill_n(pixels_, stride_ * std::size_t(height), *freshFill);
}

Picture::Picture(int width, int height, PixelLayout layout, RowOrder order,
                 std::unique_ptr<FileMapping> rows)
    : order_(order)
    , mapped_(std::move(rows))
{
    SetSize(width, height, layout);
    // A failed map arrives as null; either that or a mapping shorter than Stride() × height is
    // refused.
    if (mapped_ == nullptr || mapped_->Length() < ByteSize())
        throw PictureError(TooLarge(width, height));
    // Written only by tests; a private mapping keeps such writes from the file.
    pixels_ = const_cast<std::uint8_t *>(mapped_->Data());
}

Picture::Picture() = default;
Picture::~Picture() = default;

Picture::Picture(Picture &&other) noexcept
{
    *this = std::move(other);
}

Picture &Picture::operator=(Picture &&other) noexcept
{
    // The exchanges leave the source empty: null pixels, so IsEmpty holds, and zero size.
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    layout_ = other.layout_;
    order_ = other.order_;
    stride_ = std::exchange(other.stride_, 0);
    pixels_ = std::exchange(other.pixels_, nullptr);
    // The owners move with pixels_, so the pointer keeps addressing memory this object holds.
    owned_ = std::move(other.owned_);
    mapped_ = std::move(other.mapped_);
    palette_ = std::move(other.palette_);
    masks_ = other.masks_;
    words16_ = std::move(other.words16_);
    red_ = other.red_;
    green_ = other.green_;
    blue_ = other.blue_;
    return *this;
}

std::size_t Picture::RowBytes(int width, PixelLayout layout)
{
    // Example: 10 pixels of Bgr24 are 240 bits, rounded up to 8 words, 32 bytes; 10 pixels of
    // Indexed1 take 4 bytes.
    const std::uint64_t bits = std::uint64_t(std::max(width, 0)) * unsigned(BitsPerPixel(layout));
    return std::size_t((bits + 31) / 32 * 4);
}

void Picture::SetSize(int width, int height, PixelLayout layout)
{
    width_ = width;
    height_ = height;
    layout_ = layout;
    if (width <= 0 || height <= 0)
        throw PictureError(TooLarge(width, height));
    stride_ = RowBytes(width, layout);
    if (stride_ > std::numeric_limits<std::size_t>::max() / std::size_t(height))
        throw PictureError(TooLarge(width, height));
    // Indexed4, for example, gets 16 black entries; other layouts leave the palette as it is.
    if (BitsPerPixel(layout) <= 8)
        palette_.assign(std::size_t(1) << BitsPerPixel(layout), qRgb(0, 0, 0));
}

void Picture::SetPalette(const std::vector<QRgb> &colours)
{
    const std::size_t entries = palette_.size();
    // The palette length stays as SetSize made it: extra colours are ignored, missing ones are
    // black, and each is made opaque.
    for (std::size_t index = 0; index < entries; ++index)
        palette_[index] = index < colours.size() ? (colours[index] | 0xff000000u) : qRgb(0, 0, 0);
}

void Picture::SetMasks(const ChannelMasks &masks)
{
    masks_ = masks;
    const auto channel = [](std::uint32_t mask) {
        Channel c;
        if (mask != 0) {
            // Example: mask 0x7c00 gives shift 10 and maximum 31.
            c.Shift = unsigned(std::countr_zero(mask));
            c.Maximum = mask >> c.Shift;
        }
        return c;
    };
    red_ = channel(masks.Red);
    green_ = channel(masks.Green);
    blue_ = channel(masks.Blue);
    // Cleared so that only Masked16 keeps a table. Its 65536 entries turn each 16-bit pixel into
    // one lookup.
    words16_.clear();
    if (layout_ == PixelLayout::Masked16) {
        words16_.resize(65536);
        for (std::uint32_t word = 0; word < 65536; ++word)
            words16_[word] = qRgb(Widen(word, red_.Shift, red_.Maximum),
                                  Widen(word, green_.Shift, green_.Maximum),
                                  Widen(word, blue_.Shift, blue_.Maximum));
    }
}

QRgb Picture::Pixel(int x, int y) const
{
    QRgb colour;
    ConvertSpan(x, y, 1, &colour);
    return colour;
}

void Picture::ConvertSpan(int x, int y, int count, QRgb *out) const
{
    const std::uint8_t *row = Row(y);
    switch (layout_) {
    case PixelLayout::Indexed1: {
        // Whole bytes eight pixels at a time: two-colour sheets are the largest scans.
        const QRgb colours[2] = {palette_[0], palette_[1]};
        int i = 0;
        // Example: x 5, count 20 takes pixels 5 to 7 one at a time, then two whole bytes from x 8,
        // then pixel 24 alone.
        for (; i < count && (x & 7) != 0; ++i, ++x)
            out[i] = colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
        for (; i + 8 <= count; i += 8, x += 8) {
            const unsigned bits = row[x >> 3];
            for (int bit = 0; bit < 8; ++bit)
                out[i + bit] = colours[(bits >> (7 - bit)) & 1];
        }
        for (; i < count; ++i, ++x)
            out[i] = colours[(row[x >> 3] >> (7 - (x & 7))) & 1];
        break;
    }
    case PixelLayout::Indexed2:
        for (int i = 0; i < count; ++i, ++x)
            out[i] = palette_[(row[x >> 2] >> (6 - 2 * (x & 3))) & 3];
        break;
    case PixelLayout::Indexed4:
        for (int i = 0; i < count; ++i, ++x)
            out[i] = palette_[(row[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
        break;
    case PixelLayout::Indexed8:
        row += x;
        for (int i = 0; i < count; ++i)
            out[i] = palette_[row[i]];
        break;
    case PixelLayout::Masked16:
        row += 2 * std::size_t(x);
        for (int i = 0; i < count; ++i)
            out[i] = words16_.empty() ? qRgb(0, 0, 0) : words16_[row[2 * i] | row[2 * i + 1] << 8];
        break;
    case PixelLayout::Bgr24: {
        row += 3 * std::size_t(x);
        // Four pixels from three little-endian words: blue, green, red is 0xRRGGBB as read.
        int i = 0;
        for (; i + 4 <= count; i += 4, row += 12) {
            const std::uint32_t a = Little32(row);
            const std::uint32_t b = Little32(row + 4);
            const std::uint32_t c = Little32(row + 8);
            out[i] = 0xff000000u | (a & 0xffffffu);
            // a holds B0 G0 R0 B1, b G1 R1 B2 G2 and c R2 B3 G3 R3; each pixel's three bytes are
            // shifted together into 0xRRGGBB.
            out[i + 1] = 0xff000000u | a >> 24 | (b & 0xffffu) << 8;
            out[i + 2] = 0xff000000u | b >> 16 | (c & 0xffu) << 16;
            out[i + 3] = 0xff000000u | c >> 8;
        }
        // The remaining one to three pixels, byte by byte.
        for (; i < count; ++i, row += 3)
            out[i] = qRgb(row[2], row[1], row[0]);
        break;
    }
    case PixelLayout::Masked32:
        row += 4 * std::size_t(x);
        // Masks 0xff0000, 0xff00 and 0xff already give 0xRRGGBB in the low bytes, so only alpha is
        // set.
        if (red_.Shift == 16 && red_.Maximum == 255 && green_.Shift == 8 && green_.Maximum == 255
            && blue_.Shift == 0 && blue_.Maximum == 255) {
            for (int i = 0; i < count; ++i)
                out[i] = Little32(row + 4 * i) | 0xff000000u;
        } else {
            for (int i = 0; i < count; ++i) {
                const std::uint32_t word = Little32(row + 4 * i);
                out[i] = qRgb(Widen(word, red_.Shift, red_.Maximum),
                              Widen(word, green_.Shift, green_.Maximum),
                              Widen(word, blue_.Shift, blue_.Maximum));
            }
        }
        break;
    }
}
