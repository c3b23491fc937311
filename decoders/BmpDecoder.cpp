#include "decoders/BmpDecoder.h"

#include "app/Errors.h"
#include "decoders/BmpColourProfile.h"
#include "decoders/BmpHeader.h"
#include "decoders/BmpRle.h"
#include "decoders/BmpSource.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Large enough that the system call costs nothing beside the copy, small enough that progress
// moves often on a scan of a few hundred megabytes.
constexpr std::size_t ReadChunk = std::size_t(4) << 20;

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

// A palette shorter than the indices can reach: each index of the row's pixels (not its
// padding) must name one of its colours.
void CheckIndices(const std::uint8_t *row, int width, int bits, unsigned entries)
{
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const int shift = 8 - bits * (x % perByte + 1);
        if (((row[x / perByte] >> shift) & mask) >= entries)
            RefuseInvalidBitmap();
    }
}

// The file's rows, padding and all, are the picture's rows: they are read straight into it.
void ReadRows(const BmpSource &source, const BmpLayout &layout, Picture &picture,
              const ReadProgress &progress)
{
    std::uint8_t *data = picture.Data();
    const std::size_t total = picture.ByteSize();
    const std::size_t stride = picture.Stride();
    const bool checkIndices =
        layout.Bits <= 8 && layout.PaletteEntries < (1 << layout.Bits);
    int checkedRows = 0;
    std::size_t done = 0;
    while (done < total) {
        const std::size_t length = std::min(ReadChunk, total - done);
        source.ReadAt(layout.PixelOffset + done, data + done, length);
        done += length;
        if (checkIndices) {
            // Rows just read are still in the cache.
            const int completeRows = int(done / stride);
            for (; checkedRows < completeRows; ++checkedRows)
                CheckIndices(data + std::size_t(checkedRows) * stride, layout.Width, layout.Bits,
                             unsigned(layout.PaletteEntries));
        }
        if (done < total && progress)
            progress(double(done) / double(total));
    }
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

    const bool runLengths = layout.Encoding != BmpEncoding::Uncompressed;
    Picture picture(layout.Width, layout.Height, layout.Layout,
                    layout.TopDown ? RowOrder::TopDown : RowOrder::BottomUp);
    if (!palette.empty())
        picture.SetPalette(palette);
    if (layout.Bits == 16 || layout.Bits == 32)
        picture.SetMasks(layout.Masks);
    if (runLengths)
        DecodeBmpRunLengths(source, layout, layout.PaletteEntries, picture, progress);
    else
        ReadRows(source, layout, picture, progress);
    if (progress)
        progress(1.0);
    return picture;
}

std::string NameOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { ::close(descriptor_); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return descriptor_; }

private:
    int descriptor_;
};

} // namespace

Picture ReadBmpFile(const std::string &path, const ReadProgress &progress)
{
    // Non-blocking, so a FIFO named like a bitmap cannot hold the open; it is refused below.
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0)
        throw InOutError::FromErrno(errno, path);
    const Descriptor file(opened);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw InOutError::FromErrno(errno, path);
    if (S_ISDIR(info.st_mode))
        throw InOutError::FromErrno(EISDIR, path);
    if (!S_ISREG(info.st_mode))
        throw PictureError(NameOf(path) + " is not a regular file");
    const FileBmpSource source(file.Get(), std::uint64_t(info.st_size), path);
    return Decode(source, progress);
}

Picture DecodeBmp(const std::uint8_t *bytes, std::size_t size)
{
    const MemoryBmpSource source(bytes, size);
    return Decode(source, {});
}
