/*
 * Loads a bitmap file into a Picture. The name must end in ".bmp" in any case. The file is opened
 * with the system's own call, so a failed open reports its errno, and a folder is refused. The
 * header is peeked to check that uncompressed pixel data fits in the file. Qt then decodes it, and
 * the result is converted to 32-bit RGB and copied row by row into a Masked32 picture. `progress`
 * hears only 1.0, once, at the end.
 */
#include "app/BitmapFile.h"

#include "app/Errors.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const InvalidBitmap = "Bitmap image is not valid";

std::string ExtensionOf(const std::string &path)
{
    // A dot before the last slash belongs to a folder, so "maps.v1/scan" has no extension, while
    // "scan.BMP" gives "BMP".
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

std::uint32_t Little32(const unsigned char *bytes)
{
    // The top byte is widened first, so shifting it by 24 cannot reach an int's sign bit.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
}

std::uint16_t Little16(const unsigned char *bytes)
{
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

// Qt's reader accepts a bitmap whose pixel data is cut short and hands back an image of
// uninitialised memory; an uncompressed bitmap must hold all the rows its header promises.
void CheckUncompressedLength(const unsigned char *header, std::size_t headerLength,
                             std::int64_t fileSize)
{
    // 26 bytes cover the 14-byte file header and a 12-byte core header up to its bits-per-pixel
    // field at offset 24.
    if (headerLength < 26 || header[0] != 'B' || header[1] != 'M')
        throw PictureError(InvalidBitmap);
    const std::uint32_t pixelOffset = Little32(header + 10);
    const std::uint32_t infoSize = Little32(header + 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned bitsPerPixel = 0;
    std::uint32_t compression = 0;
    // A 12-byte core header holds 16-bit width and height; a header of 40 bytes or more holds
    // signed 32-bit ones and needs 34 bytes to reach the compression field at offset 30.
    if (infoSize == 12) {
        width = Little16(header + 18);
        height = Little16(header + 20);
        bitsPerPixel = Little16(header + 24);
    } else if (infoSize >= 40 && headerLength >= 34) {
        width = static_cast<std::int32_t>(Little32(header + 18));
        // A negative height marks rows stored top-down, hence the absolute value below.
        height = static_cast<std::int32_t>(Little32(header + 22));
        bitsPerPixel = Little16(header + 28);
        compression = Little32(header + 30);
    } else {
        throw PictureError(InvalidBitmap);
    }
    if (width <= 0 || height == 0)
        throw PictureError(InvalidBitmap);
    // Codes 0, 3 and 6 store plain rows; other compressions are left for Qt's reader to judge.
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (!uncompressed || bitsPerPixel == 0)
        return;
    // Rows are padded to a multiple of 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32
    // bytes.
    const std::int64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
    // With a pixel offset of 54 and a height of -5, the file must hold 54 + 32 * 5 = 214 bytes.
    const std::int64_t needed = std::int64_t(pixelOffset) + stride * std::abs(height);
    if (fileSize < needed)
        throw PictureError(InvalidBitmap);
}

} // namespace

Picture LoadBitmapFile(const std::string &path, const std::function<void(double)> &progress)
{
    std::string extension = ExtensionOf(path);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower != "bmp")
        throw PictureError("Unknown picture file extension (." + extension + ")");

    // Opened here rather than by QFile, so a failure keeps the system's reason for it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw InOutError::FromErrno(errno, path);
    // A folder opens for reading too; it is refused as the system refuses to read it.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw InOutError::FromErrno(EISDIR, path);
    }
    QFile file;
    // With AutoCloseHandle, the QFile closes the descriptor itself; only a failed open leaves it
    // to be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw InOutError(InOut::AccessDenied);
    }
    unsigned char header[64] = {};
    // Peeking leaves the read position at 0 for the reader, and a failed peek counts as an empty
    // header, which fails the check.
    const qint64 headerLength = file.peek(reinterpret_cast<char *>(header), sizeof header);
    CheckUncompressedLength(header, headerLength < 0 ? 0 : std::size_t(headerLength), file.size());

    QImageReader::setAllocationLimit(0); // scans are far larger than Qt's default 256 MB limit
    QImageReader reader(&file, "bmp");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw PictureError(InvalidBitmap);
    image.convertTo(QImage::Format_RGB32);
    Picture picture(image.width(), image.height(), PixelLayout::Masked32);
    // After conversion, each pixel is a 0xffRRGGBB word, so these masks pick red, green and blue.
    picture.SetMasks({0xff0000, 0xff00, 0xff});
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), std::size_t(image.width()) * 4, picture.Row(y));
    if (progress)
        progress(1.0);
    return picture;
}
