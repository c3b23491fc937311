/*
 * Writes made-up scanned-map pictures of a chosen size in several Windows bitmap depths, with or
 * without run-length coding, and as G4 or LZW TIFF or 24-bit PNG. MapContent decides which feature
 * lies at each pixel, and Grain adds noise that repeats from run to run. WriteMapScan either
 * writes bitmap bytes itself (headers, palette, rows bottom-up, optional RLE codes) or passes
 * top-first rows from ScanRows to libtiff or libpng. ScanKinds holds each kind's name, default
 * size and depth, and WriteMapScan returns the file's size in bytes.
 */
#include "MapScans.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {

// The numeric values index FeatureColours, and the palette formulas (feature * 32 + shade, feature
// * 2 + grain) depend on them; FeatureCount sizes the colour table.
enum Feature : std::uint8_t { Paper, Woodland, Water, Contour, Road, Grid, FeatureCount };

struct Colour {
    int Red, Green, Blue;
};

constexpr Colour FeatureColours[FeatureCount] = {
    {242, 236, 220}, // paper
    {200, 225, 180}, // woodland tint
    {170, 205, 235}, // water tint
    {170, 110, 60},  // contour lines
    {210, 50, 40},   // roads
    {30, 30, 30},    // kilometre grid
};

// Only lines count as ink on the one-bit kinds; tints and paper are left white.
bool IsInk(std::uint8_t feature)
{
    return feature == Contour || feature == Road || feature == Grid;
}

// Shades and grain push components out of 0..255: paper red 242 plus a shade of 45 gives 287,
// stored as 255.
std::uint8_t Clamped(int value)
{
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Scan grain: a fixed sequence, so the palette file and its run-length twin hold one picture.
class Grain {
public:
    // Three shift-xor steps on 64 bits, then a multiply. The seed is fixed, so each kind that
    // takes one value per pixel in the same order gets the same noise.
    std::uint64_t Next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 2685821657736338717ull;
    }

private:
    // Must not be zero: shifts and xors would keep a zero state at zero.
    std::uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

// What lies at each pixel: lines over tinted areas over paper. Column terms are tabulated so a
// row costs a few comparisons per pixel.
class MapContent {
public:
    // Column terms are computed once here. For x = 0 both sines are 0, so wave is 600 and the
    // contour offset is 600 % 400 = 200.
    MapContent(int width, int height) : width_(width), height_(height)
    {
        constexpr double Turn = 2 * std::numbers::pi;
        gridColumn_.resize(std::size_t(width));
        contourOffset_.resize(std::size_t(width));
        waterColumn_.resize(std::size_t(width));
        woodColumn_.resize(std::size_t(width));
        for (int x = 0; x < width; ++x) {
            const auto at = std::size_t(x);
            // Grid columns are three pixels wide every 1000 pixels; Row applies the same rule to
            // rows.
            gridColumn_[at] = x % 1000 < 3;
            const double wave = 600 + 250 * std::sin(Turn * x / 5000) + 120 * std::sin(Turn * x / 1700);
            contourOffset_[at] = static_cast<std::uint16_t>(static_cast<int>(wave) % ContourSpacing);
            waterColumn_[at] = static_cast<float>(std::sin(Turn * x / 2300));
            woodColumn_[at] = static_cast<float>(std::sin(Turn * x / 3700 + 0.3));
        }
    }

    // The features of row y (0 = top) into `features`.
    void Row(int y, std::uint8_t *features) const
    {
        constexpr double Turn = 2 * std::numbers::pi;
        const bool gridRow = y % 1000 < 3;
        const int contourRow = y % ContourSpacing;
        const float waterRow = static_cast<float>(std::sin(Turn * y / 1900 + 1));
        const float woodRow = static_cast<float>(std::sin(Turn * y / 2900));
        // Starts at 2y mod 3001 and steps by one per column, so it tracks (x + 2y) mod 3001
        // without a division per pixel; a road is the band where it is below 6.
        int roadA = (2 * y) % RoadASpacing;                                        // x + 2y
        // The start is -y mod 4507, kept non-negative by adding a multiple of 4507 above height -
        // 1 (height 9000 gives 4507 * 2 = 9014). It then rises by 3 per column, tracking (3x - y)
        // mod 4507, with bands 9 wide.
        int roadB = (RoadBSpacing * (height_ / RoadBSpacing + 1) - y) % RoadBSpacing; // 3x - y
        for (int x = 0; x < width_; ++x) {
            const auto at = std::size_t(x);
            // Both terms are below 400, so one subtraction wraps their sum. Contour lines are two
            // rows thick and rise and fall with each column's wave.
            int contour = contourRow + contourOffset_[at];
            if (contour >= ContourSpacing)
                contour -= ContourSpacing;
            std::uint8_t feature = Paper;
            // The order sets priority: grid over roads over contours over water over woodland over
            // paper, so lines stay on top of the tints.
            if (gridRow || gridColumn_[at])
                feature = Grid;
            else if (roadA < 6 || roadB < 9)
                feature = Road;
            else if (contour < 2)
                feature = Contour;
            else if (waterColumn_[at] + waterRow > 1.4f)
                feature = Water;
            else if (woodColumn_[at] + woodRow > 0.8f)
                feature = Woodland;
            features[x] = feature;
            if (++roadA == RoadASpacing)
                roadA = 0;
            roadB += 3;
            if (roadB >= RoadBSpacing)
                roadB -= RoadBSpacing;
        }
    }

private:
    static constexpr int ContourSpacing = 400;
    static constexpr int RoadASpacing = 3001;
    static constexpr int RoadBSpacing = 4507;

    int width_;
    int height_;
    std::vector<bool> gridColumn_;
    std::vector<std::uint16_t> contourOffset_;
    std::vector<float> waterColumn_;
    std::vector<float> woodColumn_;
};

// 8-bit: 32 shades of each feature colour (shade 0 the colour itself), then a grey ramp.
std::vector<Colour> Palette8()
{
    std::vector<Colour> palette;
    for (const Colour &colour : FeatureColours)
        for (int shade = 0; shade < 32; ++shade) {
            // Shade 0 is the exact colour. Shades 1..31 move all three components by (shade - 16)
            // * 3, from -45 to +45, and Headers clamps them. The six colours fill 192 entries, and
            // greys 0, 4 ... 252 fill the rest up to 256.
            const int step = shade == 0 ? 0 : (shade - 16) * 3;
            palette.push_back({colour.Red + step, colour.Green + step, colour.Blue + step});
        }
    for (int grey = 0; palette.size() < 256; grey += 4)
        palette.push_back({grey, grey, grey});
    return palette;
}

// 4-bit: each feature colour and a darker grain of it, then four greys.
std::vector<Colour> Palette4()
{
    std::vector<Colour> palette;
    for (const Colour &colour : FeatureColours) {
        palette.push_back(colour);
        // The grain shade is 24 lower in each component. Six pairs give 12 entries, and greys 0,
        // 80, 160 and 240 bring the count to 16.
        palette.push_back({colour.Red - 24, colour.Green - 24, colour.Blue - 24});
    }
    for (int grey = 0; palette.size() < 16; grey += 80)
        palette.push_back({grey, grey, grey});
    return palette;
}

// Least significant byte first, as bitmap headers store it.
void Put16(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void Put32(std::vector<std::uint8_t> &bytes, std::uint32_t value)
{
    Put16(bytes, value & 0xffff);
    Put16(bytes, value >> 16);
}

// File header, BITMAPINFOHEADER (rows bottom-up) and palette.
std::vector<std::uint8_t> Headers(int width, int height, int bits, std::uint32_t compression,
                                  const std::vector<Colour> &palette, std::uint64_t imageBytes)
{
    // A 14-byte file header, a 40-byte info header and four bytes per palette entry: the 8-bit
    // palette gives 14 + 40 + 1024 = 1078.
    const std::uint32_t pixelOffset = 14 + 40 + 4 * std::uint32_t(palette.size());
    const std::uint64_t fileSize = pixelOffset + imageBytes;
    // The bitmap's size field holds only 32 bits.
    if (fileSize > 0xffffffffu)
        throw std::runtime_error("a bitmap file holds at most 4 GB");
    std::vector<std::uint8_t> bytes{'B', 'M'};
    Put32(bytes, std::uint32_t(fileSize));
    Put32(bytes, 0);
    Put32(bytes, pixelOffset);
    Put32(bytes, 40);
    Put32(bytes, std::uint32_t(width));
    // A positive height marks the rows as stored bottom-up, which matches the order WriteMapScan
    // writes them.
    Put32(bytes, std::uint32_t(height));
    Put16(bytes, 1);
    Put16(bytes, std::uint32_t(bits));
    Put32(bytes, compression);
    Put32(bytes, std::uint32_t(imageBytes));
    Put32(bytes, 23622); // 600 dots per inch
    Put32(bytes, 23622);
    Put32(bytes, std::uint32_t(palette.size()));
    Put32(bytes, 0);
    // Palette entries are stored blue, green, red, then a zero byte.
    for (const Colour &colour : palette) {
        bytes.push_back(Clamped(colour.Blue));
        bytes.push_back(Clamped(colour.Green));
        bytes.push_back(Clamped(colour.Red));
        bytes.push_back(0);
    }
    return bytes;
}

// One row of 8-bit indices as RLE8 codes: runs of two or more as encoded runs, anything else
// in absolute runs of three or more (padded to a 16-bit boundary), single bytes as runs of one.
void EncodeRle8Row(const std::uint8_t *pixels, int width, std::vector<std::uint8_t> &codes)
{
    // Example: indices 5 5 5 7 give a run of three, coded as 3, 5; the lone 7 then goes through
    // the absolute branch with a count of 1 and comes out as 1, 7.
    int at = 0;
    while (at < width) {
        int run = 1;
        while (at + run < width && run < 255 && pixels[at + run] == pixels[at])
            ++run;
        if (run >= 2) {
            codes.push_back(std::uint8_t(run));
            codes.push_back(pixels[at]);
            at += run;
            continue;
        }
        // The stretch ends at 255 bytes or just before three equal indices in a row. Because the
        // run above was 1, the first pixel always differs from the next, so at least one pixel is
        // taken.
        int end = at;
        while (end < width && end - at < 255
               && !(end + 2 < width && pixels[end] == pixels[end + 1] && pixels[end] == pixels[end + 2]))
            ++end;
        const int count = end - at;
        // Absolute counts of 0, 1 and 2 after a zero byte are escape codes, so short stretches go
        // out as runs of one.
        if (count < 3) {
            for (int i = at; i < end; ++i) {
                codes.push_back(1);
                codes.push_back(pixels[i]);
            }
        } else {
            codes.push_back(0);
            codes.push_back(std::uint8_t(count));
            codes.insert(codes.end(), pixels + at, pixels + end);
            // Absolute data must fill a whole number of 16-bit words.
            if (count & 1)
                codes.push_back(0);
        }
        at = end;
    }
}

// One row of 4-bit indices (one per byte here) as RLE4 codes, likewise: an encoded run repeats
// one index, an absolute run packs two indices a byte, high nibble first.
void EncodeRle4Row(const std::uint8_t *pixels, int width, std::vector<std::uint8_t> &codes)
{
    int at = 0;
    while (at < width) {
        int run = 1;
        while (at + run < width && run < 255 && pixels[at + run] == pixels[at])
            ++run;
        if (run >= 2) {
            codes.push_back(std::uint8_t(run));
            // Both nibbles hold the same index, so the run repeats that one colour.
            codes.push_back(std::uint8_t(pixels[at] << 4 | pixels[at]));
            at += run;
            continue;
        }
        int end = at;
        while (end < width && end - at < 255
               && !(end + 2 < width && pixels[end] == pixels[end + 1] && pixels[end] == pixels[end + 2]))
            ++end;
        const int count = end - at;
        if (count < 3) {
            for (int i = at; i < end; ++i) {
                codes.push_back(1);
                // A lone index sits in the high nibble of a run of one.
                codes.push_back(std::uint8_t(pixels[i] << 4));
            }
        } else {
            codes.push_back(0);
            codes.push_back(std::uint8_t(count));
            // Five indices pack into three bytes, the last with a zero low nibble; three is odd,
            // so a pad byte follows.
            const int packed = (count + 1) / 2;
            for (int i = 0; i < packed; ++i) {
                const std::uint8_t high = pixels[at + 2 * i];
                const std::uint8_t low = 2 * i + 1 < count ? pixels[at + 2 * i + 1] : 0;
                codes.push_back(std::uint8_t(high << 4 | low));
            }
            if (packed & 1)
                codes.push_back(0);
        }
        at = end;
    }
}

// Errors on close are lost through this deleter, so successful paths release the file and call
// fclose themselves.
struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

[[noreturn]] void WriteFailed(const std::string &path)
{
    // Reads errno, which holds the code of the call that failed just before.
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

// The rows of a scan written by a library, top row first: 1-bit rows with 1 for ink (as a
// min-is-white sheet stores them), or red-green-blue bytes.
class ScanRows {
public:
    ScanRows(ScanKind kind, int width, int height)
        : kind_(kind), width_(width), content_(width, height), features_(std::size_t(width))
    {
    }

    std::size_t RowBytes() const
    {
        // G4 rows take one bit per pixel rounded up to whole bytes (20000 pixels give 2500); the
        // other kinds take three bytes per pixel.
        return kind_ == ScanKind::TiffG4 ? (std::size_t(width_) + 7) / 8 : std::size_t(width_) * 3;
    }

    void Row(int y, std::uint8_t *row)
    {
        content_.Row(y, features_.data());
        // Cleared first because one-bit pixels are ORed into the row.
        std::fill(row, row + RowBytes(), 0);
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t feature = features_[std::size_t(x)];
            const std::uint64_t noise = grain_.Next();
            if (kind_ == ScanKind::TiffG4) {
                // One pixel in 64 (low six noise bits all zero) flips between ink and paper, which
                // speckles both ways; under min-is-white a set bit is ink.
                if (IsInk(feature) != ((noise & 63) == 0))
                    row[std::size_t(x) / 8] |= std::uint8_t(0x80u >> (x % 8));
                continue;
            }
            const Colour &colour = FeatureColours[feature];
            std::uint8_t *pixel = row + 3 * std::size_t(x);
            // Red, green, blue order here, each moved by -8..+7 from its own four bits of noise.
            pixel[0] = Clamped(colour.Red + int(noise >> 8 & 15) - 8);
            pixel[1] = Clamped(colour.Green + int(noise >> 4 & 15) - 8);
            pixel[2] = Clamped(colour.Blue + int(noise & 15) - 8);
        }
    }

private:
    ScanKind kind_;
    int width_;
    MapContent content_;
    Grain grain_;
    std::vector<std::uint8_t> features_;
};

void WriteTiffScan(ScanKind kind, const std::string &path, int width, int height)
{
    struct TiffCloser {
        void operator()(TIFF *tiff) const { TIFFClose(tiff); }
    };
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(path.c_str(), "w"));
    if (!tiff)
        WriteFailed(path);
    const bool sheet = kind == ScanKind::TiffG4;
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, sheet ? 1 : 8);
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, sheet ? 1 : 3);
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, sheet ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, sheet ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    // A G4 sheet is written as one strip; LZW uses strips of 16 rows.
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(sheet ? height : 16));
    TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, 600.0f);
    TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, 600.0f);
    TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    ScanRows rows(kind, width, height);
    std::vector<std::uint8_t> row(rows.RowBytes());
    // Rows are made top first, matching scanline numbers 0 up to height - 1.
    for (int y = 0; y < height; ++y) {
        rows.Row(y, row.data());
        if (TIFFWriteScanline(tiff.get(), row.data(), std::uint32_t(y), 0) != 1)
            WriteFailed(path);
    }
}

// libpng's writer in a frame of plain values, as its longjmp needs.
bool WritePngRows(png_structp png, png_infop info, int width, int height, ScanRows *rows, std::uint8_t *row)
{
    // libpng jumps back here on any error, so the caller sees false and still destroys the
    // structures.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 23622, 23622, PNG_RESOLUTION_METER); // 600 dots per inch
    png_set_compression_level(png, 3); // quicker to write; reading costs the same
    // The header chunks go out before the rows and png_write_end after them.
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        rows->Row(y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

void WritePngScan(const std::string &path, int width, int height)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        WriteFailed(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file.get());
    ScanRows rows(ScanKind::Png24, width, height);
    std::vector<std::uint8_t> row(rows.RowBytes());
    const bool written = WritePngRows(png, info, width, height, &rows, row.data());
    // Destroyed before the result is checked, so nothing is left behind on either path; releasing
    // the file before fclose lets a close error count as a failure without a second close.
    png_destroy_write_struct(&png, &info);
    if (!written || std::fclose(file.release()) != 0)
        WriteFailed(path);
}

} // namespace

const std::vector<ScanKindInfo> &ScanKinds()
{
    // Built once, on the first call. Only the TIFF and PNG entries carry a file extension.
    static const std::vector<ScanKindInfo> kinds{
        {ScanKind::Rgb24, "rgb24", "24-bit", 12000, 9000, 24, false},
        {ScanKind::Rgb32, "rgb32", "32-bit", 12000, 9000, 32, false},
        {ScanKind::Palette8, "pal8", "8-bit palette", 12000, 9000, 8, false},
        {ScanKind::Rle8, "rle8", "RLE8", 12000, 9000, 8, true},
        {ScanKind::Palette4, "pal4", "4-bit palette", 12000, 9000, 4, false},
        {ScanKind::Rle4, "rle4", "RLE4", 12000, 9000, 4, true},
        {ScanKind::Mono1, "mono1", "1-bit A0", 20000, 28000, 1, false},
        {ScanKind::TiffG4, "g4tif", "1-bit G4 TIFF A0", 20000, 28000, 1, false, ".tif"},
        {ScanKind::TiffLzw, "lzwtif", "24-bit LZW TIFF", 12000, 9000, 24, false, ".tif"},
        {ScanKind::Png24, "png24", "24-bit PNG", 12000, 9000, 24, false, ".png"},
    };
    return kinds;
}

const ScanKindInfo &ScanKindNamed(const std::string &name)
{
    // A linear search by short name; an unknown name throws instead of returning a default.
    for (const ScanKindInfo &info : ScanKinds())
        if (name == info.Name)
            return info;
    throw std::runtime_error("unknown picture kind " + name);
}

std::uint64_t OwnDepthBytes(const ScanKindInfo &info)
{
    // Rows padded to 32 bits: 24-bit at 12000 wide gives 36000 bytes a row, and 324,000,000 for
    // 9000 rows.
    const std::uint64_t stride = (std::uint64_t(info.Width) * unsigned(info.BitsPerPixel) + 31) / 32 * 4;
    return stride * std::uint64_t(info.Height);
}

std::uint64_t WriteMapScan(ScanKind kind, const std::string &path, int width, int height)
{
    // A copy, so the size overrides below leave the shared table unchanged.
    ScanKindInfo info = [&] {
        for (const ScanKindInfo &known : ScanKinds())
            if (known.Kind == kind)
                return known;
        throw std::runtime_error("unknown picture kind");
    }();
    // Zero or a negative value keeps the kind's default size.
    if (width > 0)
        info.Width = width;
    if (height > 0)
        info.Height = height;
    if (info.LibraryCompressed()) {
        if (kind == ScanKind::Png24)
            WritePngScan(path, info.Width, info.Height);
        else
            WriteTiffScan(kind, path, info.Width, info.Height);
        // The writers have closed their files by the time they return, so the size on disk is
        // final.
        return std::filesystem::file_size(path);
    }
    const int bits = info.BitsPerPixel;
    // 24 and 32 bits need no palette; one bit uses index 0 for black and 1 for white.
    const std::vector<Colour> palette = bits == 8 ? Palette8()
                                        : bits == 4 ? Palette4()
                                        : bits == 1 ? std::vector<Colour>{{0, 0, 0}, {255, 255, 255}}
                                                    : std::vector<Colour>{};
    // 0 is uncompressed, 1 is RLE8 and 2 is RLE4.
    const std::uint32_t compression = !info.RunLength ? 0 : bits == 8 ? 1 : 2;
    // Row bytes rounded up to a multiple of four, as for OwnDepthBytes.
    const std::size_t stride = (std::size_t(info.Width) * unsigned(bits) + 31) / 32 * 4;

    std::vector<char> buffer(std::size_t(8) << 20); // outlives the file that writes through it
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        WriteFailed(path);
    // Full buffering in 8 MiB blocks keeps small RLE writes from reaching the system one by one.
    std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());

    // Uncompressed sizes are known now; run-length headers are written again at the end.
    std::vector<std::uint8_t> headers =
        Headers(info.Width, info.Height, bits, compression, palette, info.RunLength ? 0 : stride * std::uint64_t(info.Height));
    if (std::fwrite(headers.data(), 1, headers.size(), file.get()) != headers.size())
        WriteFailed(path);

    const MapContent content(info.Width, info.Height);
    Grain grain;
    std::vector<std::uint8_t> features(std::size_t(info.Width));
    std::vector<std::uint8_t> indices(std::size_t(info.Width));
    std::vector<std::uint8_t> row(stride);
    std::vector<std::uint8_t> codes;
    std::uint64_t codeBytes = 0;

    for (int y = info.Height - 1; y >= 0; --y) { // bottom row first
        content.Row(y, features.data());
        // Palette4 and Mono1 OR their bits into the row, and padding bytes must be zero, so each
        // row starts clear.
        std::fill(row.begin(), row.end(), 0);
        // Uncompressed rows are written from row; the run-length branch points these at the codes.
        const std::uint8_t *out = row.data();
        std::size_t outSize = row.size();
        for (int x = 0; x < info.Width; ++x) {
            const std::uint8_t feature = features[std::size_t(x)];
            const std::uint64_t noise = grain.Next();
            switch (kind) {
            case ScanKind::Rgb24:
            case ScanKind::Rgb32: {
                const Colour &colour = FeatureColours[feature];
                // Each pixel takes three or four bytes; the fourth byte of 32-bit pixels stays
                // zero from the fill.
                std::uint8_t *pixel = row.data() + std::size_t(x) * unsigned(bits / 8);
                pixel[0] = Clamped(colour.Blue + int(noise & 15) - 8);
                pixel[1] = Clamped(colour.Green + int(noise >> 4 & 15) - 8);
                pixel[2] = Clamped(colour.Red + int(noise >> 8 & 15) - 8);
                break;
            }
            case ScanKind::Palette8:
            case ScanKind::Rle8: {
                // One pixel in 16 gets a shade of 1..31 taken from 16 higher noise bits; the rest
                // keep the exact colour, which leaves long runs for RLE.
                const int shade = (noise & 15) == 0 ? 1 + int(noise >> 8 & 0xffff) % 31 : 0;
                indices[std::size_t(x)] = std::uint8_t(feature * 32 + shade);
                break;
            }
            case ScanKind::Palette4:
            case ScanKind::Rle4:
                // One pixel in 16 takes the darker grain entry next to its feature's colour.
                indices[std::size_t(x)] = std::uint8_t(feature * 2 + ((noise & 15) == 0 ? 1 : 0));
                break;
            case ScanKind::TiffG4:
            case ScanKind::TiffLzw:
            case ScanKind::Png24:
                break; // written by their libraries above
            case ScanKind::Mono1: {
                // The same speckle rule as ScanRows, but here index 1 is white, so a bit is set
                // for paper.
                const bool ink = IsInk(feature) != ((noise & 63) == 0);
                if (!ink) // index 1 is white
                    row[std::size_t(x) / 8] |= std::uint8_t(0x80u >> (x % 8));
                break;
            }
            }
        }
        if (kind == ScanKind::Palette8) {
            std::copy(indices.begin(), indices.end(), row.begin());
        } else if (kind == ScanKind::Palette4) {
            for (int x = 0; x < info.Width; ++x)
                row[std::size_t(x) / 2] |= std::uint8_t(indices[std::size_t(x)] << (x % 2 == 0 ? 4 : 0));
        } else if (info.RunLength) {
            codes.clear();
            if (bits == 8)
                EncodeRle8Row(indices.data(), info.Width, codes);
            else
                EncodeRle4Row(indices.data(), info.Width, codes);
            // Every row ends with an escape; the top row, written last, ends the bitmap.
            codes.push_back(0);
            codes.push_back(y == 0 ? 1 : 0); // end of bitmap after the top row, else end of line
            out = codes.data();
            outSize = codes.size();
            codeBytes += outSize;
        }
        if (std::fwrite(out, 1, outSize, file.get()) != outSize)
            WriteFailed(path);
    }

    if (info.RunLength) {
        // With the code bytes counted, the headers are written again over the first ones at the
        // start of the file.
        headers = Headers(info.Width, info.Height, bits, compression, palette, codeBytes);
        if (std::fseek(file.get(), 0, SEEK_SET) != 0
            || std::fwrite(headers.data(), 1, headers.size(), file.get()) != headers.size())
            WriteFailed(path);
    }
    // A failed flush is reported as a failed write before the size is returned.
    if (std::fflush(file.get()) != 0)
        WriteFailed(path);
    // Headers plus codes or padded rows: the same bytes that went to the file.
    const std::uint64_t size = headers.size() + (info.RunLength ? codeBytes : stride * std::uint64_t(info.Height));
    if (std::fclose(file.release()) != 0)
        WriteFailed(path);
    return size;
}
