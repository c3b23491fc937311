/*
 * Chooses a decoder by the text after the file name's last dot, compared in lower case, and
 * returns the picture it reads. The caller's notes are cleared first, and only the TIFF and PNG
 * readers are handed notes to fill.
 */
#include "decoders/BitmapFile.h"

#include "decoders/BmpDecoder.h"
#include "decoders/JpegDecoder.h"
#include "decoders/PngDecoder.h"
#include "decoders/TiffDecoder.h"
#include "errors/Errors.h"

#include <algorithm>
#include <cctype>

namespace {

std::string ExtensionOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash lies in a directory name, so "maps.v2/scan" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

} // namespace

Picture LoadBitmapFile(const std::string &path, const std::function<void(double)> &progress,
                       PictureNotes *notes)
{
    const std::string extension = ExtensionOf(path);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    PictureNotes plain;
    // Without caller notes, a local one takes the decoders' notes and is then dropped.
    PictureNotes &told = notes != nullptr ? *notes : plain;
    told = PictureNotes();
    if (lower == "bmp")
        return ReadBmpFile(path, progress);
    if (lower == "tif" || lower == "tiff")
        return ReadTiffFile(path, progress, &told);
    if (lower == "png")
        return ReadPngFile(path, progress, &told);
    if (lower == "jpg" || lower == "jpeg")
        return ReadJpegFile(path, progress);
    // The message keeps the extension's own case, and "scan." gives "(.)".
    throw PictureError("Unknown picture file extension (." + extension + ")");
}
