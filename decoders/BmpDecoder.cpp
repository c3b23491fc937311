#include "decoders/BmpDecoder.h"

#include "decoders/BmpColourProfile.h"
#include "decoders/BmpHeader.h"
#include "decoders/BmpRle.h"
#include "decoders/BmpSource.h"
#include "errors/Errors.h"
#include "files/RegularFile.h"

#include <algorithm>
#include <vector>

namespace {

// Large enough that the system call costs nothing beside the copy, small enough that the rows
// just read are still in the cache when their indices are checked, and that progress moves
// often on a scan of a few hundred megabytes.
constexpr std::size_t ReadChunk = std::size_t(2) << 20;

std::vector<QRgb> ReadPalette(const BmpSource &source, const BmpLayout &layout)
{
    const std::size_t entrySize = std::size_t(layout.PaletteEntrySize);
    std::vector<std::uint8_t> bytes(std::size_t(layout.PaletteEntries) * entrySize);
    source.ReadAt(layout.PaletteOffset, bytes.data(), bytes.size());
    std::vector<QRgb> colours;
    colours.reserve(std::size_t(layout.PaletteEntries));
    for (std::size_t at = 0; at < bytes.size(); at += entrySize)
        colours.push_back(qRgb(bytes[at + 2], bytes[at + 1], bytes[at]));
    return colours;
}

// The highest index in one byte of a `Bits`-bit picture.
template <int Bits>
inline std::uint8_t HighestInByte(std::uint8_t byte)
{
    if constexpr (Bits == 8) {
        return byte;
    } else if constexpr (Bits == 4) {
        return std::max<std::uint8_t>(byte >> 4, byte & 15);
    } else if constexpr (Bits == 2) {
        return std::max(std::max<std::uint8_t>(byte >> 6, (byte >> 4) & 3),
                        std::max<std::uint8_t>((byte >> 2) & 3, byte & 3));
    } else {
        return byte != 0 ? 1 : 0;
    }
}

// The highest index among a row's pixels, its padding left out. Blocks of a fixed length let
// the compiler use vector instructions, so checking costs little beside reading the file.
template <int Bits>
unsigned HighestIndex(const std::uint8_t *row, int width)
{
    constexpr int perByte = 8 / Bits;
    const int whole = width / perByte;
    std::uint8_t highest = 0;
    int at = 0;
    for (; at + 64 <= whole; at += 64) {
        std::uint8_t block = 0;
        for (int i = 0; i < 64; ++i)
            block = std::max(block, HighestInByte<Bits>(row[at + i]));
        highest = std::max(highest, block);
    }
    for (; at < whole; ++at)
        highest = std::max(highest, HighestInByte<Bits>(row[at]));
    if (const int rest = width % perByte; rest > 0) {
        const auto pixels = std::uint8_t(0xff00u >> (rest * Bits)); // the first `rest` fields
        highest = std::max(highest, HighestInByte<Bits>(row[whole] & pixels));
    }
    return highest;
}

// A palette shorter than the indices can reach, whose every index must then be looked at.
bool HasShortPalette(const BmpLayout &layout)
{
    return layout.Bits <= 8 && layout.PaletteEntries < (1 << layout.Bits);
}

// A palette shorter than the indices can reach: each index of the row's pixels (not its
// padding) must name one of its colours.
void CheckIndices(const std::uint8_t *row, int width, int bits, unsigned entries)
{
    unsigned highest = 0;
    switch (bits) {
    case 1: highest = HighestIndex<1>(row, width); break;
    case 2: highest = HighestIndex<2>(row, width); break;
    case 4: highest = HighestIndex<4>(row, width); break;
    default: highest = HighestIndex<8>(row, width); break;
    }
    if (highest >= entries)
        RefuseInvalidBitmap();
}

// The file's rows, padding and all, are the picture's rows: they are read straight into it.
void ReadRows(const BmpSource &source, const BmpLayout &layout, Picture &picture,
              const ReadProgress &progress)
{
    std::uint8_t *data = picture.Data();
    const std::size_t total = picture.ByteSize();
    const std::size_t stride = picture.Stride();
    const bool checkIndices = HasShortPalette(layout);
    int checkedRows = 0;
    std::size_t done = 0;
    while (done < total) {
        const std::size_t length = std::min(ReadChunk, total - done);
        source.ReadAt(layout.PixelOffset + done, data + done, length);
        done += length;
        if (checkIndices) {
            const int completeRows = int(done / stride);
            for (; checkedRows < completeRows; ++checkedRows)
                CheckIndices(data + std::size_t(checkedRows) * stride, layout.Width, layout.Bits,
                             unsigned(layout.PaletteEntries));
        }
        if (done < total && progress)
            progress(double(done) / double(total));
    }
}

// Every pixel of a mapped picture whose palette is short is checked.
void CheckAllIndices(const BmpLayout &layout, const Picture &picture)
{
    if (!HasShortPalette(layout))
        return;
    for (int row = 0; row < layout.Height; ++row)
        CheckIndices(picture.Data() + std::size_t(row) * picture.Stride(), layout.Width, layout.Bits,
                     unsigned(layout.PaletteEntries));
}

Picture Decode(const BmpSource &source, const ReadProgress &progress)
{
    std::uint8_t prefix[BmpHeaderPrefix];
    const std::size_t prefixLength = std::size_t(std::min<std::uint64_t>(source.Size(), sizeof prefix));
    source.ReadAt(0, prefix, prefixLength);
    const BmpLayout layout = ParseBmpHeader(prefix, prefixLength, source.Size());
    CheckColourProfile(source, layout);

    std::vector<QRgb> palette;
    if (layout.PaletteEntries > 0)
        palette = ReadPalette(source, layout);

    const RowOrder order = layout.TopDown ? RowOrder::TopDown : RowOrder::BottomUp;
    Picture picture;
    if (layout.Encoding == BmpEncoding::Uncompressed) {
        // The file's rows are the picture's rows: shown straight from the file cache where
        // the file can be mapped, read into memory where it cannot.
        const std::size_t bytes = Picture::RowBytes(layout.Width, layout.Layout) * std::size_t(layout.Height);
        if (auto rows = source.Map(layout.PixelOffset, bytes, progress)) {
            picture = Picture(layout.Width, layout.Height, layout.Layout, order, std::move(rows));
            CheckAllIndices(layout, picture);
        } else {
            picture = Picture(layout.Width, layout.Height, layout.Layout, order);
            ReadRows(source, layout, picture, progress);
        }
    } else {
        picture = Picture(layout.Width, layout.Height, layout.Layout, order);
        DecodeBmpRunLengths(source, layout, picture, progress);
    }
    if (!palette.empty())
        picture.SetPalette(palette);
    if (layout.Bits == 16 || layout.Bits == 32)
        picture.SetMasks(layout.Masks);
    if (progress)
        progress(1.0);
    return picture;
}

} // namespace

Picture ReadBmpFile(const std::string &path, const ReadProgress &progress)
{
    const RegularFile file(path);
    return Decode(FileBmpSource(file), progress);
}

Picture DecodeBmp(const std::uint8_t *bytes, std::size_t size)
{
    const MemoryBmpSource source(bytes, size);
    return Decode(source, {});
}
