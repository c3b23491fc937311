#pragma once
// The exact vertices of a segment as the companion file stores them, in one BLOB a segment:
// 24 bytes a vertex, little-endian whatever the machine, field by field: PixelX and PixelY as
// int32, then the IEEE-754 bits of MapX and MapY as uint64. Bits, not numbers, so that a -0
// and a NaN with its payload come back as they went.

#include "document/Segment.h"

#include <cstddef>
#include <vector>

inline constexpr std::size_t BytesPerVertex = 24;

// `bytes` made to hold exactly the encoding of `vertices` (reused by the caller from segment to
// segment, so that a write allocates once).
void EncodeVertices(const std::vector<Vertex> &vertices, std::vector<unsigned char> &bytes);

// The `count` vertices encoded in `bytes`, which holds count × BytesPerVertex of them.
std::vector<Vertex> DecodeVertices(const unsigned char *bytes, std::size_t count);
