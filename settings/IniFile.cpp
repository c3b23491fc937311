#include "settings/IniFile.h"

#include "errors/Errors.h"
#include "files/FileNames.h"
#include "files/RegularFile.h"
#include "files/ReplacingFile.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::string_view SettingsFolder = "qorn-digitizer";
constexpr std::string_view SettingsFileName = "DIGITIZE.INI";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// A CR counts as a blank around names, so that a stray one (a CR LF file cut after the CR)
// does not spoil the name before it.
constexpr std::string_view Blanks = " \t\r";

std::string_view Trim(std::string_view text)
{
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// One line of the file as offsets into its text; the line end (LF or CR LF) lies between
// `contentEnd` and `next`, and is empty on a last line without one.
struct Line {
    std::size_t begin = 0;
    std::size_t contentEnd = 0;
    std::size_t next = 0;
};

std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t position = 0;
    while (position < text.size()) {
        Line line;
        line.begin = position;
        const auto feed = text.find('\n', position);
        if (feed == std::string_view::npos) {
            line.contentEnd = line.next = text.size();
        } else {
            line.contentEnd = feed > position && text[feed - 1] == '\r' ? feed - 1 : feed;
            line.next = feed + 1;
        }
        lines.push_back(line);
        position = line.next;
    }
    return lines;
}

enum class LineKind { Blank, Comment, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::string_view name;
    std::string_view value;
    // Offset in the file's text where the value (after "=" and its blanks) starts, or
    // npos for a key written without "=".
    std::size_t valueBegin = std::string_view::npos;
    // Offset where the name of a key written without "=" ends.
    std::size_t nameEnd = 0;
    // Offset of the rest of the line that rewriting the value keeps: its lone CR onwards, or
    // its line end.
    std::size_t keptFrom = 0;
};

ParsedLine Parse(std::string_view text, const Line &line)
{
    std::size_t begin = line.begin;
    if (begin == 0 && text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        begin = ByteOrderMark.size();
    const std::string_view content = text.substr(begin, std::max(line.contentEnd, begin) - begin);
    const std::string_view trimmed = Trim(content);

    ParsedLine parsed;
    if (trimmed.empty())
        return parsed;
    if (trimmed.front() == ';') {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (trimmed.front() == '[') {
        parsed.kind = LineKind::Section;
        const std::string_view inside = trimmed.substr(1);
        parsed.name = Trim(inside.substr(0, inside.find(']')));
        return parsed;
    }
    // As with the Windows profile functions, a line without "=" is a key with an empty value.
    parsed.kind = LineKind::Key;
    const auto equals = content.find('=');
    parsed.name = Trim(content.substr(0, equals));
    // A CR not followed by LF belongs to the line: it ends the value (or the name of a key
    // without "="), and it and the text after it stay as they are when the value is rewritten.
    if (equals != std::string_view::npos) {
        const std::string_view afterEquals = content.substr(equals + 1);
        const std::string_view field = afterEquals.substr(0, afterEquals.find('\r'));
        const auto valueStart = field.find_first_not_of(Blanks);
        const std::size_t fieldBegin = begin + equals + 1;
        parsed.valueBegin = fieldBegin + (valueStart == std::string_view::npos ? field.size() : valueStart);
        parsed.value = Trim(field);
        parsed.keptFrom = fieldBegin + field.size();
    } else {
        const std::size_t nameEnd = content.find_last_not_of(Blanks) + 1;
        const auto loneCarriageReturn = content.find('\r', nameEnd);
        parsed.nameEnd = begin + nameEnd;
        parsed.keptFrom = begin + (loneCarriageReturn == std::string_view::npos ? content.size() : loneCarriageReturn);
    }
    return parsed;
}

// Where a key lives: the first section of that name, and the first key of that name in it.
struct KeyPlace {
    std::optional<std::size_t> section; // index of the section's header line
    std::optional<std::size_t> key;     // index of the key's line
    std::size_t lastEntry = 0;          // the header, or the section's last key: a new key goes after it
    ParsedLine keyLine;
};

KeyPlace Locate(std::string_view text, const std::vector<Line> &lines, std::string_view section, std::string_view key)
{
    KeyPlace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParsedLine parsed = Parse(text, lines[i]);
        if (parsed.kind == LineKind::Section) {
            if (place.section)
                break; // past the end of the first matching section
            if (SameName(parsed.name, section))
                place.section = place.lastEntry = i;
        } else if (parsed.kind == LineKind::Key && place.section) {
            place.lastEntry = i;
            if (SameName(parsed.name, key)) {
                place.key = i;
                place.keyLine = parsed;
                break;
            }
        }
    }
    return place;
}

int DigitValue(char c, int base)
{
    int digit = base;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    return digit < base ? digit : -1;
}

// The whole text as a 32-bit integer, or nothing.
std::optional<long> ParseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.substr(0, 1) == "$") {
        base = 16;
        text.remove_prefix(1);
    } else if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;

    // Decimal stops at the signed 32-bit range, hexadecimal at a 32-bit pattern.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit)
            return std::nullopt;
    }
    if (base == 16) {
        std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
        if (negative)
            pattern = 0u - pattern;
        return static_cast<long>(static_cast<std::int32_t>(pattern));
    }
    return negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
}

// The file's bytes, read only from a regular file: a pipe or a device in its place must not stop
// start-up waiting for a writer, and holds no settings anyway.
struct FileContents {
    enum class Kind { Missing, Regular, NotRegular, Unreadable };
    Kind kind = Kind::Missing;
    std::string bytes;
};

FileContents ReadWholeFile(const std::string &path)
{
    FileContents contents;
    try {
        const RegularFile file(path);
        contents.kind = FileContents::Kind::Regular;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(file.Descriptor(), buffer, sizeof buffer);
            if (count == 0)
                break;
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                contents.kind = FileContents::Kind::Unreadable;
                break;
            }
            contents.bytes.append(buffer, static_cast<std::size_t>(count));
        }
    } catch (const NotRegularFileError &) {
        contents.kind = FileContents::Kind::NotRegular;
    } catch (const InOutError &error) {
        const bool missing = error.Number() == InOut::FileNotFound || error.Number() == InOut::InvalidFilename;
        contents.kind = missing ? FileContents::Kind::Missing : FileContents::Kind::Unreadable;
    }
    return contents;
}

std::string_view LineEndOf(std::string_view text, const Line &line)
{
    return text.substr(line.contentEnd, line.next - line.contentEnd);
}

// The line end new lines get: the file's own (its first), LF for a file that has none.
std::string_view PrevailingLineEnd(std::string_view text, const std::vector<Line> &lines)
{
    for (const Line &line : lines) {
        if (line.next > line.contentEnd)
            return LineEndOf(text, line);
    }
    return "\n";
}

std::string WithValue(std::string_view text, const std::vector<Line> &lines, std::string_view section,
                      std::string_view key, std::string_view value)
{
    const KeyPlace place = Locate(text, lines, section, key);
    const std::string_view lineEnd = PrevailingLineEnd(text, lines);

    if (place.key) {
        // Only the value changes; the key's spelling and spacing stay as the user wrote them.
        const Line &line = lines[*place.key];
        std::string result(text.substr(0, line.begin));
        if (place.keyLine.valueBegin != std::string_view::npos)
            result.append(text.substr(line.begin, place.keyLine.valueBegin - line.begin));
        else
            result.append(text.substr(line.begin, place.keyLine.nameEnd - line.begin)).append("=");
        const std::size_t kept = place.keyLine.keptFrom;
        result.append(value).append(text.substr(kept, line.next - kept)).append(text.substr(line.next));
        return result;
    }

    const std::string entry = std::string(key) + "=" + std::string(value);
    if (place.section) {
        const Line &after = lines[place.lastEntry];
        const std::string_view ownEnd = LineEndOf(text, after);
        std::string result(text.substr(0, after.next));
        if (ownEnd.empty())
            result.append(lineEnd);
        result.append(entry).append(ownEnd.empty() ? lineEnd : ownEnd).append(text.substr(after.next));
        return result;
    }

    std::string result(text);
    if (!lines.empty()) {
        if (LineEndOf(text, lines.back()).empty())
            result.append(lineEnd);
        if (Parse(text, lines.back()).kind != LineKind::Blank)
            result.append(lineEnd); // a blank line between sections, as people write them
    }
    result.append("[").append(section).append("]").append(lineEnd).append(entry).append(lineEnd);
    return result;
}

class WriteFailed {};

} // namespace

std::string SettingsFilePath()
{
    // The XDG rule: a relative XDG_CONFIG_HOME is to be ignored.
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (configHome && configHome[0] == '/')
        folder = configHome;
    else
        folder = QDir::homePath().toStdString() + "/.config";
    return folder + "/" + std::string(SettingsFolder) + "/" + std::string(SettingsFileName);
}

IniFile::IniFile(std::string path)
    : path_(std::move(path))
{
}

std::optional<std::string> IniFile::ValueOf(std::string_view section, std::string_view key) const
{
    const FileContents contents = ReadWholeFile(path_);
    if (contents.kind != FileContents::Kind::Regular)
        return std::nullopt;
    const std::vector<Line> lines = SplitLines(contents.bytes);
    const KeyPlace place = Locate(contents.bytes, lines, section, key);
    if (!place.key)
        return std::nullopt;
    return std::string(place.keyLine.value);
}

long IniFile::ReadInteger(std::string_view section, std::string_view key, long defaultValue) const
{
    const auto value = ValueOf(section, key);
    return value ? ParseInteger(*value).value_or(defaultValue) : defaultValue;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    return ValueOf(section, key).value_or(std::string(defaultValue));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // A line end in the value would make the rest of it another line, read as a key of its own.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("A settings value holds no line end");
    try {
        const FileContents contents = ReadWholeFile(path_);
        // Lines we cannot read we cannot keep: better no write than a file that lost them.
        // Nor is anything but a regular file replaced by one.
        if (contents.kind != FileContents::Kind::Missing && contents.kind != FileContents::Kind::Regular)
            throw WriteFailed();
        std::error_code error;
        std::filesystem::create_directories(FolderOf(path_), error);
        if (error)
            throw WriteFailed();
        // Written beside the old file and renamed over it (or over the old bytes, where the
        // folder may not be written to), so a crash never leaves half a settings file; a file
        // made read-only on purpose is refused, not got round.
        ReplacingFile file;
        file.Create(path_);
        file.Write(WithValue(contents.bytes, SplitLines(contents.bytes), section, key, value));
        file.Commit();
    } catch (const WriteFailed &) {
        throw DigitizerError("Unable to write to " + FileNameOf(path_));
    } catch (const DigitizerError &) {
        throw DigitizerError("Unable to write to " + FileNameOf(path_));
    }
}

std::uint8_t ReadPenSize(const IniFile &file)
{
    return static_cast<std::uint8_t>(file.ReadInteger("Settings", "DigPenSize", 2) & 0xFF);
}

void WritePenSize(IniFile &file, std::uint8_t penSize)
{
    file.WriteInteger("Settings", "DigPenSize", penSize);
}
