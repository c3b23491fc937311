#pragma once
// Sample arithmetic the TIFF and PNG decoders share: 16-bit samples reduced to 8 bits, grey
// ramps as palettes, and transparent pixels laid on white paper.

#include <QRgb>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The 8-bit sample nearest to a 16-bit one (65535 is full scale in both).
inline std::uint8_t Reduce16(unsigned value)
{
    return std::uint8_t((value * 255u + 32767u) / 65535u);
}

// A colour sample `value` with opacity `alpha` (255 opaque) over white, rounded.
inline std::uint8_t OnWhite(unsigned value, unsigned alpha)
{
    return std::uint8_t((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Grey levels from black (index 0) to white for `bits`-bit samples; reversed when the lowest
// sample is white.
inline std::vector<QRgb> GreyRamp(int bits, bool lowestIsWhite)
{
    const unsigned top = (1u << bits) - 1;
    std::vector<QRgb> colours;
    colours.reserve(top + 1);
    for (unsigned index = 0; index <= top; ++index) {
        const unsigned level = (lowestIsWhite ? top - index : index) * 255u / top;
        colours.push_back(qRgb(int(level), int(level), int(level)));
    }
    return colours;
}

// The bits past a row's last pixel and the row's padding set to zero, whatever the file held.
inline void ClearRowEnd(std::uint8_t *row, int width, int bitsPerPixel, std::size_t stride)
{
    const std::size_t bits = std::size_t(width) * std::size_t(bitsPerPixel);
    std::size_t used = bits / 8;
    if (const unsigned rest = unsigned(bits % 8); rest != 0) {
        row[used] &= std::uint8_t(0xff00u >> rest);
        ++used;
    }
    std::fill(row + used, row + stride, std::uint8_t(0));
}
