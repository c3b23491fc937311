#include "decoders/TiffDecoder.h"

#include "decoders/BmpHeader.h"
#include "decoders/BmpSource.h"
#include "files/RegularFile.h"
#include "decoders/SampleConversion.h"
#include "errors/Errors.h"
#include "picture/FileMapping.h"

#include <sys/mman.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace {

// libtiff reads through this: the bytes, where it stands in them, and what went wrong there.
struct TiffStream {
    const BmpSource *Source = nullptr;
    std::uint64_t Position = 0;
    std::exception_ptr ReadFailure; // the source's own error, raised once libtiff has returned
    std::unique_ptr<FileMapping> Mapping; // the whole file, where its strips are large
};

// libtiff reads a strip whole into a buffer of its own before decoding it: a sheet stored as one
// strip of G4 would hold its compressed bytes beside the picture. From a strip this large on,
// the file is mapped instead and the pages already decoded are let go now and then.
constexpr std::uint64_t LargeStrip = std::uint64_t(1) << 20;

// The mapped file's pages leave memory; those still to be decoded come back from the file
// cache when they are read.
void DropMappedPages(const FileMapping *mapping)
{
    if (mapping != nullptr)
        ::madvise(const_cast<std::uint8_t *>(mapping->Data()), mapping->Length(), MADV_DONTNEED);
}

tmsize_t ReadStream(thandle_t handle, void *buffer, tmsize_t size)
{
    auto &stream = *static_cast<TiffStream *>(handle);
    const std::uint64_t total = stream.Source->Size();
    if (size <= 0 || stream.Position >= total)
        return 0;
    const auto length = std::size_t(std::min<std::uint64_t>(std::uint64_t(size), total - stream.Position));
    try {
        stream.Source->ReadAt(stream.Position, static_cast<std::uint8_t *>(buffer), length);
    } catch (...) {
        // No exception may cross libtiff's C frames: it is kept and raised after they return.
        if (!stream.ReadFailure)
            stream.ReadFailure = std::current_exception();
        return -1;
    }
    stream.Position += length;
    return tmsize_t(length);
}

tmsize_t WriteStream(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t SeekStream(thandle_t handle, toff_t offset, int whence)
{
    auto &stream = *static_cast<TiffStream *>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = stream.Position;
    else if (whence == SEEK_END)
        base = stream.Source->Size();
    else if (whence != SEEK_SET)
        return toff_t(-1);
    if (offset > std::numeric_limits<std::uint64_t>::max() / 2 - base)
        return toff_t(-1);
    stream.Position = base + offset;
    return stream.Position;
}

int CloseStream(thandle_t)
{
    return 0;
}

toff_t StreamSize(thandle_t handle)
{
    return static_cast<TiffStream *>(handle)->Source->Size();
}

int MapStream(thandle_t handle, void **base, toff_t *size)
{
    const auto &stream = *static_cast<TiffStream *>(handle);
    if (stream.Mapping == nullptr)
        return 0;
    *base = const_cast<std::uint8_t *>(stream.Mapping->Data());
    *size = stream.Mapping->Length();
    return 1;
}

void NoUnmapping(thandle_t, void *, toff_t) {}

// libtiff's messages would go to standard error; a failing call is what tells us.
int Quiet(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

struct CloseTiff {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, CloseTiff>;

struct FreeOptions {
    void operator()(TIFFOpenOptions *options) const { TIFFOpenOptionsFree(options); }
};

// No single buffer of libtiff's may outgrow this: strip and tile buffers are far smaller for
// any scan, and a damaged directory must not make it ask for gigabytes.
constexpr tmsize_t LargestLibraryBuffer = tmsize_t(256) << 20;

[[noreturn]] void RefuseUnread()
{
    throw PictureError(UnreadTiff);
}

enum class Alpha : std::uint8_t { None, Premultiplied, Straight };

// How the file's samples become the picture's pixels.
enum class Conversion : std::uint8_t {
    Copy,   // palette indices or grey levels at the picture's own depth
    Grey16, // 16-bit grey reduced to 8 bits
    Grey,   // grey with alpha or further samples: the first sample, laid on white
    Rgb8,   // three 8-bit samples, red first
    Rgb,    // red, green, blue of 8 or 16 bits among further samples, alpha laid on white
};

struct TiffKind {
    int Width = 0;
    int Height = 0;
    int Bits = 0;            // per sample
    int Samples = 0;         // per pixel, extra samples included
    bool SeparatePlanes = false;
    bool WhiteIsZero = false;
    Alpha AlphaSample = Alpha::None; // the sample after the colour samples
    Conversion Convert = Conversion::Copy;
    PixelLayout Layout = PixelLayout::Indexed8;
    RowOrder Order = RowOrder::TopDown;
    std::vector<QRgb> Palette;
};

std::uint16_t Field16(TIFF *tiff, ttag_t tag)
{
    std::uint16_t value = 0;
    TIFFGetFieldDefaulted(tiff, tag, &value);
    return value;
}

std::vector<QRgb> ColourMap(TIFF *tiff, int bits)
{
    std::uint16_t *red = nullptr;
    std::uint16_t *green = nullptr;
    std::uint16_t *blue = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
        RefuseInvalidBitmap();
    const std::size_t entries = std::size_t(1) << bits;
    // Some writers store 8-bit values where 16-bit ones belong: a map without a value above
    // 255 is read as such, or all its colours would be near black.
    bool eightBit = true;
    for (std::size_t i = 0; i < entries; ++i)
        eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    std::vector<QRgb> colours;
    colours.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        if (eightBit)
            colours.push_back(qRgb(red[i], green[i], blue[i]));
        else
            colours.push_back(qRgb(Reduce16(red[i]), Reduce16(green[i]), Reduce16(blue[i])));
    }
    return colours;
}

PixelLayout IndexedLayout(int bits)
{
    switch (bits) {
    case 1: return PixelLayout::Indexed1;
    case 2: return PixelLayout::Indexed2;
    case 4: return PixelLayout::Indexed4;
    default: return PixelLayout::Indexed8;
    }
}

TiffKind KindOf(TIFF *tiff)
{
    TiffKind kind;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1
        || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1
        || TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1 || width == 0 || height == 0
        || width > std::uint32_t(std::numeric_limits<int>::max())
        || height > std::uint32_t(std::numeric_limits<int>::max()))
        RefuseInvalidBitmap();
    kind.Width = int(width);
    kind.Height = int(height);
    kind.Bits = Field16(tiff, TIFFTAG_BITSPERSAMPLE);
    kind.Samples = Field16(tiff, TIFFTAG_SAMPLESPERPIXEL);
    kind.SeparatePlanes = kind.Samples > 1 && Field16(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    if (Field16(tiff, TIFFTAG_ORIENTATION) == ORIENTATION_BOTLEFT)
        kind.Order = RowOrder::BottomUp;

    const std::uint16_t compression = Field16(tiff, TIFFTAG_COMPRESSION);
    switch (compression) {
    case COMPRESSION_NONE: case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: case COMPRESSION_PACKBITS: case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE: case COMPRESSION_JPEG:
        break;
    default:
        RefuseUnread();
    }
    if (!TIFFIsCODECConfigured(compression))
        RefuseUnread();
    const std::uint16_t format = Field16(tiff, TIFFTAG_SAMPLEFORMAT);
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID)
        RefuseUnread();

    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && kind.Bits == 8) {
        // The JPEG codec turns the colours into RGB itself.
        if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1)
            RefuseInvalidBitmap();
        photometric = PHOTOMETRIC_RGB;
    }
    std::uint16_t extraCount = 0;
    std::uint16_t *extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    const int colourSamples = kind.Samples - extraCount;
    if (extraCount > 0 && extraKinds != nullptr) {
        if (extraKinds[0] == EXTRASAMPLE_ASSOCALPHA)
            kind.AlphaSample = Alpha::Premultiplied;
        else if (extraKinds[0] == EXTRASAMPLE_UNASSALPHA)
            kind.AlphaSample = Alpha::Straight;
    }

    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    if (grey && colourSamples == 1) {
        kind.WhiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
        if (kind.Samples == 1 && (kind.Bits == 1 || kind.Bits == 2 || kind.Bits == 4 || kind.Bits == 8)) {
            kind.Layout = IndexedLayout(kind.Bits);
            kind.Palette = GreyRamp(kind.Bits, kind.WhiteIsZero);
        } else if (kind.Samples == 1 && kind.Bits == 16) {
            kind.Convert = Conversion::Grey16;
            kind.Layout = PixelLayout::Indexed8;
            kind.Palette = GreyRamp(8, kind.WhiteIsZero);
        } else if (kind.Bits == 8 || kind.Bits == 16) {
            kind.Convert = Conversion::Grey; // levels turned the right way round while converted
            kind.Layout = PixelLayout::Indexed8;
            kind.Palette = GreyRamp(8, false);
        } else {
            RefuseUnread();
        }
    } else if (photometric == PHOTOMETRIC_PALETTE && kind.Samples == 1
               && (kind.Bits == 1 || kind.Bits == 2 || kind.Bits == 4 || kind.Bits == 8)) {
        kind.Layout = IndexedLayout(kind.Bits);
        kind.Palette = ColourMap(tiff, kind.Bits);
    } else if (photometric == PHOTOMETRIC_RGB && colourSamples == 3 && (kind.Bits == 8 || kind.Bits == 16)) {
        kind.Layout = PixelLayout::Bgr24;
        kind.Convert = kind.Bits == 8 && kind.Samples == 3 ? Conversion::Rgb8 : Conversion::Rgb;
    } else {
        RefuseUnread();
    }
    return kind;
}

// The most a byte of the file can decode to with `compression`, or 0 where no bound is known
// (JPEG's arithmetic coding). A picture larger than its strips can hold is damaged, and a small
// file cannot make us allocate a huge one.
std::uint64_t LargestExpansion(std::uint16_t compression, std::uint64_t rowBytes)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;         // 2 bytes repeat one byte 128 times
    case COMPRESSION_LZW: return 4096;            // a 9 to 12-bit code stands for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;        // Deflate's own limit
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return 8 * rowBytes; // a row costs at least one bit
    default: return 0;
    }
}

std::uint32_t PieceCount(TIFF *tiff)
{
    return TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
}

bool HasLargeStrip(TIFF *tiff)
{
    const std::uint32_t pieces = PieceCount(tiff);
    for (std::uint32_t piece = 0; piece < pieces; ++piece)
        if (TIFFGetStrileByteCount(tiff, piece) >= LargeStrip)
            return true;
    return false;
}

void CheckSizeAgainstFile(TIFF *tiff, const TiffKind &kind, std::uint64_t fileSize)
{
    const std::uint64_t expansion = LargestExpansion(Field16(tiff, TIFFTAG_COMPRESSION),
                                                     std::uint64_t(TIFFScanlineSize64(tiff)) + 1);
    if (expansion == 0)
        return;
    const std::uint32_t pieces = PieceCount(tiff);
    std::uint64_t stored = 0;
    for (std::uint32_t piece = 0; piece < pieces && stored < fileSize; ++piece)
        stored += std::min<std::uint64_t>(TIFFGetStrileByteCount(tiff, piece), fileSize);
    stored = std::min(stored, fileSize);
    const std::uint64_t decoded = (std::uint64_t(kind.Width) * std::uint64_t(kind.Bits) + 7) / 8
                                  * std::uint64_t(kind.Samples) * std::uint64_t(kind.Height);
    if (stored == 0 || decoded / expansion > stored)
        RefuseInvalidBitmap();
}

// One decoding: the file's samples into the picture's rows.
class TiffRows {
public:
    TiffRows(TIFF *tiff, const TiffKind &kind, Picture &picture, const ReadProgress &progress,
             const FileMapping *mapping)
        : tiff_(tiff), kind_(kind), picture_(picture), progress_(progress), mapping_(mapping)
        , sampleBytes_(kind.Bits / 8)
    {
    }

    void Read()
    {
        if (TIFFIsTiled(tiff_))
            ReadTiles();
        else if (kind_.SeparatePlanes)
            ReadPlaneStrips();
        else
            ReadScanlines();
    }

private:
    // Row by row: libtiff reads a strip's compressed bytes a little at a time, so a sheet stored
    // as one strip needs no buffer of its size.
    void ReadScanlines()
    {
        const tmsize_t lineBytes = TIFFScanlineSize(tiff_);
        if (lineBytes <= 0)
            RefuseInvalidBitmap();
        const bool direct = kind_.Convert == Conversion::Copy;
        if (direct && std::size_t(lineBytes) > picture_.Stride())
            RefuseInvalidBitmap();
        std::vector<std::uint8_t> line(direct ? 0 : std::size_t(lineBytes));
        for (int y = 0; y < kind_.Height; ++y) {
            std::uint8_t *row = StoredRow(y);
            std::uint8_t *target = direct ? row : line.data();
            if (TIFFReadScanline(tiff_, target, std::uint32_t(y), 0) < 0)
                RefuseInvalidBitmap();
            if (!direct)
                ConvertSpan(line.data(), row, 0, kind_.Width);
            FinishRow(row);
            Progress(y + 1);
        }
    }

    // Separate planes, strip by strip: the strips of one band of rows, one per plane.
    void ReadPlaneStrips()
    {
        const tmsize_t stripBytes = TIFFStripSize(tiff_);
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::min<std::uint32_t>(rowsPerStrip, std::uint32_t(kind_.Height));
        const tmsize_t planeLine = TIFFScanlineSize(tiff_);
        if (stripBytes <= 0 || rowsPerStrip == 0 || planeLine < tmsize_t(kind_.Width) * sampleBytes_)
            RefuseInvalidBitmap();
        const std::uint32_t stripsPerPlane = TIFFComputeStrip(tiff_, std::uint32_t(kind_.Height - 1), 0) + 1;
        std::vector<std::uint8_t> planes(std::size_t(stripBytes) * std::size_t(kind_.Samples));
        std::vector<std::uint8_t> line(std::size_t(kind_.Width) * std::size_t(kind_.Samples * sampleBytes_));
        for (std::uint32_t strip = 0; strip < stripsPerPlane; ++strip) {
            const int top = int(strip * rowsPerStrip);
            const int rows = std::min(int(rowsPerStrip), kind_.Height - top);
            for (int plane = 0; plane < kind_.Samples; ++plane) {
                const tmsize_t wanted = planeLine * rows;
                if (TIFFReadEncodedStrip(tiff_, strip + std::uint32_t(plane) * stripsPerPlane,
                                         planes.data() + std::size_t(stripBytes) * std::size_t(plane), wanted)
                    != wanted)
                    RefuseInvalidBitmap();
            }
            for (int r = 0; r < rows; ++r) {
                Interleave(planes.data() + std::size_t(planeLine) * std::size_t(r), std::size_t(stripBytes),
                           kind_.Width, line.data());
                std::uint8_t *row = StoredRow(top + r);
                ConvertSpan(line.data(), row, 0, kind_.Width);
                FinishRow(row);
            }
            Progress(top + rows);
        }
    }

    // Tile by tile, a row of tiles at a time; only one tile (one per plane) is held.
    void ReadTiles()
    {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileBytes = TIFFTileSize(tiff_);
        const tmsize_t tileLine = TIFFTileRowSize(tiff_);
        // A tile must start on a whole byte of the picture's row.
        if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileLine <= 0
            || (std::uint64_t(tileWidth) * unsigned(kind_.Bits)) % 8 != 0)
            RefuseInvalidBitmap();
        const int planeCount = kind_.SeparatePlanes ? kind_.Samples : 1;
        std::vector<std::uint8_t> tiles(std::size_t(tileBytes) * std::size_t(planeCount));
        std::vector<std::uint8_t> line(kind_.SeparatePlanes
                                           ? std::size_t(tileWidth) * std::size_t(kind_.Samples * sampleBytes_)
                                           : 0);
        for (std::uint32_t top = 0; top < std::uint32_t(kind_.Height); top += tileHeight) {
            const int rows = int(std::min<std::uint32_t>(tileHeight, std::uint32_t(kind_.Height) - top));
            for (std::uint32_t left = 0; left < std::uint32_t(kind_.Width); left += tileWidth) {
                const int count = int(std::min<std::uint32_t>(tileWidth, std::uint32_t(kind_.Width) - left));
                for (int plane = 0; plane < planeCount; ++plane) {
                    if (TIFFReadTile(tiff_, tiles.data() + std::size_t(tileBytes) * std::size_t(plane), left,
                                     top, 0, std::uint16_t(plane))
                        < 0)
                        RefuseInvalidBitmap();
                }
                for (int r = 0; r < rows; ++r) {
                    const std::uint8_t *samples = tiles.data() + std::size_t(tileLine) * std::size_t(r);
                    if (kind_.SeparatePlanes) {
                        Interleave(samples, std::size_t(tileBytes), count, line.data());
                        samples = line.data();
                    }
                    ConvertSpan(samples, StoredRow(int(top) + r), int(left), count);
                }
            }
            for (int r = 0; r < rows; ++r)
                FinishRow(StoredRow(int(top) + r));
            Progress(int(top) + rows);
        }
    }

    // Pixels of separate planes, `planeBytes` apart, side by side as interleaved samples.
    void Interleave(const std::uint8_t *first, std::size_t planeBytes, int count, std::uint8_t *out) const
    {
        for (int x = 0; x < count; ++x) {
            for (int plane = 0; plane < kind_.Samples; ++plane) {
                std::memcpy(out, first + std::size_t(plane) * planeBytes + std::size_t(x) * std::size_t(sampleBytes_),
                            std::size_t(sampleBytes_));
                out += sampleBytes_;
            }
        }
    }

    unsigned Sample(const std::uint8_t *samples, std::size_t index) const
    {
        if (kind_.Bits == 8)
            return samples[index];
        std::uint16_t value; // libtiff hands 16-bit samples over in the machine's byte order
        std::memcpy(&value, samples + 2 * index, sizeof value);
        return Reduce16(value);
    }

    // Alpha `alpha` of the colour sample `value`, laid on white.
    std::uint8_t Composite(unsigned value, unsigned alpha) const
    {
        switch (kind_.AlphaSample) {
        case Alpha::Straight: return OnWhite(value, alpha);
        case Alpha::Premultiplied: return std::uint8_t(std::min(255u, value + 255u - alpha));
        case Alpha::None: break;
        }
        return std::uint8_t(value);
    }

    // `count` pixels of interleaved samples into the picture's row from column `left`.
    void ConvertSpan(const std::uint8_t *samples, std::uint8_t *row, int left, int count) const
    {
        const std::size_t perPixel = std::size_t(kind_.Samples);
        switch (kind_.Convert) {
        case Conversion::Copy:
            std::memcpy(row + std::size_t(left) * std::size_t(kind_.Bits) / 8, samples,
                        (std::size_t(count) * std::size_t(kind_.Bits) + 7) / 8);
            break;
        case Conversion::Grey16:
            for (int x = 0; x < count; ++x)
                row[left + x] = Sample(samples, std::size_t(x));
            break;
        case Conversion::Grey:
            for (int x = 0; x < count; ++x) {
                unsigned level = Sample(samples, std::size_t(x) * perPixel);
                if (kind_.WhiteIsZero)
                    level = 255 - level;
                const unsigned alpha = kind_.AlphaSample == Alpha::None ? 255 : Sample(samples, std::size_t(x) * perPixel + 1);
                row[left + x] = Composite(level, alpha);
            }
            break;
        case Conversion::Rgb8: {
            std::uint8_t *out = row + 3 * std::size_t(left);
            for (int x = 0; x < count; ++x, samples += 3, out += 3) {
                out[0] = samples[2];
                out[1] = samples[1];
                out[2] = samples[0];
            }
            break;
        }
        case Conversion::Rgb: {
            std::uint8_t *out = row + 3 * std::size_t(left);
            for (int x = 0; x < count; ++x, out += 3) {
                const std::size_t at = std::size_t(x) * perPixel;
                const unsigned alpha = kind_.AlphaSample == Alpha::None ? 255 : Sample(samples, at + 3);
                out[0] = Composite(Sample(samples, at + 2), alpha);
                out[1] = Composite(Sample(samples, at + 1), alpha);
                out[2] = Composite(Sample(samples, at), alpha);
            }
            break;
        }
        }
    }

    // Rows as the file stores them: from the bottom when its orientation says so, as the
    // picture then stores them too.
    std::uint8_t *StoredRow(int index) { return picture_.Data() + std::size_t(index) * picture_.Stride(); }

    void FinishRow(std::uint8_t *row) const
    {
        ClearRowEnd(row, kind_.Width, BitsPerPixel(kind_.Layout), picture_.Stride());
    }

    // Now and then, not for every row: the window repaints its progress at most so often.
    void Progress(int rowsDone)
    {
        if (rowsDone < nextReport_ || rowsDone >= kind_.Height)
            return;
        nextReport_ = rowsDone + 256;
        DropMappedPages(mapping_);
        if (progress_)
            progress_(double(rowsDone) / double(kind_.Height));
    }

    TIFF *tiff_;
    const TiffKind &kind_;
    Picture &picture_;
    const ReadProgress &progress_;
    const FileMapping *mapping_;
    int sampleBytes_;
    int nextReport_ = 256;
};

// libtiff reads a directory cut short before its last field, the offset of the next one, as the
// last directory; a file cut there has lost its end all the same.
void CheckDirectoryEnd(TIFF *tiff, const BmpSource &source)
{
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    const std::uint64_t start = TIFFCurrentDirOffset(tiff);
    std::uint8_t count[8] = {};
    const std::size_t countBytes = big ? 8 : 2;
    if (start > source.Size() || countBytes > source.Size() - start)
        RefuseInvalidBitmap();
    source.ReadAt(start, count, countBytes);
    std::uint64_t entries = 0;
    for (std::size_t i = countBytes; i-- > 0;)
        entries = entries << 8 | count[i];
    if (TIFFIsByteSwapped(tiff)) {
        entries = big ? __builtin_bswap64(entries) : __builtin_bswap16(std::uint16_t(entries));
    }
    const std::uint64_t length = countBytes + entries * (big ? 20 : 12) + (big ? 8 : 4);
    if (entries > source.Size() || length > source.Size() - start)
        RefuseInvalidBitmap();
}

Picture DecodeFirstPage(TIFF *tiff, const BmpSource &source, const ReadProgress &progress, PictureNotes *notes,
                        const FileMapping *mapping)
{
    CheckDirectoryEnd(tiff, source);
    const TiffKind kind = KindOf(tiff);
    CheckSizeAgainstFile(tiff, kind, source.Size());
    Picture picture(kind.Width, kind.Height, kind.Layout, kind.Order);
    picture.SetPalette(kind.Palette);
    TiffRows(tiff, kind, picture, progress, mapping).Read();
    if (notes != nullptr) {
        notes->Pages = std::max(1, int(TIFFNumberOfDirectories(tiff)));
        notes->AlphaOnWhite = kind.AlphaSample != Alpha::None;
    }
    if (progress)
        progress(1.0);
    return picture;
}

TiffFile Open(TiffStream &stream, const char *mode)
{
    const std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
    if (options == nullptr)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), LargestLibraryBuffer);
    stream.Position = 0;
    TiffFile tiff(TIFFClientOpenExt("picture", mode, &stream, ReadStream, WriteStream, SeekStream, CloseStream,
                                    StreamSize, MapStream, NoUnmapping, options.get()));
    if (tiff == nullptr)
        RefuseInvalidBitmap();
    return tiff;
}

Picture Decode(const BmpSource &source, const ReadProgress &progress, PictureNotes *notes)
{
    TiffStream stream;
    stream.Source = &source;
    try {
        {
            // "m": read, never map, unless the strips ask for it below.
            const TiffFile tiff = Open(stream, "rm");
            if (!HasLargeStrip(tiff.get()))
                return DecodeFirstPage(tiff.get(), source, progress, notes, nullptr);
        }
        stream.Mapping = source.Map(0, std::size_t(source.Size()), {});
        DropMappedPages(stream.Mapping.get()); // mapping reads the file in: it is not needed yet
        const TiffFile tiff = Open(stream, stream.Mapping != nullptr ? "r" : "rm");
        return DecodeFirstPage(tiff.get(), source, progress, notes, stream.Mapping.get());
    } catch (const PictureError &) {
        // A read that failed underneath libtiff is the true cause.
        if (stream.ReadFailure)
            std::rethrow_exception(stream.ReadFailure);
        throw;
    }
}

} // namespace

Picture ReadTiffFile(const std::string &path, const ReadProgress &progress, PictureNotes *notes)
{
    const RegularFile file(path);
    return Decode(FileBmpSource(file), progress, notes);
}

Picture DecodeTiff(const std::uint8_t *bytes, std::size_t size, PictureNotes *notes)
{
    const MemoryBmpSource source(bytes, size);
    return Decode(source, {}, notes);
}
