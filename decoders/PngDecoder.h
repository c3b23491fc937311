#pragma once
// PNG scans (.png) read with libpng row by row into the picture store at their own depth: grey
// stays grey (1, 2, 4 or 8 bits, with a grey palette), palette pictures stay indexed (1, 2, 4 or
// 8 bits), RGB becomes blue-green-red bytes, 16-bit samples are reduced to 8 bits with
// rounding, and transparency is laid on white paper (the notes say so). Interlaced files are
// read too.
//
// Raises InOutError when the file cannot be read, PictureError "Bitmap image is not valid" for a
// damaged or cut file (a bad checksum, missing data, an index past the palette), and the
// picture store's own PictureError for a picture too large to hold.

#include "decoders/BmpDecoder.h"
#include "decoders/PictureNotes.h"
#include "picture/Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

Picture ReadPngFile(const std::string &path, const ReadProgress &progress = {},
                    PictureNotes *notes = nullptr);

// The same decoding of a PNG file held in memory.
Picture DecodePng(const std::uint8_t *bytes, std::size_t size, PictureNotes *notes = nullptr);
