#pragma once
// The headers of a Windows bitmap read and checked against the length of the file: what the
// decoder needs to know before it allocates the picture and reads the pixels.

#include "picture/Picture.h"

#include <cstddef>
#include <cstdint>

inline constexpr const char *InvalidBitmap = "Bitmap image is not valid";
[[noreturn]] void RefuseInvalidBitmap();

// Every header the decoder reads lies in the file's first bytes: the 14-byte file header and an
// information header of at most 124 bytes, with the masks that may follow a 40-byte one.
inline constexpr std::size_t BmpHeaderPrefix = 14 + 124;

enum class BmpEncoding : std::uint8_t { Uncompressed, Rle8, Rle4 };

struct BmpLayout {
    int Width = 0;
    int Height = 0;             // rows, always positive
    bool TopDown = false;       // rows stored top row first
    int Bits = 0;               // bits per pixel
    BmpEncoding Encoding = BmpEncoding::Uncompressed;
    PixelLayout Layout = PixelLayout::Bgr24;
    ChannelMasks Masks;         // 16 and 32-bit pictures
    std::uint64_t PaletteOffset = 0;
    int PaletteEntries = 0;     // colours to read, at most 2^Bits; 0 above 8 bits
    int PaletteEntrySize = 4;   // 3 for the core (OS/2 1.x) header
    std::uint64_t PixelOffset = 0;
    std::uint64_t PixelBytes = 0; // the pixel array, or the run-length stream to the end of file
    std::size_t Stride = 0;     // bytes per row of the picture as stored
    std::uint64_t ProfileOffset = 0; // a colour profile embedded in a V5 header, if any
    std::uint64_t ProfileSize = 0;
};

// `prefix` holds the first min(fileSize, BmpHeaderPrefix) bytes of a file of `fileSize` bytes.
// Raises PictureError for anything inconsistent, and for compressions the program does not read.
BmpLayout ParseBmpHeader(const std::uint8_t *prefix, std::size_t prefixLength,
                         std::uint64_t fileSize);
