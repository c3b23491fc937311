#include "decoders/PngDecoder.h"

#include "decoders/BmpHeader.h"
#include "decoders/BmpSource.h"
#include "files/RegularFile.h"
#include "decoders/SampleConversion.h"
#include "errors/Errors.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

// libpng reports errors by longjmp. Every function below that calls into libpng after setjmp
// holds only plain values, so the jump skips no destructor; C++ objects live in the callers.

namespace {

struct PngStream {
    const BmpSource *Source = nullptr;
    std::uint64_t Position = 0;
    std::exception_ptr ReadFailure; // the source's own error, raised once libpng has returned
};

void ReadStream(png_structp png, png_bytep out, size_t length)
{
    auto *stream = static_cast<PngStream *>(png_get_io_ptr(png));
    bool failed = stream->Position > stream->Source->Size() || length > stream->Source->Size() - stream->Position;
    if (!failed) {
        try {
            stream->Source->ReadAt(stream->Position, out, length);
        } catch (...) {
            stream->ReadFailure = std::current_exception();
            failed = true;
        }
    }
    if (failed)
        png_error(png, "read"); // the exception above is gone: nothing is left to destroy
    stream->Position += length;
}

[[noreturn]] void Fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// What the header says, and the rows as libpng hands them over after the transformations set.
struct PngHeader {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int Depth = 0;          // bits per sample as handed over: 1, 2, 4 or 8
    int Channels = 0;       // 1 grey or palette, 2 grey and alpha, 3 BGR, 4 BGRA
    bool Palette = false;
    bool Transparent = false;
    bool Interlaced = false;
    int Passes = 1;
    std::size_t RowBytes = 0;
    std::uint64_t StoredRowBytes = 0; // a row in the file, before its filter byte
    int PaletteEntries = 0;
    png_color Colours[256] = {};
    png_byte Alphas[256] = {};
};

bool ReadHeader(png_structp png, png_infop info, PngHeader *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &header->Width, &header->Height, &depth, &colourType, &interlace, nullptr,
                 nullptr);
    header->StoredRowBytes = (std::uint64_t(header->Width) * std::uint64_t(png_get_channels(png, info))
                                  * std::uint64_t(depth) + 7) / 8;
    header->Palette = colourType == PNG_COLOR_TYPE_PALETTE;
    header->Interlaced = interlace != PNG_INTERLACE_NONE;
    if (header->Palette) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) != 0 && count > 0) {
            header->PaletteEntries = std::min(count, 256);
            std::memcpy(header->Colours, colours, sizeof(png_color) * std::size_t(header->PaletteEntries));
        }
        std::fill_n(header->Alphas, 256, png_byte(255));
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) != 0 && alphas != nullptr && alphaCount > 0) {
            std::memcpy(header->Alphas, alphas, std::size_t(std::min(alphaCount, 256)));
            header->Transparent = true;
        }
    } else if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        // One colour marked transparent: an alpha channel like any other.
        png_set_tRNS_to_alpha(png);
        header->Transparent = true;
    }
    if ((colourType & PNG_COLOR_MASK_ALPHA) != 0)
        header->Transparent = true;
    if (depth == 16)
        png_set_scale_16(png); // rounds to the nearest 8-bit value
    if ((colourType & PNG_COLOR_MASK_COLOR) != 0 && !header->Palette)
        png_set_bgr(png);
    header->Passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    header->Depth = png_get_bit_depth(png, info);
    header->Channels = png_get_channels(png, info);
    header->RowBytes = png_get_rowbytes(png, info);
    return true;
}

// How the rows handed over become the picture's rows.
struct RowPlan {
    std::uint8_t *Pixels = nullptr; // the picture's first row
    std::size_t Stride = 0;
    int Width = 0;
    int Height = 0;
    int Bits = 0;                   // the picture's bits per pixel
    int Passes = 1;
    bool Direct = false;            // libpng writes straight into the picture's rows
    std::uint8_t *Scratch = nullptr;     // one row, or every row for an interlaced file with alpha
    bool WholeScratch = false;
    int Channels = 1;
    int PaletteEntries = 256;       // indices at or above are damage
    int Depth = 8;
    const ReadProgress *Progress = nullptr;
};

// The highest palette index among a row's `width` pixels of `depth` bits.
unsigned HighestIndex(const std::uint8_t *row, int width, int depth)
{
    unsigned highest = 0;
    if (depth == 8) {
        for (int x = 0; x < width; ++x)
            highest = std::max<unsigned>(highest, row[x]);
        return highest;
    }
    const int perByte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (int x = 0; x < width; ++x)
        highest = std::max(highest, unsigned(row[x / perByte] >> (8 - depth * (x % perByte + 1))) & mask);
    return highest;
}

// Grey or colour with alpha, laid on white into the picture's row.
void Composite(const RowPlan &plan, const std::uint8_t *from, std::uint8_t *row)
{
    if (plan.Channels == 2) {
        for (int x = 0; x < plan.Width; ++x, from += 2)
            row[x] = OnWhite(from[0], from[1]);
        return;
    }
    for (int x = 0; x < plan.Width; ++x, from += 4, row += 3) {
        row[0] = OnWhite(from[0], from[3]);
        row[1] = OnWhite(from[1], from[3]);
        row[2] = OnWhite(from[2], from[3]);
    }
}

// A row handed over, made the picture's row y. False for an index past the palette.
bool FinishRow(const RowPlan &plan, int y)
{
    std::uint8_t *row = plan.Pixels + std::size_t(y) * plan.Stride;
    if (!plan.Direct) {
        const std::size_t rowBytes = std::size_t(plan.Width) * std::size_t(plan.Channels);
        Composite(plan, plan.Scratch + (plan.WholeScratch ? std::size_t(y) * rowBytes : 0), row);
    }
    ClearRowEnd(row, plan.Width, plan.Bits, plan.Stride);
    return plan.PaletteEntries >= (1 << plan.Depth) || plan.Channels != 1
           || HighestIndex(row, plan.Width, plan.Depth) < unsigned(plan.PaletteEntries);
}

void Report(const RowPlan &plan, int rowsDone)
{
    if (*plan.Progress && (rowsDone & 255) == 0 && rowsDone < plan.Height)
        (*plan.Progress)(double(rowsDone) / double(plan.Height));
}

// 1: read; 0: libpng failed; -1: an index past the palette.
int ReadRows(png_structp png, const RowPlan *plan)
{
    if (setjmp(png_jmpbuf(png)))
        return 0;
    const std::size_t scratchRow = std::size_t(plan->Width) * std::size_t(plan->Channels);
    for (int pass = 0; pass < plan->Passes; ++pass) {
        const bool last = pass == plan->Passes - 1;
        for (int y = 0; y < plan->Height; ++y) {
            std::uint8_t *target = plan->Direct ? plan->Pixels + std::size_t(y) * plan->Stride
                                                : plan->Scratch + (plan->WholeScratch ? std::size_t(y) * scratchRow : 0);
            png_read_row(png, target, nullptr);
            if (last) {
                if (!FinishRow(*plan, y))
                    return -1;
                Report(*plan, y + 1);
            }
        }
    }
    png_read_end(png, nullptr); // the rest of the file: its checksums and end are checked too
    return 1;
}

struct PngReader {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~PngReader() { png_destroy_read_struct(&Png, Info != nullptr ? &Info : nullptr, nullptr); }
};

std::vector<QRgb> PaletteOnWhite(const PngHeader &header)
{
    std::vector<QRgb> colours;
    for (int i = 0; i < header.PaletteEntries; ++i) {
        const png_color &colour = header.Colours[i];
        const unsigned alpha = header.Alphas[i];
        colours.push_back(qRgb(OnWhite(colour.red, alpha), OnWhite(colour.green, alpha), OnWhite(colour.blue, alpha)));
    }
    return colours;
}

PixelLayout LayoutOf(const PngHeader &header)
{
    if (header.Channels >= 3)
        return PixelLayout::Bgr24;
    if (header.Channels == 2)
        return PixelLayout::Indexed8;
    switch (header.Depth) {
    case 1: return PixelLayout::Indexed1;
    case 2: return PixelLayout::Indexed2;
    case 4: return PixelLayout::Indexed4;
    default: return PixelLayout::Indexed8;
    }
}

// Deflate turns a byte into at most 1032: a file too short for its picture is damaged, and a
// small file cannot make us allocate a huge picture.
constexpr std::uint64_t DeflateExpansion = 1032;

Picture Decode(const BmpSource &source, const ReadProgress &progress, PictureNotes *notes)
{
    PngStream stream;
    stream.Source = &source;
    PngReader reader;
    reader.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
    if (reader.Png == nullptr)
        throw std::bad_alloc();
    reader.Info = png_create_info_struct(reader.Png);
    if (reader.Info == nullptr)
        throw std::bad_alloc();
    png_set_read_fn(reader.Png, &stream, ReadStream);

    const auto refuse = [&stream] {
        if (stream.ReadFailure)
            std::rethrow_exception(stream.ReadFailure);
        RefuseInvalidBitmap();
    };
    PngHeader header;
    if (!ReadHeader(reader.Png, reader.Info, &header))
        refuse();
    if (header.Width == 0 || header.Height == 0 || header.Depth > 8 || header.Channels < 1 || header.Channels > 4
        || (header.Palette && header.PaletteEntries == 0)
        || (header.StoredRowBytes + 1) * header.Height / DeflateExpansion > source.Size())
        refuse();

    const PixelLayout layout = LayoutOf(header);
    const bool composite = header.Channels == 2 || header.Channels == 4;
    Picture picture(int(header.Width), int(header.Height), layout);
    if (header.Palette)
        picture.SetPalette(PaletteOnWhite(header));
    else if (header.Channels <= 2)
        picture.SetPalette(GreyRamp(composite ? 8 : header.Depth, false));

    RowPlan plan;
    plan.Pixels = picture.Data();
    plan.Stride = picture.Stride();
    plan.Width = picture.Width();
    plan.Height = picture.Height();
    plan.Bits = BitsPerPixel(layout);
    plan.Passes = header.Passes;
    plan.Direct = !composite;
    plan.Channels = header.Channels;
    plan.Depth = header.Depth;
    plan.PaletteEntries = header.Palette ? header.PaletteEntries : 256;
    plan.Progress = &progress;
    if (header.Interlaced && plan.Direct) // the passes fill in pixels of rows begun before
        std::memset(picture.Data(), 0, picture.ByteSize());
    std::vector<std::uint8_t> scratch;
    if (composite) {
        // An interlaced file's passes need every row kept until the last: a picture with
        // alpha that is also interlaced takes its rows' size again while it is read.
        plan.WholeScratch = header.Interlaced;
        scratch.resize(header.RowBytes * (plan.WholeScratch ? std::size_t(header.Height) : 1));
        plan.Scratch = scratch.data();
    }
    const int outcome = ReadRows(reader.Png, &plan);
    if (outcome != 1)
        refuse();
    if (notes != nullptr) {
        notes->Pages = 1;
        notes->AlphaOnWhite = header.Transparent;
    }
    if (progress)
        progress(1.0);
    return picture;
}

} // namespace

Picture ReadPngFile(const std::string &path, const ReadProgress &progress, PictureNotes *notes)
{
    const RegularFile file(path);
    return Decode(FileBmpSource(file), progress, notes);
}

Picture DecodePng(const std::uint8_t *bytes, std::size_t size, PictureNotes *notes)
{
    const MemoryBmpSource source(bytes, size);
    return Decode(source, {}, notes);
}
