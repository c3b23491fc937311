#pragma once
// JPEG scans (.jpg, .jpeg) read with libjpeg-turbo row by row into the picture store: grey
// pictures as 8-bit indices with a grey palette, colour ones as blue-green-red bytes. CMYK
// pictures are converted to RGB by the plain formula (no colour profile), Adobe's inverted
// CMYK included.
//
// Raises InOutError when the file cannot be read, PictureError "Bitmap image is not valid" for a
// damaged or cut file (corrupt data is refused rather than shown patched up), "This JPEG picture
// is stored in a way QORN Digitizer does not read" for a sound file of a kind libjpeg-turbo does
// not decode here (lossless or hierarchical coding, 12- or 16-bit samples, arithmetic coding in
// a build without it), and the picture store's own PictureError for a picture too large to hold.

#include "decoders/BmpDecoder.h"
#include "picture/Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char *UnreadJpeg = "This JPEG picture is stored in a way QORN Digitizer does not read";

Picture ReadJpegFile(const std::string &path, const ReadProgress &progress = {});

// The same decoding of a JPEG file held in memory.
Picture DecodeJpeg(const std::uint8_t *bytes, std::size_t size);
