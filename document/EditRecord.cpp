/*
 * Turns edit log entries into bytes and back. Each entry is a 32-bit payload length, then the
 * payload, then a CRC-32 of the payload, all little-endian. The payload holds the entry type and
 * the two Moment counters; a Do entry adds the edit's fields, and for the kinds that carry a whole
 * segment also its name, code, closed flag and vertices. PayloadSize gives an entry's exact size
 * first, so that Writer fills a buffer made to that size. Reader checks every field as it reads,
 * and parsing fails on a wrong checksum, an unknown type or kind, a flag byte other than 0 or 1,
 * or bytes left over.
 */
#include "document/EditRecord.h"

#include "errors/Errors.h"
#include "files/Checksum.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// bit_cast needs equal sizes; IEEE 754 doubles give the stored bits the same meaning on every
// host.
static_assert(sizeof(double) == sizeof(std::uint64_t) && std::numeric_limits<double>::is_iec559);

constexpr std::size_t LengthSize = 4;
constexpr std::size_t ChecksumSize = 4;
constexpr std::size_t MomentSize = 16;
// Two 32-bit pixel coordinates and two 64-bit map coordinates: 24 bytes.
constexpr std::size_t VertexSize = 4 + 4 + 8 + 8;
// Kind byte, Segment, Index, Position and Closed flag: 34 bytes.
constexpr std::size_t EditFixedSize = 1 + 4 + 4 + VertexSize + 1;
// On reading, a type byte of 0 or above LastEntryType, or a kind byte of 0 or above LastEditKind,
// is refused.
constexpr auto LastEntryType = static_cast<std::uint8_t>(EditEntryType::GroupEnd);
constexpr auto LastEditKind = static_cast<std::uint8_t>(EditKind::SetAttributes);

bool CarriesWhole(EditKind kind)
{
    return kind == EditKind::InsertSegment || kind == EditKind::SetAttributes;
}

std::size_t PayloadSize(const EditEntry &entry)
{
    // One type byte and the 16-byte Moment, so an Undo entry is 4 + 17 + 4 = 25 bytes. A
    // MoveVertex Do is 17 + 34 = 51 bytes of payload, and an InsertSegment named "A" with an empty
    // code and 2 vertices is 51 + 5 + 4 + 1 + 4 + 48 = 113.
    std::size_t size = 1 + MomentSize;
    if (entry.Type != EditEntryType::Do)
        return size;
    size += EditFixedSize;
    if (CarriesWhole(entry.Change.Kind)) {
        const Segment &whole = entry.Change.Whole;
        size += 4 + whole.Name.size() + 4 + whole.Code.size() + 1 + 4 + whole.Vertices.size() * VertexSize;
    }
    return size;
}

// Little-endian whatever the host: each byte placed by shifting, never by copying memory. Writes
// into room made beforehand, as the size of every entry is known before it is written.
class Writer {
public:
    explicit Writer(char *out)
        : out_(out)
    {
    }
    char *End() const { return out_; }
    void Byte(std::uint8_t value) { *out_++ = static_cast<char>(value); }
    void Unsigned32(std::uint32_t value)
    {
        // Least significant byte first: 0x01020304 is written as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            *out_++ = static_cast<char>(value >> (8 * i));
    }
    void Unsigned64(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            *out_++ = static_cast<char>(value >> (8 * i));
    }
    void Bool(bool value) { Byte(value ? 1 : 0); }
    // Lengths were checked against the payload's 32-bit size before anything was written.
    void Text(const std::string &text)
    {
        Unsigned32(static_cast<std::uint32_t>(text.size()));
        out_ = std::copy(text.begin(), text.end(), out_);
    }
    void Position(const Vertex &vertex)
    {
        // Casting the signed pixel value to unsigned keeps its two's complement bits, and
        // Reader::Position casts them back.
        Unsigned32(static_cast<std::uint32_t>(vertex.PixelX));
        Unsigned32(static_cast<std::uint32_t>(vertex.PixelY));
        Unsigned64(std::bit_cast<std::uint64_t>(vertex.MapX));
        Unsigned64(std::bit_cast<std::uint64_t>(vertex.MapY));
    }

private:
    char *out_;
};

// Reads fields from the front of the payload; each call says whether the field was there and
// sound, and a failed call leaves the reader where it was.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : bytes_(bytes)
    {
    }
    std::size_t Left() const { return bytes_.size(); }
    bool Byte(std::uint8_t &value)
    {
        if (bytes_.empty())
            return false;
        value = static_cast<std::uint8_t>(bytes_[0]);
        bytes_.remove_prefix(1);
        return true;
    }
    bool Unsigned32(std::uint32_t &value)
    {
        if (bytes_.size() < 4)
            return false;
        value = 0;
        // Takes the bytes from the last to the first, shifting each in, which rebuilds the
        // little-endian value.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(i)]);
        bytes_.remove_prefix(4);
        return true;
    }
    bool Unsigned64(std::uint64_t &value)
    {
        if (bytes_.size() < 8)
            return false;
        value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(i)]);
        bytes_.remove_prefix(8);
        return true;
    }
    bool Bool(bool &value)
    {
        std::uint8_t byte = 0;
        // The byte is checked before it is taken, so a refused flag leaves the reader where it
        // was.
        if (bytes_.empty() || static_cast<std::uint8_t>(bytes_[0]) > 1)
            return false;
        Byte(byte);
        value = byte == 1;
        return true;
    }
    bool Text(std::string &text)
    {
        std::uint32_t length = 0;
        if (bytes_.size() < 4)
            return false;
        // Works on a copy, so that a length running past the end leaves this reader unmoved; the
        // length is compared with the bytes after the length field.
        Reader ahead = *this;
        ahead.Unsigned32(length);
        if (length > ahead.Left())
            return false;
        text.assign(ahead.bytes_.substr(0, length));
        bytes_ = ahead.bytes_.substr(length);
        return true;
    }
    bool Position(Vertex &vertex)
    {
        if (bytes_.size() < VertexSize)
            return false;
        std::uint32_t x = 0, y = 0;
        std::uint64_t mapX = 0, mapY = 0;
        Unsigned32(x);
        Unsigned32(y);
        Unsigned64(mapX);
        Unsigned64(mapY);
        vertex.PixelX = static_cast<std::int32_t>(x);
        vertex.PixelY = static_cast<std::int32_t>(y);
        vertex.MapX = std::bit_cast<double>(mapX);
        vertex.MapY = std::bit_cast<double>(mapY);
        return true;
    }

private:
    std::string_view bytes_;
};

bool ReadWhole(Reader &reader, Segment &whole)
{
    std::uint32_t count = 0;
    if (!reader.Text(whole.Name) || !reader.Text(whole.Code) || !reader.Bool(whole.Closed)
        || !reader.Unsigned32(count))
        return false;
    // Checked before anything is reserved, so a damaged count never asks for memory.
    if (count > reader.Left() / VertexSize)
        return false;
    whole.Vertices.resize(count);
    for (Vertex &vertex : whole.Vertices)
        reader.Position(vertex);
    return true;
}

bool ReadEdit(Reader &reader, Edit &edit)
{
    std::uint8_t kind = 0;
    if (!reader.Byte(kind) || kind == 0 || kind > LastEditKind)
        return false;
    edit.Kind = static_cast<EditKind>(kind);
    if (!reader.Unsigned32(edit.Segment) || !reader.Unsigned32(edit.Index) || !reader.Position(edit.Position)
        || !reader.Bool(edit.Closed))
        return false;
    // The whole segment is read for the same kinds PutEntry writes it for.
    return !CarriesWhole(edit.Kind) || ReadWhole(reader, edit.Whole);
}

std::optional<EditEntry> ParsePayload(std::string_view payload)
{
    Reader reader(payload);
    EditEntry entry;
    std::uint8_t type = 0;
    if (!reader.Byte(type) || type == 0 || type > LastEntryType)
        return std::nullopt;
    entry.Type = static_cast<EditEntryType>(type);
    if (!reader.Unsigned64(entry.At.JournalRecords) || !reader.Unsigned64(entry.At.RemovalEntries))
        return std::nullopt;
    if (entry.Type == EditEntryType::Do && !ReadEdit(reader, entry.Change))
        return std::nullopt;
    // Bytes left over refuse the entry, so the length must match the fields exactly.
    if (reader.Left() != 0)
        return std::nullopt;
    return entry;
}

std::size_t EntrySize(const EditEntry &entry)
{
    const std::size_t payloadSize = PayloadSize(entry);
    // The payload's size has to fit the 32-bit length field.
    if (payloadSize > std::numeric_limits<std::uint32_t>::max())
        throw DigitizerError("The edit is too large for the edit log");
    return LengthSize + payloadSize + ChecksumSize;
}

// Writes the entry, of `size` bytes (EntrySize), at `out`; returns where it ends.
char *PutEntry(char *out, const EditEntry &entry, std::size_t size)
{
    Writer writer(out);
    // The length counts only the payload, not the length or checksum fields.
    writer.Unsigned32(static_cast<std::uint32_t>(size - LengthSize - ChecksumSize));
    const char *payload = writer.End();
    writer.Byte(static_cast<std::uint8_t>(entry.Type));
    writer.Unsigned64(entry.At.JournalRecords);
    writer.Unsigned64(entry.At.RemovalEntries);
    if (entry.Type == EditEntryType::Do) {
        const Edit &edit = entry.Change;
        writer.Byte(static_cast<std::uint8_t>(edit.Kind));
        writer.Unsigned32(edit.Segment);
        writer.Unsigned32(edit.Index);
        writer.Position(edit.Position);
        writer.Bool(edit.Closed);
        if (CarriesWhole(edit.Kind)) {
            writer.Text(edit.Whole.Name);
            writer.Text(edit.Whole.Code);
            writer.Bool(edit.Whole.Closed);
            writer.Unsigned32(static_cast<std::uint32_t>(edit.Whole.Vertices.size()));
            for (const Vertex &vertex : edit.Whole.Vertices)
                writer.Position(vertex);
        }
    }
    // The checksum covers the payload alone.
    writer.Unsigned32(Crc32(std::string_view(payload, static_cast<std::size_t>(writer.End() - payload))));
    return writer.End();
}

} // namespace

std::string SerialiseEditEntry(const EditEntry &entry)
{
    const std::size_t size = EntrySize(entry);
    // The size is known first, so the entry is written into a single allocation.
    std::string bytes(size, '\0');
    PutEntry(bytes.data(), entry, size);
    return bytes;
}

std::string SerialiseEditGroup(const std::vector<EditEntry> &dos)
{
    if (dos.empty())
        throw DigitizerError("An edit group needs at least one edit");
    // GroupBegin takes the first edit's Moment and GroupEnd the last edit's.
    const EditEntry begin{EditEntryType::GroupBegin, dos.front().At, {}};
    const EditEntry end{EditEntryType::GroupEnd, dos.back().At, {}};
    // Every size is summed, and every entry checked to be a Do, before anything is allocated, so a
    // refused group produces no bytes.
    std::size_t size = EntrySize(begin) + EntrySize(end);
    for (const EditEntry &entry : dos) {
        if (entry.Type != EditEntryType::Do)
            throw DigitizerError("An edit group holds only edits done");
        size += EntrySize(entry);
    }
    std::string bytes(size, '\0');
    char *out = PutEntry(bytes.data(), begin, EntrySize(begin));
    for (const EditEntry &entry : dos)
        out = PutEntry(out, entry, EntrySize(entry));
    PutEntry(out, end, EntrySize(end));
    return bytes;
}

std::optional<EditEntry> ParseEditEntry(std::string_view bytes, std::size_t &consumed)
{
    consumed = 0;
    Reader reader(bytes);
    std::uint32_t payloadSize = 0;
    if (!reader.Unsigned32(payloadSize))
        return std::nullopt;
    // In 64 bits, so that a length near the 32-bit limit cannot wrap around.
    const std::uint64_t entrySize = std::uint64_t(LengthSize) + payloadSize + ChecksumSize;
    // Too few bytes for the whole entry: a torn write fails here, with consumed left at 0.
    if (entrySize > bytes.size())
        return std::nullopt;
    const std::string_view payload = bytes.substr(LengthSize, payloadSize);
    Reader checksumReader(bytes.substr(LengthSize + payloadSize, ChecksumSize));
    std::uint32_t checksum = 0;
    checksumReader.Unsigned32(checksum);
    // The checksum is checked before any field of the payload is read.
    if (checksum != Crc32(payload))
        return std::nullopt;
    std::optional<EditEntry> entry = ParsePayload(payload);
    // consumed is set only for an entry that parsed, so a caller can advance by it.
    if (entry)
        consumed = static_cast<std::size_t>(entrySize);
    return entry;
}

std::optional<std::vector<EditEntry>> ParseEditEntries(const std::vector<std::string> &entries)
{
    std::vector<EditEntry> parsed;
    parsed.reserve(entries.size());
    for (const std::string &bytes : entries) {
        std::size_t consumed = 0;
        std::optional<EditEntry> entry = ParseEditEntry(bytes, consumed);
        // Each string must hold exactly one entry; any bytes after it refuse the whole list.
        if (!entry || consumed != bytes.size())
            return std::nullopt;
        parsed.push_back(std::move(*entry));
    }
    return parsed;
}
