#pragma once
// Tiny bitmaps built field by field, for tests that need a file of a particular shape: any
// header size, palette, masks, and a pixel array or run-length stream given byte for byte.

#include <QByteArray>
#include <QRgb>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct BmpFields {
    std::uint32_t HeaderSize = 40; // 12 core, 16 to 64 OS/2, 40, 52, 56, 108, 124
    std::int32_t Width = 1;
    std::int32_t Height = 1;
    std::uint16_t Planes = 1;
    std::uint16_t Bits = 8;
    std::uint32_t Compression = 0;
    std::vector<QRgb> Palette;                 // 3-byte entries after a core header, else 4
    std::optional<std::uint32_t> ColoursUsed;  // when absent: the palette's length
    std::vector<std::uint32_t> Masks;          // in a header of 52 bytes or more, else after it
    QByteArray Pixels;                         // pixel array or run-length stream
    std::optional<std::uint32_t> PixelOffset;  // when absent: right after the palette
    QByteArray Profile;                        // a V5 header's embedded colour profile
};

inline void PutLittle(QByteArray &bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[qsizetype(at) + i] = char((value >> (8 * i)) & 0xff);
}

inline QByteArray BuildBmp(const BmpFields &fields)
{
    QByteArray header(qsizetype(fields.HeaderSize), '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int size) {
        if (at + std::size_t(size) <= fields.HeaderSize) // a short header leaves fields out
            PutLittle(header, at, value, size);
    };
    put(0, fields.HeaderSize, 4);
    if (fields.HeaderSize == 12) {
        put(4, std::uint32_t(fields.Width), 2);
        put(6, std::uint32_t(fields.Height), 2);
        put(8, fields.Planes, 2);
        put(10, fields.Bits, 2);
    } else {
        put(4, std::uint32_t(fields.Width), 4);
        put(8, std::uint32_t(fields.Height), 4);
        put(12, fields.Planes, 2);
        put(14, fields.Bits, 2);
        put(16, fields.Compression, 4);
        put(20, std::uint32_t(fields.Pixels.size()), 4);
        put(24, 2835, 4);
        put(28, 2835, 4);
        put(32, fields.ColoursUsed.value_or(std::uint32_t(fields.Palette.size())), 4);
    }
    QByteArray extra;
    for (std::size_t i = 0; i < fields.Masks.size(); ++i) {
        if (fields.HeaderSize >= 52 && 40 + 4 * i + 4 <= fields.HeaderSize) {
            put(40 + 4 * i, fields.Masks[i], 4);
        } else {
            extra.append(4, '\0');
            PutLittle(extra, std::size_t(extra.size()) - 4, fields.Masks[i], 4);
        }
    }
    for (const QRgb colour : fields.Palette) {
        extra.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        if (fields.HeaderSize != 12)
            extra.append('\0');
    }
    const std::uint32_t offset =
        fields.PixelOffset.value_or(std::uint32_t(14 + header.size() + extra.size()));
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    file += header;
    file += extra;
    // A later offset leaves a gap before the pixels; an earlier one just points back into the
    // headers, which stay whole.
    if (offset > std::uint32_t(file.size()))
        file.append(qsizetype(offset) - file.size(), '\x5a');
    file += fields.Pixels;
    if (!fields.Profile.isEmpty() && fields.HeaderSize == 124) {
        PutLittle(file, 14 + 56, 0x4d424544, 4); // 'MBED': embedded, placed from the header
        PutLittle(file, 14 + 112, std::uint32_t(file.size() - 14), 4);
        PutLittle(file, 14 + 116, std::uint32_t(fields.Profile.size()), 4);
        file += fields.Profile;
    }
    PutLittle(file, 2, std::uint32_t(file.size()), 4);
    PutLittle(file, 10, offset, 4);
    return file;
}

// Rows of `bits`-bit values (indices, or little-endian words) padded to 32-bit words, the
// bottom row first unless `topDown`; `value(x, y)` counts y from the top.
inline QByteArray PackRows(int width, int height, int bits,
                           const std::function<std::uint32_t(int x, int y)> &value,
                           bool topDown = false)
{
    const int stride = (width * bits + 31) / 32 * 4;
    QByteArray rows;
    for (int stored = 0; stored < height; ++stored) {
        const int y = topDown ? stored : height - 1 - stored;
        QByteArray row(stride, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, y);
            if (bits < 8) {
                const int shift = 8 - bits * (x % (8 / bits) + 1);
                row[x * bits / 8] = char(std::uint8_t(row[x * bits / 8]) | (v << shift));
            } else {
                PutLittle(row, std::size_t(x) * std::size_t(bits / 8), v, bits / 8);
            }
        }
        rows += row;
    }
    return rows;
}
