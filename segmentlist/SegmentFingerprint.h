#pragma once
// A fingerprint of a segment for the segment list: two segments that differ in anything a row
// shows (a vertex's map position, the number of vertices, the closure, the name or the code)
// have different fingerprints but for a chance of about 2^-64. Reads each map position once,
// with no arithmetic of lengths; pixels, which no row shows, are not read.

#include "document/Segment.h"

#include <cstdint>

std::uint64_t SegmentFingerprint(const Segment &segment);
