#pragma once
// Windows bitmaps (.bmp) read into the picture store at their own depth: 1, 2, 4 and 8-bit
// palette pictures (also run-length encoded), 16 and 32-bit words with channel masks, and
// 24-bit colour. Every size in the headers is checked against the file before anything is
// allocated, and a damaged file is refused rather than shown with made-up pixels.
//
// Raises InOutError when the file cannot be read, PictureError "Bitmap image is not valid" for
// a damaged or inconsistent bitmap, and a PictureError of its own for a picture too large to
// hold or one compressed in a way the program does not read (JPEG, PNG, OS/2 Huffman, RLE24).

#include "picture/Picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Progress of a long read, from 0 to 1, reported now and then while the pixels are read.
using ReadProgress = std::function<void(double fraction)>;

// Reads a Windows bitmap file into a picture at its own depth.
Picture ReadBmpFile(const std::string &path, const ReadProgress &progress = {});

// The same decoding of a bitmap held in memory.
Picture DecodeBmp(const std::uint8_t *bytes, std::size_t size);
