/*
 * Converts a JournalRecord to and from its 25-byte journal form: a start-flag byte, two 32-bit
 * pixel coordinates, then two doubles as their raw bit patterns. Each value is written
 * little-endian by shifting, so the file reads the same on any host. Serialise and Deserialise
 * share the offsets, so a record comes back exactly as it was stored.
 */
#include "digitizing/JournalRecord.h"

#include <bit>
#include <limits>

namespace {

// Little-endian whatever the host: each byte is placed by shifting, never by copying memory.
void PutUnsigned32(std::uint8_t *out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutUnsigned64(std::uint8_t *out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetUnsigned32(const std::uint8_t *in)
{
    std::uint32_t value = 0;
    // Reading from the highest byte down means bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

std::uint64_t GetUnsigned64(const std::uint8_t *in)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

constexpr std::size_t StartFlagOffset = 0;
constexpr std::size_t PixelXOffset = 1;
constexpr std::size_t PixelYOffset = 5;
constexpr std::size_t MapXOffset = 9;
constexpr std::size_t MapYOffset = 17;
// The offsets pack the fields with no padding: 1 + 4 + 4 + 8 + 8 = 25, which this ties to Size.
static_assert(MapYOffset + sizeof(double) == JournalRecord::Size);
// bit_cast needs an 8-byte IEEE 754 double, so the stored bits mean the same number everywhere.
static_assert(sizeof(double) == sizeof(std::uint64_t) && std::numeric_limits<double>::is_iec559);

} // namespace

JournalRecord::Bytes JournalRecord::Serialise() const
{
    Bytes bytes{};
    bytes[StartFlagOffset] = StartFlag;
    PutUnsigned32(bytes.data() + PixelXOffset, static_cast<std::uint32_t>(PixelX));
    PutUnsigned32(bytes.data() + PixelYOffset, static_cast<std::uint32_t>(PixelY));
    PutUnsigned64(bytes.data() + MapXOffset, std::bit_cast<std::uint64_t>(MapX));
    PutUnsigned64(bytes.data() + MapYOffset, std::bit_cast<std::uint64_t>(MapY));
    return bytes;
}

JournalRecord JournalRecord::Deserialise(const std::uint8_t *bytes)
{
    JournalRecord record;
    record.StartFlag = bytes[StartFlagOffset];
    // The cast back to int32 restores negative coordinates: -1 is stored as FF FF FF FF.
    record.PixelX = static_cast<std::int32_t>(GetUnsigned32(bytes + PixelXOffset));
    record.PixelY = static_cast<std::int32_t>(GetUnsigned32(bytes + PixelYOffset));
    record.MapX = std::bit_cast<double>(GetUnsigned64(bytes + MapXOffset));
    record.MapY = std::bit_cast<double>(GetUnsigned64(bytes + MapYOffset));
    return record;
}
