#pragma once
// TIFF scans (.tif, .tiff) read with libtiff into the picture store at their own depth, strip by
// strip or tile by tile, so a picture takes about its decoded size in memory:
// - 1, 2, 4 and 8-bit grey and palette pictures stay indexed (grey as a grey palette,
//   min-is-white as a reversed one), whatever their compression: CCITT G3 and G4, PackBits,
//   LZW, Deflate, JPEG or none;
// - RGB becomes blue-green-red bytes; 16-bit samples are reduced to 8 bits with rounding;
//   an alpha channel is laid on white paper;
// - classic and BigTIFF files, strips and tiles, interleaved or separate planes; rows stored
//   from the bottom (orientation 4) stay so;
// - a multi-page file opens at its first page, and says how many it has.
//
// Raises InOutError when the file cannot be read, PictureError "Bitmap image is not valid" for a
// damaged or cut file, "This TIFF picture is stored in a way QORN Digitizer does not read" for
// colour spaces, sample formats and compressions outside those, and the picture store's own
// PictureError for a picture too large to hold.

#include "decoders/BmpDecoder.h"
#include "decoders/PictureNotes.h"
#include "picture/Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char *UnreadTiff = "This TIFF picture is stored in a way QORN Digitizer does not read";

Picture ReadTiffFile(const std::string &path, const ReadProgress &progress = {},
                     PictureNotes *notes = nullptr);

// The same decoding of a TIFF file held in memory.
Picture DecodeTiff(const std::uint8_t *bytes, std::size_t size, PictureNotes *notes = nullptr);
