// The BMP decoder on arbitrary bytes: a bitmap is either refused with the program's own errors
// or decoded, and then decoded alike from memory and from a file, with no byte of the picture
// left unwritten (two decodings into differently filled memory agree).

#include "FuzzFolder.h"

#include "decoders/BmpDecoder.h"
#include "errors/Errors.h"
#include "picture/Picture.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A decoding: the picture, or the error it was refused with.
struct Decoding {
    std::optional<Picture> Decoded;
    std::string Error;
};

template <typename Decode>
Decoding Attempt(Decode decode)
{
    Decoding result;
    try {
        result.Decoded = decode();
    } catch (const DigitizerError &error) {
        // The class belongs to the outcome: a damaged bitmap must not read as a failed read.
        result.Error = std::string(typeid(error).name()) + ": " + error.what();
    }
    return result;
}

// Pictures this large are compared on a sample of rows: the fuzzer's time is better spent on
// other inputs than on converting millions of pixels.
constexpr long long WholeComparisonLimit = 1 << 20;

std::vector<int> RowsToCompare(int height, int width)
{
    std::vector<int> rows;
    if (static_cast<long long>(width) * height <= WholeComparisonLimit) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    } else {
        for (const int y : {0, 1, height / 2, height - 2, height - 1})
            if (y >= 0 && y < height)
                rows.push_back(y);
    }
    return rows;
}

void CompareColours(const Picture &a, const Picture &b, const char *which)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        FuzzFailure(std::string(which) + ": the pictures differ in size");
    std::vector<QRgb> rowA(static_cast<std::size_t>(a.Width())), rowB(rowA.size());
    for (const int y : RowsToCompare(a.Height(), a.Width())) {
        a.ConvertSpan(0, y, a.Width(), rowA.data());
        b.ConvertSpan(0, y, b.Width(), rowB.data());
        if (rowA != rowB)
            FuzzFailure(std::string(which) + ": row " + std::to_string(y) + " differs");
        for (int x = 0; x < a.Width(); x += 97) {
            if (a.Pixel(x, y) != rowA[static_cast<std::size_t>(x)])
                FuzzFailure(std::string(which) + ": Pixel and ConvertSpan disagree at " + std::to_string(x)
                            + "," + std::to_string(y));
        }
    }
}

void CompareStorage(const Picture &a, const Picture &b)
{
    if (a.Layout() != b.Layout() || a.Order() != b.Order() || a.ByteSize() != b.ByteSize())
        FuzzFailure("two decodings from memory differ in layout");
    for (const int y : RowsToCompare(a.Height(), a.Width())) {
        if (std::memcmp(a.Row(y), b.Row(y), Picture::RowBytes(a.Width(), a.Layout())) != 0)
            FuzzFailure("row " + std::to_string(y) + " holds bytes the decoder never wrote");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Picture::FillNewPicturesForTesting(0x00);
    const Decoding zeros = Attempt([&] { return DecodeBmp(data, size); });
    Picture::FillNewPicturesForTesting(0xA5);
    const Decoding pattern = Attempt([&] { return DecodeBmp(data, size); });
    Picture::FillNewPicturesForTesting(std::nullopt);

    const std::string path = FuzzPath("fuzz.bmp");
    WriteFuzzFile(path, data, size);
    const Decoding fromFile = Attempt([&] { return ReadBmpFile(path); });

    if (zeros.Error != pattern.Error)
        FuzzFailure("two decodings from memory end differently: \"" + zeros.Error + "\" and \""
                    + pattern.Error + "\"");
    if (zeros.Decoded.has_value() != fromFile.Decoded.has_value())
        FuzzFailure("memory and file end differently: \"" + zeros.Error + "\" and \"" + fromFile.Error + "\"");
    if (!zeros.Decoded)
        return 0;

    const Picture &picture = *zeros.Decoded;
    if (picture.IsEmpty() || picture.Width() <= 0 || picture.Height() <= 0)
        FuzzFailure("a bitmap decoded to an empty picture");
    CompareStorage(picture, *pattern.Decoded);
    CompareColours(picture, *pattern.Decoded, "two decodings from memory");
    CompareColours(picture, *fromFile.Decoded, "memory and file");
    return 0;
}
