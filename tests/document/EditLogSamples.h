#pragma once
// What the edit log's tests share: edits and entries made briefly, an entry described with the
// bits of its doubles (so that a NaN compares with itself and -0 differs from +0), the bytes of
// an entry framed by hand with a checksum worked out here on our own, and a history of edits
// as the program writes it, each user action one piece of the log.

#include "document/EditLog.h"
#include "document/EditRecord.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace EditLogSamples {

inline Vertex Point(std::int32_t x, std::int32_t y, double mapX, double mapY)
{
    return Vertex{x, y, mapX, mapY};
}

inline Edit FullEdit(EditKind kind, std::uint32_t segment, std::uint32_t index = 0, Vertex position = {},
                     bool closed = false, Segment whole = {})
{
    Edit edit;
    edit.Kind = kind;
    edit.Segment = segment;
    edit.Index = index;
    edit.Position = position;
    edit.Closed = closed;
    edit.Whole = std::move(whole);
    return edit;
}

inline EditEntry DoEntry(Edit edit, Moment at = {})
{
    EditEntry entry;
    entry.Type = EditEntryType::Do;
    entry.At = at;
    entry.Change = std::move(edit);
    return entry;
}

inline EditEntry Marker(EditEntryType type, Moment at = {})
{
    EditEntry entry;
    entry.Type = type;
    entry.At = at;
    return entry;
}

inline std::string Hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

inline std::string DescribeVertex(const Vertex &vertex)
{
    return "(" + std::to_string(vertex.PixelX) + "," + std::to_string(vertex.PixelY) + " "
        + Hex(std::bit_cast<std::uint64_t>(vertex.MapX)) + " " + Hex(std::bit_cast<std::uint64_t>(vertex.MapY)) + ")";
}

inline std::uint32_t Crc32Bitwise(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

inline std::string DescribeText(const std::string &text)
{
    if (text.size() <= 24)
        return "\"" + text + "\"";
    return "<" + std::to_string(text.size()) + " bytes, crc " + Hex(Crc32Bitwise(text)) + ">";
}

// Every field, doubles by their bits; long names and vertex lists by their length and a
// checksum, so that they do not flood a failure message.
inline std::string Describe(const EditEntry &entry)
{
    static const char *const types[] = {"?", "Do", "Undo", "Redo", "GroupBegin", "GroupEnd"};
    const auto type = static_cast<unsigned>(entry.Type);
    std::string text = std::string(type < 6 ? types[type] : "?") + " @" + std::to_string(entry.At.JournalRecords) + "/"
        + std::to_string(entry.At.RemovalEntries);
    if (entry.Type != EditEntryType::Do)
        return text;
    const Edit &edit = entry.Change;
    text += " kind " + std::to_string(static_cast<unsigned>(edit.Kind)) + " seg " + std::to_string(edit.Segment)
        + " idx " + std::to_string(edit.Index) + " " + DescribeVertex(edit.Position) + " closed "
        + std::to_string(edit.Closed) + " whole " + DescribeText(edit.Whole.Name) + " "
        + DescribeText(edit.Whole.Code) + " closed " + std::to_string(edit.Whole.Closed) + " "
        + std::to_string(edit.Whole.Vertices.size()) + " vertices";
    std::uint32_t verticesCrc = 0;
    for (const Vertex &vertex : edit.Whole.Vertices)
        verticesCrc = Crc32Bitwise(DescribeVertex(vertex) + Hex(verticesCrc));
    if (!edit.Whole.Vertices.empty())
        text += " crc " + Hex(verticesCrc) + " first " + DescribeVertex(edit.Whole.Vertices.front());
    return text;
}

inline std::string Describe(const std::vector<EditEntry> &entries)
{
    std::string text;
    for (const EditEntry &entry : entries)
        text += Describe(entry) + "\n";
    return text;
}

inline void PutLittleEndian(std::string &out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// A payload framed as the log frames it: its length, the payload, its CRC-32.
inline std::string Framed(std::string_view payload)
{
    std::string bytes;
    PutLittleEndian(bytes, payload.size(), 4);
    bytes.append(payload);
    PutLittleEndian(bytes, Crc32Bitwise(payload), 4);
    return bytes;
}

// One user action as the log holds it: one entry, or a group of Do entries written as one.
struct Action {
    std::vector<EditEntry> Entries; // a group's with its GroupBegin and GroupEnd
    std::string Bytes;
    bool Group = false;
    std::vector<EditEntry> Dos; // a group's edits, as AppendGroup takes them
};

inline Action Single(const EditEntry &entry)
{
    return Action{{entry}, SerialiseEditEntry(entry), false, {}};
}

inline Action Grouped(const std::vector<EditEntry> &dos)
{
    Action action;
    action.Group = true;
    action.Entries.push_back(Marker(EditEntryType::GroupBegin, dos.front().At));
    action.Entries.insert(action.Entries.end(), dos.begin(), dos.end());
    action.Entries.push_back(Marker(EditEntryType::GroupEnd, dos.back().At));
    action.Bytes = SerialiseEditGroup(dos);
    action.Dos = dos;
    return action;
}

inline void Write(EditLog &log, const Action &action)
{
    if (action.Group)
        log.AppendGroup(action.Dos);
    else
        log.Append(action.Entries.front());
}

// A history a user can make: edits of every kind (one InsertSegment in `largeOneIn` of up to
// `largestSegment` vertices), groups, and Undo and Redo only where there is something to undo
// or redo. The same seed, the same history.
inline std::vector<Action> History(std::uint32_t seed, std::size_t actions, std::size_t largestSegment,
                                   std::uint32_t largeOneIn = 8)
{
    std::mt19937 random(seed);
    const auto below = [&random](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
    std::vector<Action> history;
    std::size_t undoable = 0, redoable = 0;
    Moment at;
    const auto edit = [&]() {
        const auto kind = static_cast<EditKind>(1 + below(11));
        Segment whole;
        if (kind == EditKind::InsertSegment || kind == EditKind::SetAttributes) {
            whole.Name = "segment " + std::to_string(below(1000));
            whole.Code = below(2) ? "" : "code\xc3\xa9";
            whole.Closed = below(2);
            if (kind == EditKind::InsertSegment) {
                const std::size_t count = below(largeOneIn) == 0 ? below(static_cast<std::uint32_t>(largestSegment) + 1) : below(5);
                for (std::size_t i = 0; i < count; ++i)
                    whole.Vertices.push_back(Point(std::int32_t(i), -std::int32_t(i), i * 0.5, -1.0 / (i + 1)));
            }
        }
        const auto x = static_cast<std::int32_t>(below(100000)) - 50000;
        return DoEntry(FullEdit(kind, below(50), below(500), Point(x, x / 3, x * 0.001, x * -0.002), below(2),
                                std::move(whole)),
                       at);
    };
    while (history.size() < actions) {
        at.JournalRecords += below(3);
        at.RemovalEntries += below(4) == 0;
        const std::uint32_t choice = below(10);
        if (choice == 0 && undoable > 0) {
            history.push_back(Single(Marker(EditEntryType::Undo, at)));
            --undoable;
            ++redoable;
        } else if (choice == 1 && redoable > 0) {
            history.push_back(Single(Marker(EditEntryType::Redo, at)));
            ++undoable;
            --redoable;
        } else if (choice == 2) {
            std::vector<EditEntry> dos;
            const std::uint32_t size = 1 + below(6);
            for (std::uint32_t i = 0; i < size; ++i)
                dos.push_back(edit());
            history.push_back(Grouped(dos));
            ++undoable;
            redoable = 0;
        } else {
            history.push_back(Single(edit()));
            ++undoable;
            redoable = 0;
        }
    }
    return history;
}

// The entries of `actions`, in order.
inline std::vector<EditEntry> EntriesOf(const std::vector<Action> &actions)
{
    std::vector<EditEntry> entries;
    for (const Action &action : actions)
        entries.insert(entries.end(), action.Entries.begin(), action.Entries.end());
    return entries;
}

} // namespace EditLogSamples
