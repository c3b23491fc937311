// EncodeVertices and DecodeVertices: byte by byte with shifts, so that the order is the file's
// on any machine; the compiler makes plain loads and stores of them on a little-endian one.

#include "companion/VertexBytes.h"

#include <bit>
#include <cstdint>

namespace {

template <typename Unsigned>
unsigned char *Put(unsigned char *to, Unsigned value)
{
    for (std::size_t i = 0; i < sizeof value; ++i)
        *to++ = static_cast<unsigned char>(value >> (8 * i));
    return to;
}

template <typename Unsigned>
Unsigned Take(const unsigned char *&from)
{
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof value; ++i)
        value |= static_cast<Unsigned>(*from++) << (8 * i);
    return value;
}

} // namespace

void EncodeVertices(const std::vector<Vertex> &vertices, std::vector<unsigned char> &bytes)
{
    bytes.resize(vertices.size() * BytesPerVertex);
    unsigned char *to = bytes.data();
    for (const Vertex &vertex : vertices) {
        to = Put(to, static_cast<std::uint32_t>(vertex.PixelX));
        to = Put(to, static_cast<std::uint32_t>(vertex.PixelY));
        to = Put(to, std::bit_cast<std::uint64_t>(vertex.MapX));
        to = Put(to, std::bit_cast<std::uint64_t>(vertex.MapY));
    }
}

std::vector<Vertex> DecodeVertices(const unsigned char *bytes, std::size_t count)
{
    std::vector<Vertex> vertices(count);
    for (Vertex &vertex : vertices) {
        vertex.PixelX = static_cast<std::int32_t>(Take<std::uint32_t>(bytes));
        vertex.PixelY = static_cast<std::int32_t>(Take<std::uint32_t>(bytes));
        vertex.MapX = std::bit_cast<double>(Take<std::uint64_t>(bytes));
        vertex.MapY = std::bit_cast<double>(Take<std::uint64_t>(bytes));
    }
    return vertices;
}
