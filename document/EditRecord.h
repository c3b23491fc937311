#pragma once
// One entry of the edit log "digtemp.edt" as bytes. Little-endian, field by field:
//
//   [payload length u32] [payload] [CRC-32 of the payload u32]
//
// (the CRC-32 of zip and PNG: reflected, polynomial 0xEDB88320).
// The payload: entry type u8, the Moment (journal records u64, removal log entries u64), and
// for Do the Edit: kind u8, segment u32, index u32, position (pixel x i32, pixel y i32, map x
// and map y as the IEEE bits of the doubles, u64 each), closed u8; for InsertSegment and
// SetAttributes the Whole segment follows: name and code each as u32 length + their bytes,
// closed u8, vertex count u32, then each vertex as a position is written. Undo, Redo,
// GroupBegin and GroupEnd carry nothing beyond the Moment.
//
// Each entry has exactly one spelling: a bool is 0 or 1, every length fits the payload, and the
// payload ends where its last field does. So an entry read back is written again byte for byte.

#include "document/Edit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class EditEntryType : std::uint8_t {
    Do = 1,     // an edit applied
    Undo,       // the last edit done is undone
    Redo,       // the last edit undone is done again
    GroupBegin, // the Do entries up to GroupEnd are one user action, done and undone as one
    GroupEnd,
};

// Where the edit log stood against the point journal and the removal log when the entry was
// written, so that rebuilding the document can interleave the edits with the clicks.
struct Moment {
    std::uint64_t JournalRecords = 0;
    std::uint64_t RemovalEntries = 0;
    friend bool operator==(const Moment &, const Moment &) = default;
};

struct EditEntry {
    EditEntryType Type = EditEntryType::Do;
    Moment At;
    // Do only. Whole is written for InsertSegment and SetAttributes alone: any other edit reads
    // back with an empty Whole, as the edits that do not use it are made.
    Edit Change;
    // Compares doubles as values: a NaN position is never equal; compare the bytes for that.
    friend bool operator==(const EditEntry &, const EditEntry &) = default;
};

// The entry's bytes, length and checksum included. Raises DigitizerError for an edit too large
// for the 32-bit payload length (some four thousand million bytes).
std::string SerialiseEditEntry(const EditEntry &entry);

// GroupBegin, the Do entries `dos` and GroupEnd, as the one piece of bytes a group is written
// in. GroupBegin takes the first Do's Moment, GroupEnd the last's. Raises DigitizerError when
// `dos` is empty or holds anything but Do entries.
std::string SerialiseEditGroup(const std::vector<EditEntry> &dos);

// The entry at the start of `bytes`, with `consumed` set to its length in bytes; or nothing
// (and `consumed` 0) when the bytes there are not a whole, sound entry: cut short, a checksum
// that does not match, an unknown type or kind, a bool other than 0 or 1, a length or count
// running past the payload, or bytes left over after its last field. Never raises.
std::optional<EditEntry> ParseEditEntry(std::string_view bytes, std::size_t &consumed);

// The entries of `entries`, each the bytes of one entry exactly (as a companion keeps them);
// nothing when one of them is not.
std::optional<std::vector<EditEntry>> ParseEditEntries(const std::vector<std::string> &entries);
