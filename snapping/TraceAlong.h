#pragma once
// Tracing along an existing segment: a shared edge is digitized once, by taking the vertices
// of the neighbour's boundary between two of its vertices, so both polygons hold the very same
// vertices and no sliver lies between them.

#include "document/Segment.h"

#include <cstdint>
#include <vector>

// The vertices of `segment` after vertex `from` up to and including vertex `to`, in the order
// met going from one to the other. An open segment is gone along in the one way it runs; round
// a closed one the shorter way is taken (in pixels; forward when both are as long). Nothing
// when from == to or either is not a vertex of the segment.
std::vector<Vertex> TraceAlong(const Segment &segment, std::uint32_t from, std::uint32_t to);
