// PackHistoryRow and UnpackHistoryRow: the lengths byte by byte, so that the order is the
// file's on any machine.

#include "companion/HistoryBytes.h"

#include "gisexport/GdalWriting.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// OGR takes a BLOB's size as an int.
constexpr std::size_t LongestRecord = static_cast<std::size_t>(std::numeric_limits<int>::max());

// The entry's 4-byte length followed by its bytes: a 10-byte entry takes 14.
std::size_t RecordBytes(const std::string &entry)
{
    return EntryLengthBytes + entry.size();
}

} // namespace

std::size_t PackHistoryRow(const std::vector<std::string> &history, std::size_t first,
                           std::vector<unsigned char> &bytes)
{
    std::size_t end = first;
    std::size_t total = 0;
    while (end < history.size()) {
        const std::size_t record = RecordBytes(history[end]);
        if (record > LongestRecord)
            throw ExportFailure("history entry " + std::to_string(end + 1) + " is too long for one row");
        // The first entry is taken whatever its size, so a row is never empty. Later entries stop
        // at HistoryRowBytes: with 600 KiB records, each row holds one.
        if (end > first && total + record > HistoryRowBytes)
            break;
        total += record;
        ++end;
    }
    // Sized to exactly the records taken, so its size is the row's BLOB size.
    bytes.resize(total);
    unsigned char *to = bytes.data();
    for (std::size_t i = first; i < end; ++i) {
        const std::string &entry = history[i];
        const auto length = static_cast<std::uint32_t>(entry.size());
        for (std::size_t b = 0; b < EntryLengthBytes; ++b)
            *to++ = static_cast<unsigned char>(length >> (8 * b));
        if (!entry.empty())
            std::memcpy(to, entry.data(), entry.size());
        to += entry.size();
    }
    return end;
}

std::size_t UnpackHistoryRow(const unsigned char *bytes, std::size_t size, std::vector<std::string> &history)
{
    std::size_t at = 0;
    // size - at cannot wrap, because at only grows by whole records that fit within size.
    while (size - at >= EntryLengthBytes) {
        std::uint32_t length = 0;
        for (std::size_t b = 0; b < EntryLengthBytes; ++b)
            length |= static_cast<std::uint32_t>(bytes[at + b]) << (8 * b);
        // A length that runs past the end stops unpacking, so the returned byte count falls short
        // of size.
        if (length > size - at - EntryLengthBytes)
            break;
        const char *entry = reinterpret_cast<const char *>(bytes + at + EntryLengthBytes);
        history.emplace_back(entry, length);
        at += EntryLengthBytes + length;
    }
    return at;
}
