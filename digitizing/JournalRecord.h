#pragma once
// One digitized point as the journal stores it: 25 bytes, packed, little-endian.

#include <array>
#include <cstdint>

struct JournalRecord {
    std::uint8_t StartFlag = 0; // non-zero: the point begins a segment
    std::int32_t PixelX = 0;    // image column, 0 = leftmost
    std::int32_t PixelY = 0;    // image row, 0 = top (screen form)
    double MapX = 0;            // easting or longitude, as computed when clicked
    double MapY = 0;            // northing or latitude

    static constexpr std::size_t Size = 25;
    using Bytes = std::array<std::uint8_t, Size>;

    // Field by field, never by copying the padded in-memory struct.
    Bytes Serialise() const;
    static JournalRecord Deserialise(const std::uint8_t *bytes);

    bool StartsSegment() const { return StartFlag != 0; }
    friend bool operator==(const JournalRecord &, const JournalRecord &) = default;
};
