#include "decoders/BmpHeader.h"

#include "errors/Errors.h"

#include <algorithm>
#include <cstdint>

void RefuseInvalidBitmap()
{
    throw PictureError(InvalidBitmap);
}

namespace {

// No scanner comes near a million pixels per metre (about 25,000 dots per inch); a density
// beyond that, or below zero, is not something a writer meant.
constexpr std::int64_t MaximumDensity = 1000000;

// The colour space of a V5 header that says its profile is stored in the file ('MBED').
constexpr std::uint32_t EmbeddedProfile = 0x4d424544;

enum class HeaderKind { Core, Windows, Os2 };

std::uint16_t Little16(const std::uint8_t *bytes)
{
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

std::uint32_t Little32(const std::uint8_t *bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

std::int32_t Signed32(const std::uint8_t *bytes)
{
    return static_cast<std::int32_t>(Little32(bytes));
}

HeaderKind KindOf(std::uint32_t headerSize)
{
    switch (headerSize) {
    case 12:
        return HeaderKind::Core;
    case 40:  // BITMAPINFOHEADER (an OS/2 2.x header cut at 40 bytes reads the same)
    case 52:  // with red, green and blue masks
    case 56:  // and alpha
    case 108: // V4
    case 124: // V5
        return HeaderKind::Windows;
    // OS/2 2.x headers may stop after any of their fields.
    case 16: case 20: case 24: case 28: case 32: case 36:
    case 42: case 44: case 46: case 48: case 60: case 64:
        return HeaderKind::Os2;
    default:
        RefuseInvalidBitmap();
    }
}

bool Contiguous(std::uint32_t mask)
{
    const std::uint32_t lowest = mask & (~mask + 1);
    return mask != 0 && ((mask + lowest) & mask) == 0;
}

// Each colour needs a run of bits of its own inside the word. An empty mask is refused too:
// it would show that colour as black everywhere, which no writer intends.
void CheckMasks(const ChannelMasks &masks, int bits)
{
    const std::uint32_t word = bits == 16 ? 0xffffu : 0xffffffffu;
    for (const std::uint32_t mask : {masks.Red, masks.Green, masks.Blue}) {
        if (!Contiguous(mask) || (mask & ~word) != 0)
            RefuseInvalidBitmap();
    }
    if ((masks.Red & masks.Green) != 0 || (masks.Red & masks.Blue) != 0
        || (masks.Green & masks.Blue) != 0)
        RefuseInvalidBitmap();
}

PixelLayout LayoutFor(int bits)
{
    switch (bits) {
    case 1: return PixelLayout::Indexed1;
    case 2: return PixelLayout::Indexed2;
    case 4: return PixelLayout::Indexed4;
    case 8: return PixelLayout::Indexed8;
    case 16: return PixelLayout::Masked16;
    case 24: return PixelLayout::Bgr24;
    case 32: return PixelLayout::Masked32;
    default: RefuseInvalidBitmap();
    }
}

} // namespace

BmpLayout ParseBmpHeader(const std::uint8_t *prefix, std::size_t prefixLength,
                         std::uint64_t fileSize)
{
    if (prefixLength < 18 || prefixLength > fileSize || prefix[0] != 'B' || prefix[1] != 'M')
        RefuseInvalidBitmap();
    // OS/2 writers put the header size here, so a smaller size is allowed; a larger one means
    // the file has lost its end.
    if (Little32(prefix + 2) > fileSize)
        RefuseInvalidBitmap();
    const std::uint32_t pixelOffset = Little32(prefix + 10);
    const std::uint32_t headerSize = Little32(prefix + 14);
    const HeaderKind kind = KindOf(headerSize);
    if (14 + std::size_t(headerSize) > prefixLength)
        RefuseInvalidBitmap();

    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    int bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::int64_t xDensity = 0;
    std::int64_t yDensity = 0;
    std::uint32_t coloursUsed = 0;
    if (kind == HeaderKind::Core) {
        width = Little16(prefix + 18);
        height = Little16(prefix + 20);
        planes = Little16(prefix + 22);
        bits = Little16(prefix + 24);
    } else {
        width = Signed32(prefix + 18);
        height = Signed32(prefix + 22);
        planes = Little16(prefix + 26);
        bits = Little16(prefix + 28);
        // A short OS/2 header leaves out the fields past its size: they read as zero.
        if (headerSize >= 20)
            compression = Little32(prefix + 30);
        if (headerSize >= 24)
            imageSize = Little32(prefix + 34);
        if (headerSize >= 28)
            xDensity = Signed32(prefix + 38);
        if (headerSize >= 32)
            yDensity = Signed32(prefix + 42);
        if (headerSize >= 36)
            coloursUsed = Little32(prefix + 46);
    }

    BmpLayout layout;
    bool bitFields = false;
    std::uint64_t maskBytes = 0;
    switch (compression) {
    case 0:
        break;
    case 1:
        layout.Encoding = BmpEncoding::Rle8;
        break;
    case 2:
        layout.Encoding = BmpEncoding::Rle4;
        break;
    case 3: // bit fields; to OS/2, Huffman coding
        if (kind == HeaderKind::Os2)
            throw PictureError("This bitmap is compressed with OS/2 Huffman coding, which QORN "
                               "Digitizer does not read");
        bitFields = true;
        maskBytes = 12;
        break;
    case 4: // JPEG; to OS/2, 24-bit run lengths
        if (kind == HeaderKind::Os2)
            throw PictureError("This bitmap is compressed with OS/2 24-bit run lengths, which "
                               "QORN Digitizer does not read");
        throw PictureError("This bitmap holds a JPEG picture, which QORN Digitizer does not read");
    case 5:
        if (kind == HeaderKind::Os2)
            RefuseInvalidBitmap();
        throw PictureError("This bitmap holds a PNG picture, which QORN Digitizer does not read");
    case 6: // bit fields with an alpha mask, which is not used
        if (kind == HeaderKind::Os2)
            RefuseInvalidBitmap();
        bitFields = true;
        maskBytes = 16;
        break;
    default:
        RefuseInvalidBitmap();
    }

    if (planes != 1 || width <= 0 || height == 0 || height < -std::int64_t(INT32_MAX))
        RefuseInvalidBitmap();
    layout.Layout = LayoutFor(bits);
    if ((layout.Encoding == BmpEncoding::Rle8 && bits != 8)
        || (layout.Encoding == BmpEncoding::Rle4 && bits != 4)
        || (bitFields && bits != 16 && bits != 32))
        RefuseInvalidBitmap();
    // Run lengths are defined bottom-up only.
    if (layout.Encoding != BmpEncoding::Uncompressed && height < 0)
        RefuseInvalidBitmap();
    if (xDensity < 0 || yDensity < 0 || xDensity > MaximumDensity || yDensity > MaximumDensity)
        RefuseInvalidBitmap();

    if (headerSize == 124 && Little32(prefix + 70) == EmbeddedProfile) {
        // Placed from the start of the V5 header, and wholly inside the file.
        layout.ProfileOffset = 14 + std::uint64_t(Little32(prefix + 126));
        layout.ProfileSize = Little32(prefix + 130);
        if (layout.ProfileSize == 0 || layout.ProfileOffset > fileSize
            || layout.ProfileSize > fileSize - layout.ProfileOffset)
            RefuseInvalidBitmap();
    }

    layout.Width = int(width);
    layout.Height = int(height < 0 ? -height : height);
    layout.TopDown = height < 0;
    layout.Bits = bits;

    std::uint64_t headersEnd = 14 + std::uint64_t(headerSize);
    if (bits == 16)
        layout.Masks = {0x7c00, 0x03e0, 0x001f};
    else if (bits == 32)
        layout.Masks = {0xff0000, 0x00ff00, 0x0000ff};
    if (bitFields) {
        // The masks sit right after the 40-byte header's fields: inside a larger header, or
        // following a 40-byte one.
        headersEnd = std::max<std::uint64_t>(headersEnd, 54 + maskBytes);
        if (headersEnd > prefixLength)
            RefuseInvalidBitmap();
        layout.Masks = {Little32(prefix + 54), Little32(prefix + 58), Little32(prefix + 62)};
        CheckMasks(layout.Masks, bits);
    }

    layout.PaletteEntrySize = kind == HeaderKind::Core ? 3 : 4;
    layout.PaletteOffset = headersEnd;
    std::uint64_t declared = coloursUsed;
    if (bits <= 8 && (kind == HeaderKind::Core || coloursUsed == 0))
        declared = std::uint64_t(1) << bits;
    // The core header cannot say how many colours it has; OS/2 writers store fewer than the
    // full table, and the pixels then start where the table ends.
    if (kind == HeaderKind::Core && pixelOffset >= headersEnd
        && pixelOffset - headersEnd < declared * 3)
        declared = (pixelOffset - headersEnd) / 3;
    if (headersEnd + declared * std::uint64_t(layout.PaletteEntrySize) > pixelOffset)
        RefuseInvalidBitmap();
    if (bits <= 8) {
        // A table longer than the indices can reach: only the reachable colours are read.
        layout.PaletteEntries = int(std::min<std::uint64_t>(declared, std::uint64_t(1) << bits));
        if (layout.PaletteEntries == 0)
            RefuseInvalidBitmap();
    }

    if (pixelOffset > fileSize)
        RefuseInvalidBitmap();
    layout.PixelOffset = pixelOffset;
    const std::uint64_t available = fileSize - pixelOffset;
    if (imageSize > available)
        RefuseInvalidBitmap();
    const std::uint64_t stride = (std::uint64_t(width) * unsigned(bits) + 31) / 32 * 4;
    layout.Stride = std::size_t(stride);
    if (layout.Encoding == BmpEncoding::Uncompressed) {
        if (stride > available / std::uint64_t(layout.Height))
            RefuseInvalidBitmap();
        layout.PixelBytes = stride * std::uint64_t(layout.Height);
    } else {
        // Two bytes of a run draw at most 255 pixels: a stream too short to cover the picture
        // is damaged, and a tiny file cannot make us allocate a huge picture.
        if (std::uint64_t(width) * std::uint64_t(layout.Height) > available / 2 * 255)
            RefuseInvalidBitmap();
        layout.PixelBytes = available;
    }
    return layout;
}
