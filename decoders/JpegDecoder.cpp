#include "decoders/JpegDecoder.h"

#include "decoders/BmpHeader.h"
#include "decoders/BmpSource.h"
#include "files/RegularFile.h"
#include "decoders/SampleConversion.h"
#include "errors/Errors.h"

#include <cstdio> // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <vector>

// libjpeg reports errors by longjmp. Every function below that calls into libjpeg after setjmp
// holds only plain values, so the jump skips no destructor; C++ objects live in the callers.

namespace {

constexpr std::size_t ReadChunk = std::size_t(64) << 10;

struct JpegFailure {
    jpeg_error_mgr Manager; // first: libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf Jump;
};

[[noreturn]] void Fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->Jump, 1);
}

// Warnings about the data mean damage libjpeg would patch over with made-up pixels: refused
// as a damaged bitmap is. Those about harmless oddities (stray bytes between markers, an
// unknown JFIF version) and trace messages pass.
void Message(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
        return;
    default:
        Fail(info);
    }
}

void Silent(j_common_ptr) {}

// Whether libjpeg stopped at a kind of JPEG it does not decode, rather than at damage: the
// coding processes it leaves out (lossless, and hierarchical with its DHP and EXP markers),
// sample precisions other than its own that JPEG defines (12 bits, 16 for lossless), and
// arithmetic coding where the library was built without it. The reserved SOF type 0xC8 and
// any other precision are no kind of JPEG: those files are damaged.
bool UnreadKind(const jpeg_error_mgr &error)
{
    const int parameter = error.msg_parm.i[0];
    switch (error.msg_code) {
    case JERR_SOF_UNSUPPORTED:
        return parameter != 0xC8;
    case JERR_UNKNOWN_MARKER:
        return parameter == 0xDE || parameter == 0xDF;
    case JERR_BAD_PRECISION:
        return parameter == 12 || parameter == 16;
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
        return true;
    default:
        return false;
    }
}

struct JpegStream {
    jpeg_source_mgr Manager; // first, as above
    const BmpSource *Source;
    std::uint64_t Position;
    JOCTET *Buffer;
    std::exception_ptr *ReadFailure;
};

JpegStream &StreamOf(j_decompress_ptr info)
{
    return *reinterpret_cast<JpegStream *>(info->src);
}

void StartSource(j_decompress_ptr) {}

boolean FillBuffer(j_decompress_ptr info)
{
    JpegStream &stream = StreamOf(info);
    const std::uint64_t size = stream.Source->Size();
    const auto length = std::size_t(std::min<std::uint64_t>(ReadChunk, stream.Position < size ? size - stream.Position : 0));
    bool failed = false;
    if (length > 0) {
        try {
            stream.Source->ReadAt(stream.Position, stream.Buffer, length);
        } catch (...) {
            *stream.ReadFailure = std::current_exception();
            failed = true;
        }
    }
    if (failed)
        Fail(reinterpret_cast<j_common_ptr>(info)); // the exception above is gone: nothing to destroy
    if (length == 0) {
        // The file ends early: libjpeg's own way is a warning and an inserted end marker, and
        // the warning refuses the file.
        WARNMS(info, JWRN_JPEG_EOF);
        stream.Buffer[0] = 0xff;
        stream.Buffer[1] = JPEG_EOI;
        stream.Manager.next_input_byte = stream.Buffer;
        stream.Manager.bytes_in_buffer = 2;
        return TRUE;
    }
    stream.Position += length;
    stream.Manager.next_input_byte = stream.Buffer;
    stream.Manager.bytes_in_buffer = length;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count)
{
    JpegStream &stream = StreamOf(info);
    if (count <= 0)
        return;
    if (std::size_t(count) <= stream.Manager.bytes_in_buffer) {
        stream.Manager.next_input_byte += count;
        stream.Manager.bytes_in_buffer -= std::size_t(count);
        return;
    }
    stream.Position += std::uint64_t(count) - stream.Manager.bytes_in_buffer;
    stream.Manager.bytes_in_buffer = 0;
}

void EndSource(j_decompress_ptr) {}

struct JpegShape {
    int Width = 0;
    int Height = 0;
    bool Grey = false;
    bool Cmyk = false;
    bool InvertedCmyk = false; // Adobe's writers store CMYK inverted
};

bool ReadHeader(j_decompress_ptr info, JpegShape *shape)
{
    if (setjmp(reinterpret_cast<JpegFailure *>(info->err)->Jump))
        return false;
    jpeg_read_header(info, TRUE);
    switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
        info->out_color_space = JCS_GRAYSCALE;
        shape->Grey = true;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info->out_color_space = JCS_CMYK;
        shape->Cmyk = true;
        shape->InvertedCmyk = info->saw_Adobe_marker != 0;
        break;
    default:
        info->out_color_space = JCS_EXT_BGR; // the picture store's own byte order
        break;
    }
    jpeg_start_decompress(info);
    shape->Width = int(info->output_width);
    shape->Height = int(info->output_height);
    return true;
}

struct RowPlan {
    std::uint8_t *Pixels = nullptr;
    std::size_t Stride = 0;
    int Bits = 0;
    JpegShape Shape;
    std::uint8_t *Scratch = nullptr; // one CMYK row
    const ReadProgress *Progress = nullptr;
};

std::uint8_t FromCmyk(unsigned colour, unsigned black, bool inverted)
{
    if (!inverted) {
        colour = 255 - colour;
        black = 255 - black;
    }
    return std::uint8_t((colour * black + 127) / 255);
}

void ConvertCmyk(const RowPlan &plan, std::uint8_t *row)
{
    const std::uint8_t *from = plan.Scratch;
    const bool inverted = plan.Shape.InvertedCmyk;
    for (int x = 0; x < plan.Shape.Width; ++x, from += 4, row += 3) {
        row[0] = FromCmyk(from[2], from[3], inverted);
        row[1] = FromCmyk(from[1], from[3], inverted);
        row[2] = FromCmyk(from[0], from[3], inverted);
    }
}

bool ReadRows(j_decompress_ptr info, const RowPlan *plan)
{
    if (setjmp(reinterpret_cast<JpegFailure *>(info->err)->Jump))
        return false;
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        std::uint8_t *row = plan->Pixels + std::size_t(y) * plan->Stride;
        JSAMPROW target = plan->Shape.Cmyk ? plan->Scratch : row;
        if (jpeg_read_scanlines(info, &target, 1) != 1)
            return false;
        if (plan->Shape.Cmyk)
            ConvertCmyk(*plan, row);
        ClearRowEnd(row, plan->Shape.Width, plan->Bits, plan->Stride);
        if (*plan->Progress && ((y + 1) & 255) == 0 && y + 1 < plan->Shape.Height)
            (*plan->Progress)(double(y + 1) / double(plan->Shape.Height));
    }
    jpeg_finish_decompress(info); // reads on to the end marker: a cut file is refused here too
    return true;
}

struct JpegReader {
    jpeg_decompress_struct Info {};
    JpegFailure Failure {};
    JpegStream Stream {};
    bool Created = false;
    ~JpegReader()
    {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
};

bool Create(j_decompress_ptr info)
{
    if (setjmp(reinterpret_cast<JpegFailure *>(info->err)->Jump))
        return false;
    jpeg_create_decompress(info);
    return true;
}

Picture Decode(const BmpSource &source, const ReadProgress &progress)
{
    std::exception_ptr readFailure;
    std::vector<JOCTET> buffer(ReadChunk);
    JpegReader reader;
    reader.Info.err = jpeg_std_error(&reader.Failure.Manager);
    reader.Failure.Manager.error_exit = Fail;
    reader.Failure.Manager.emit_message = Message;
    reader.Failure.Manager.output_message = Silent;
    const auto refuse = [&readFailure, &reader] {
        if (readFailure)
            std::rethrow_exception(readFailure);
        if (UnreadKind(reader.Failure.Manager))
            throw PictureError(UnreadJpeg);
        RefuseInvalidBitmap();
    };
    if (!Create(&reader.Info))
        throw std::bad_alloc(); // creating the decompressor fails only for want of memory
    reader.Created = true;
    reader.Stream.Manager.init_source = StartSource;
    reader.Stream.Manager.fill_input_buffer = FillBuffer;
    reader.Stream.Manager.skip_input_data = SkipInput;
    reader.Stream.Manager.resync_to_restart = jpeg_resync_to_restart;
    reader.Stream.Manager.term_source = EndSource;
    reader.Stream.Source = &source;
    reader.Stream.Buffer = buffer.data();
    reader.Stream.ReadFailure = &readFailure;
    reader.Info.src = &reader.Stream.Manager;

    RowPlan plan;
    if (!ReadHeader(&reader.Info, &plan.Shape))
        refuse();
    const PixelLayout layout = plan.Shape.Grey ? PixelLayout::Indexed8 : PixelLayout::Bgr24;
    Picture picture(plan.Shape.Width, plan.Shape.Height, layout);
    if (plan.Shape.Grey)
        picture.SetPalette(GreyRamp(8, false));
    std::vector<std::uint8_t> cmykRow(plan.Shape.Cmyk ? 4 * std::size_t(plan.Shape.Width) : 0);
    plan.Pixels = picture.Data();
    plan.Stride = picture.Stride();
    plan.Bits = BitsPerPixel(layout);
    plan.Scratch = cmykRow.data();
    plan.Progress = &progress;
    if (!ReadRows(&reader.Info, &plan))
        refuse();
    if (progress)
        progress(1.0);
    return picture;
}

} // namespace

Picture ReadJpegFile(const std::string &path, const ReadProgress &progress)
{
    const RegularFile file(path);
    return Decode(FileBmpSource(file), progress);
}

Picture DecodeJpeg(const std::uint8_t *bytes, std::size_t size)
{
    const MemoryBmpSource source(bytes, size);
    return Decode(source, {});
}
