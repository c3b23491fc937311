// The edit log as arbitrary bytes (a crash's torn tail, a damaged disk): the sound entries read
// from it are written back byte for byte and are the same whether read from memory entry by
// entry, as a log, or from the file; the log stops only where it must (an entry that is not
// sound, or one that cannot follow: a group not closed, a marker out of place); replaying the
// entries follows the undo and redo depths and stops only at an Undo or Redo with nothing to
// take; and once the file is opened, what is appended comes right after the sound entries.
//
// The bytes are read as they are, and again with the checksum of each frame made to fit, so
// that the fuzzer gets past the checksums to the fields.

#include "FuzzFolder.h"

#include "document/EditLog.h"
#include "document/EditLogReplay.h"
#include "document/EditRecord.h"
#include "errors/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// CRC-32 as zip and PNG compute it, bit by bit, worked out here on our own.
std::uint32_t Crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::uint32_t Get32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Each frame's checksum replaced by the one that fits its payload, as far as the frames go.
std::string WithChecksums(std::string bytes)
{
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const std::uint64_t length = Get32(bytes, at);
        if (at + 8 + length > bytes.size())
            break;
        const std::uint32_t crc = Crc32(std::string_view(bytes).substr(at + 4, length));
        for (int i = 0; i < 4; ++i)
            bytes[at + 4 + length + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
        at += 8 + length;
    }
    return bytes;
}

bool IsMarker(const EditEntry &entry)
{
    return entry.Type == EditEntryType::GroupBegin || entry.Type == EditEntryType::GroupEnd;
}

// Whether the entries from `at` on would have been sound to take: a Do, Undo or Redo outside a
// group, or a group of Do entries closed by its GroupEnd.
bool CouldHaveGoneOn(std::string_view bytes, std::size_t at)
{
    std::size_t consumed = 0;
    const std::optional<EditEntry> first = ParseEditEntry(bytes.substr(at), consumed);
    if (!first)
        return false;
    if (!IsMarker(*first))
        return true;
    if (first->Type == EditEntryType::GroupEnd)
        return false;
    std::size_t edits = 0;
    for (at += consumed;; at += consumed) {
        const std::optional<EditEntry> next = ParseEditEntry(bytes.substr(at), consumed);
        if (!next)
            return false;
        if (next->Type == EditEntryType::GroupEnd)
            return edits > 0;
        if (next->Type != EditEntryType::Do)
            return false;
        ++edits;
    }
}

EditLogContents CheckParse(std::string_view bytes)
{
    const EditLogContents contents = ParseEditLog(bytes);
    if (contents.SoundBytes + contents.DamagedBytes != bytes.size())
        FuzzFailure("the sound and the damaged bytes are not the whole log");

    // Entry by entry, as the log read them; and written back, the very bytes.
    std::size_t at = 0;
    bool inGroup = false;
    std::size_t groupEdits = 0;
    for (const EditEntry &entry : contents.Entries) {
        std::size_t consumed = 0;
        const std::optional<EditEntry> alone = ParseEditEntry(bytes.substr(at), consumed);
        const std::string written = SerialiseEditEntry(entry);
        if (!alone || consumed != written.size() || SerialiseEditEntry(*alone) != written)
            FuzzFailure("an entry of the log is not the entry read at its place");
        if (bytes.substr(at, written.size()) != written)
            FuzzFailure("an entry read is not written back byte for byte");
        at += consumed;
        if (entry.Type == EditEntryType::GroupBegin) {
            if (inGroup)
                FuzzFailure("a group begun inside another was taken");
            inGroup = true;
            groupEdits = 0;
        } else if (entry.Type == EditEntryType::GroupEnd) {
            if (!inGroup || groupEdits == 0)
                FuzzFailure("a GroupEnd without its group, or of an empty one, was taken");
            inGroup = false;
        } else if (inGroup) {
            if (entry.Type != EditEntryType::Do)
                FuzzFailure("an Undo or Redo inside a group was taken");
            ++groupEdits;
        }
    }
    if (inGroup)
        FuzzFailure("the log ends inside a group");
    if (at != contents.SoundBytes)
        FuzzFailure("the sound entries do not take the sound bytes");
    if (contents.DamagedBytes > 0 && CouldHaveGoneOn(bytes, at))
        FuzzFailure("the log stopped before entries it could have taken");
    const EditLogContents again = ParseEditLog(bytes.substr(0, at));
    if (again.Entries.size() != contents.Entries.size() || again.DamagedBytes != 0)
        FuzzFailure("the sound entries alone do not read back as themselves");
    return contents;
}

void CheckReplay(const std::vector<EditEntry> &entries)
{
    const EditLogReplay replay = ReplayEditLog(entries);
    if (replay.EntriesUsed > entries.size() || replay.Refused == (replay.EntriesUsed == entries.size()))
        FuzzFailure("replay used entries it does not have, or stopped without saying so");
    std::size_t undo = 0, redo = 0, used = 0;
    for (const HistoryOperation &operation : replay.Operations) {
        switch (operation.Kind) {
        case HistoryOperation::Type::Do:
            if (operation.Edits.empty())
                FuzzFailure("replay did nothing as an edit");
            ++undo;
            redo = 0;
            used += operation.Edits.size() == 1 && entries[used].Type == EditEntryType::Do ? 1 : operation.Edits.size() + 2;
            break;
        case HistoryOperation::Type::Undo:
            if (undo == 0)
                FuzzFailure("replay undid with nothing to undo");
            --undo;
            ++redo;
            ++used;
            break;
        case HistoryOperation::Type::Redo:
            if (redo == 0)
                FuzzFailure("replay redid with nothing to redo");
            ++undo;
            --redo;
            ++used;
            break;
        }
    }
    if (used != replay.EntriesUsed || undo != replay.UndoDepth || redo != replay.RedoDepth)
        FuzzFailure("replay's operations do not account for its entries and depths");
    // The log's entries are well formed, so only an Undo or a Redo can stop the replay.
    if (replay.Refused) {
        const EditEntryType stop = entries[replay.EntriesUsed].Type;
        if (!(stop == EditEntryType::Undo && undo == 0) && !(stop == EditEntryType::Redo && redo == 0))
            FuzzFailure("replay stopped at an entry it could have taken");
    }
}

// From the file: the same entries; appending goes right after them, the damaged bytes gone.
void CheckFile(std::string_view bytes, const EditLogContents &contents)
{
    const std::string folder = FuzzFolder() + "/";
    const std::string path = folder + EditLog::FileName;
    WriteFuzzFile(path, bytes);
    try {
        EditLog log;
        log.Open(folder);
        if (log.Count() != static_cast<std::int64_t>(contents.Entries.size()))
            FuzzFailure("Open counts other entries than the bytes hold");
        const EditLogContents read = log.ReadAll();
        if (read.Entries.size() != contents.Entries.size() || read.SoundBytes != contents.SoundBytes
            || read.DamagedBytes != contents.DamagedBytes)
            FuzzFailure("the file reads otherwise than the same bytes in memory");
        EditEntry undo;
        undo.Type = EditEntryType::Undo;
        undo.At = {1, 2};
        log.Append(undo);
        EditEntry edit;
        edit.Change.Kind = EditKind::SetAttributes;
        edit.Change.Whole.Name = "fuzz";
        log.AppendGroup({edit});
        const std::string expected = std::string(bytes.substr(0, contents.SoundBytes)) + SerialiseEditEntry(undo)
            + SerialiseEditGroup({edit});
        if (ReadFuzzFile(path) != expected)
            FuzzFailure("what is appended does not follow the sound entries");
        if (log.Count() != static_cast<std::int64_t>(contents.Entries.size()) + 4)
            FuzzFailure("the count after appending is wrong");
    } catch (const DigitizerError &error) {
        FuzzFailure(std::string("the log in a folder of its own raised: ") + error.what());
    }
}

void Check(std::string_view bytes)
{
    const EditLogContents contents = CheckParse(bytes);
    CheckReplay(contents.Entries);
    CheckFile(bytes, contents);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    Check(input);
    const std::string checksummed = WithChecksums(std::string(input));
    if (checksummed != input)
        Check(checksummed);
    return 0;
}
