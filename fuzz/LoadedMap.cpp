/*
 * Builds a small 24-bit BMP in memory, writes it into the fuzz folder once and loads it once into
 * one shared MapPicture. It resets that picture's canvas on every call, so each input starts from
 * the same drawing surface.
 */
#include "LoadedMap.h"

#include "FuzzFolder.h"

#include <cstdint>

namespace {

// A 24-bit bitmap of 64 x 48 grey pixels: small, so the drawing of far-off points is clipped.
std::string SmallBitmap()
{
    // 192 bytes per row is a multiple of four, so rows need no padding. The file is 54 + 192 × 48
    // = 9270 bytes.
    constexpr std::uint32_t width = 64, height = 48, stride = width * 3;
    constexpr std::uint32_t pixelOffset = 54, fileSize = pixelOffset + stride * height;
    std::string bytes(fileSize, '\x80');
    // Writes `value` little-endian, low byte first: put(2, 9270, 4) stores 0x36, 0x24, 0, 0.
    auto put = [&bytes](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, fileSize, 4);
    put(6, 0, 4);
    put(10, pixelOffset, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, stride * height, 4);
    put(38, 2835, 4);
    put(42, 2835, 4);
    put(46, 0, 4);
    put(50, 0, 4);
    return bytes;
}

} // namespace

std::string LoadedMapPath()
{
    return FuzzPath("map.bmp");
}

MapPicture &LoadedMap()
{
    static MapPicture picture;
    // A static local runs its initialiser only on the first call, so later calls neither rewrite
    // nor reload the file.
    static const bool loaded = [] {
        WriteFuzzFile(LoadedMapPath(), SmallBitmap());
        picture.Load(LoadedMapPath());
        return true;
    }();
    (void)loaded;
    picture.Canvas().Reset(); // as Open leaves it: the pen at (0, 0)
    return picture;
}
