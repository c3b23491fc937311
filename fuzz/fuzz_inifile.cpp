// The settings file read and written on arbitrary bytes: reading never fails, a written value
// reads back (as a number and as its text), writing the same value twice changes nothing, every
// line but the key's own stays byte for byte, and Follow Lines' keys read back as written.
//
// Input: byte 0 picks the key, byte 1 is a pen size, bytes 2 to 5 a 32-bit value (little-endian);
// the rest is the file as it stands before the write.

#include "FuzzFolder.h"

#include "digitizing/FollowLinesSettings.h"
#include "errors/Errors.h"
#include "settings/IniFile.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Key {
    const char *Section;
    const char *Name;
};

// The keys the program keeps, one spelt in other cases (names match without regard to case),
// and one in a section of its own.
constexpr std::array<Key, 5> Keys = {{
    {"Settings", "DigPenSize"},
    {"View", "Magnifier"},
    {"View", "MagnifierFactor"},
    {"SETTINGS", "digpensize"},
    {"Fuzz", "Key"},
}};

constexpr long Absent = 0x7fffffffL + 7; // no 32-bit value read can equal it
constexpr std::size_t ControlBytes = 6;

std::string FileName()
{
    static const std::string path = FuzzPath("DIGITIZE.INI");
    return path;
}

// Every line of `before` outside the one that changed is in `after` byte for byte: what lies
// between the longest common beginning and end of the two files spans no line end of `before`.
// (Adding a key or a section inserts text; changing a value replaces part of one line.)
void CheckOtherLinesKept(const std::string &before, const std::string &after, const char *step)
{
    std::size_t common = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (common < shorter && before[common] == after[common])
        ++common;
    std::size_t tail = 0;
    while (tail < shorter - common && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const std::string_view changed = std::string_view(before).substr(common, before.size() - common - tail);
    if (changed.find('\n') != std::string_view::npos)
        FuzzFailure(std::string(step) + ": lines other than the key's changed");
}

void CheckNoTemporaryFileLeft()
{
    const std::vector<std::string> left = HiddenEntries();
    if (!left.empty())
        FuzzFailure("the settings write left " + left.front() + " beside the file");
}

void Write(IniFile &file, const Key &key, long value, const char *step)
{
    try {
        file.WriteInteger(key.Section, key.Name, value);
    } catch (const DigitizerError &error) {
        // A regular file in a private folder: nothing excuses a failure here.
        FuzzFailure(std::string(step) + " failed: " + error.what());
    }
    CheckNoTemporaryFileLeft();
    const long read = file.ReadInteger(key.Section, key.Name, Absent);
    if (read != value)
        FuzzFailure(std::string(step) + ": wrote " + std::to_string(value) + ", read back " + std::to_string(read));
    // The text of the value is the number as written, not more and not less.
    if (file.ReadString(key.Section, key.Name, "") != std::to_string(value))
        FuzzFailure(std::string(step) + ": the value's text is not " + std::to_string(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::array<std::uint8_t, ControlBytes> control{};
    std::memcpy(control.data(), data, std::min(size, ControlBytes));
    const std::string before = size > ControlBytes
        ? std::string(reinterpret_cast<const char *>(data) + ControlBytes, size - ControlBytes)
        : std::string();
    const Key &key = Keys[control[0] % Keys.size()];
    const std::uint8_t penSize = control[1];
    const auto value = static_cast<long>(static_cast<std::int32_t>(
        control[2] | control[3] << 8 | control[4] << 16 | static_cast<std::uint32_t>(control[5]) << 24));
    // Another key of the program's, which no write here may disturb.
    const Key &other = &key == &Keys[1] ? Keys[0] : Keys[1];

    WriteFuzzFile(FileName(), before);
    IniFile file(FileName());

    const long storedPen = file.ReadInteger("Settings", "DigPenSize", 2);
    if (ReadPenSize(file) != static_cast<std::uint8_t>(storedPen & 0xFF))
        FuzzFailure("ReadPenSize is not the low 8 bits of the stored DigPenSize");
    const long otherBefore = file.ReadInteger(other.Section, other.Name, Absent);

    Write(file, key, value, "the first write");
    const std::string written = ReadFuzzFile(FileName());
    CheckOtherLinesKept(before, written, "the first write");
    if (file.ReadInteger(other.Section, other.Name, Absent) != otherBefore)
        FuzzFailure("writing one key changed another");

    Write(file, key, value, "the same value again");
    if (ReadFuzzFile(FileName()) != written)
        FuzzFailure("writing the value the file holds changed the file");

    // Once the key is there, a write changes its value only: writing the first value again
    // brings back the very same file.
    Write(file, key, value ^ 1, "another value");
    CheckOtherLinesKept(written, ReadFuzzFile(FileName()), "another value");
    Write(file, key, value, "the first value again");
    if (ReadFuzzFile(FileName()) != written)
        FuzzFailure("writing the first value again did not bring back the same file");

    WritePenSize(file, penSize);
    if (ReadPenSize(file) != penSize)
        FuzzFailure("WritePenSize " + std::to_string(penSize) + " read back as " + std::to_string(ReadPenSize(file)));
    CheckOtherLinesKept(written, ReadFuzzFile(FileName()), "the pen size write");
    const bool keyIsPenSize = std::string_view(key.Name) == "DigPenSize" || std::string_view(key.Name) == "digpensize";
    if (!keyIsPenSize && file.ReadInteger(key.Section, key.Name, Absent) != value)
        FuzzFailure("writing the pen size changed another key");

    // Follow Lines' three keys, a decimal text among them, read back as written, and leave the
    // key above as it was.
    const FollowLinesSettings follow{(control[1] & 1) != 0, {(1 + control[1] % 50) / 10.0, control[2] % (LargestGap + 1)}};
    try {
        WriteFollowLinesSettings(file, follow);
    } catch (const DigitizerError &error) {
        FuzzFailure(std::string("the Follow Lines write failed: ") + error.what());
    }
    CheckNoTemporaryFileLeft();
    const FollowLinesSettings followRead = ReadFollowLinesSettings(file);
    if (followRead.On != follow.On || followRead.Follow.Tolerance != follow.Follow.Tolerance
        || followRead.Follow.MaximumGap != follow.Follow.MaximumGap)
        FuzzFailure("the Follow Lines settings did not read back as written");
    if (!keyIsPenSize && file.ReadInteger(key.Section, key.Name, Absent) != value)
        FuzzFailure("writing the Follow Lines settings changed another key");
    return 0;
}
