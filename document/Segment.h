#pragma once
// What the document holds: segments of vertices, each vertex where it was digitized on the
// scan and where that lies on the map, with the name and code the user gives a segment.

#include <cstdint>
#include <string>
#include <vector>

struct Vertex {
    std::int32_t PixelX = 0; // screen form: column, row counted down from the top
    std::int32_t PixelY = 0;
    double MapX = 0;         // in the calibration's units, as PixelToMap gave them
    double MapY = 0;
    friend bool operator==(const Vertex &, const Vertex &) = default;
};

struct Segment {
    std::vector<Vertex> Vertices;
    // A closed segment ends where it began: the boundary file and the journal hold its first
    // vertex once more at its end, which is not among Vertices.
    bool Closed = false;
    std::string Name;
    std::string Code;
    friend bool operator==(const Segment &, const Segment &) = default;
};
