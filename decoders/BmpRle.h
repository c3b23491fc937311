#pragma once
// Run-length encoded bitmaps (RLE8 and RLE4) decoded into an 8 or 4-bit palette picture.

#include "decoders/BmpDecoder.h"
#include "decoders/BmpHeader.h"
#include "decoders/BmpSource.h"

// Decodes the stream `layout` locates in `source` into `picture` (Indexed8 or Indexed4,
// bottom-up, of the layout's size). Every byte of the picture is written: pixels skipped by a
// delta, an end of line or an early end of bitmap become index 0, as the format defines them.
// A run past the end of its row, a move outside the picture, an index past the palette's
// colours or a stream that stops before its end-of-bitmap mark is refused.
void DecodeBmpRunLengths(const BmpSource &source, const BmpLayout &layout, Picture &picture,
                         const ReadProgress &progress);
