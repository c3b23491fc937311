#pragma once
// A picture at its own depth: the pixel rows as a file holds them (1, 2, 4 or 8-bit palette
// indices, 16 or 32-bit words whose channels are picked by masks, or blue-green-red bytes),
// so a scan takes about its file's size in memory. Rows may be stored bottom-up, as most
// bitmaps store them; Row(y) always counts from the top. Conversion to 32-bit colour happens
// only for what is painted or asked for.

#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class PixelLayout : std::uint8_t {
    Indexed1, // palette indices, most significant bits first
    Indexed2,
    Indexed4,
    Indexed8,
    Masked16, // little-endian 16-bit words; red, green and blue chosen by ChannelMasks
    Masked32, // little-endian 32-bit words, likewise (alpha is ignored)
    Bgr24,    // blue, green, red bytes
};

enum class RowOrder : std::uint8_t { TopDown, BottomUp };

class FileMapping;

// Contiguous bit masks of the three channels in a 16 or 32-bit word; a zero mask reads as 0.
struct ChannelMasks {
    std::uint32_t Red = 0;
    std::uint32_t Green = 0;
    std::uint32_t Blue = 0;
    bool operator==(const ChannelMasks &) const = default;
};

int BitsPerPixel(PixelLayout layout);

class Picture {
public:
    // An empty picture: no pixels.
    Picture();
    // Rows of `width` pixels padded to whole 32-bit words, as bitmaps pad them. The pixel bytes
    // are left uninitialised for the decoder to fill; an indexed picture starts with an
    // all-black palette and a masked one with no channels. Raises PictureError when the size
    // cannot be held in memory.
    Picture(int width, int height, PixelLayout layout, RowOrder order = RowOrder::TopDown);
    // The same, with the rows as a file holds them, mapped rather than read: `rows` holds at
    // least Stride() x height bytes.
    Picture(int width, int height, PixelLayout layout, RowOrder order,
            std::unique_ptr<FileMapping> rows);
    ~Picture();

    Picture(Picture &&other) noexcept;
    Picture &operator=(Picture &&other) noexcept;

    // The bytes of one row of `width` pixels, padded to whole 32-bit words as bitmaps pad them.
    static std::size_t RowBytes(int width, PixelLayout layout);

    bool IsEmpty() const { return pixels_ == nullptr; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelLayout Layout() const { return layout_; }
    RowOrder Order() const { return order_; }
    std::size_t Stride() const { return stride_; }
    std::size_t ByteSize() const { return stride_ * std::size_t(height_); }

    // The rows as stored (bottom row first for RowOrder::BottomUp).
    std::uint8_t *Data() { return pixels_; }
    const std::uint8_t *Data() const { return pixels_; }
    std::uint8_t *Row(int y) { return pixels_ + StoredRow(y) * stride_; }
    const std::uint8_t *Row(int y) const { return pixels_ + StoredRow(y) * stride_; }

    // Indexed layouts: colours for indices 0, 1, ...; indices past the end show black.
    void SetPalette(const std::vector<QRgb> &colours);
    const std::vector<QRgb> &Palette() const { return palette_; }
    // Masked layouts. Channels are widened to 8 bits with rounding, so full scale is 255.
    void SetMasks(const ChannelMasks &masks);
    const ChannelMasks &Masks() const { return masks_; }

    // Tests only: fill the pixel bytes of every picture created from now on with `fill`, so that
    // a decoder that leaves a byte unwritten shows it as different pixels on two decodings.
    static void FillNewPicturesForTesting(std::optional<std::uint8_t> fill);

    // Opaque 32-bit colour of one pixel (x, y from the top left); both inside the picture.
    QRgb Pixel(int x, int y) const;
    // Opaque 32-bit colours of `count` pixels of row y from column x into `out`.
    void ConvertSpan(int x, int y, int count, QRgb *out) const;

private:
    std::size_t StoredRow(int y) const
    {
        return std::size_t(order_ == RowOrder::BottomUp ? height_ - 1 - y : y);
    }

    int width_ = 0;
    int height_ = 0;
    PixelLayout layout_ = PixelLayout::Bgr24;
    RowOrder order_ = RowOrder::TopDown;
    std::size_t stride_ = 0;
    void SetSize(int width, int height, PixelLayout layout);

    std::uint8_t *pixels_ = nullptr;        // the rows: allocated, or in a file mapping
    std::unique_ptr<std::uint8_t[]> owned_;
    std::unique_ptr<FileMapping> mapped_;
    std::vector<QRgb> palette_;   // 2^bits entries for indexed layouts
    ChannelMasks masks_;
    std::vector<QRgb> words16_;   // Masked16: the colour of every 16-bit word
    struct Channel {
        unsigned Shift = 0;
        std::uint32_t Maximum = 0; // the mask shifted down; 0 for a missing channel
    };
    Channel red_, green_, blue_;
};
