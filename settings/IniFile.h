#pragma once
// The settings file: one key of a private-profile style INI file, read and written the way the
// Windows profile functions treat such files, so a file edited by hand reads as the user meant.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// DIGITIZE.INI in $XDG_CONFIG_HOME/qorn-digitizer/ (by default ~/.config/qorn-digitizer/).
std::string SettingsFilePath();

// Section and key names match without regard to case; blanks (spaces, tabs) around names and
// values do not count. Lines starting with ";" are comments. When a section or a key appears
// twice, the first is the one read and written.
class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string &Path() const { return path_; }

    // The whole value must be an integer: decimal with an optional sign, or hexadecimal after
    // "$" or "0x" (also with a sign). It must fit in 32 bits: decimal from -2147483648 to
    // 2147483647, hexadecimal up to 8 significant digits, read as a 32-bit pattern ($FFFFFFFF is
    // -1). The value ends at a lone CR (one without LF). A missing file, section or key, a
    // name that is not a regular file (a pipe is never waited on), or any other text, gives
    // `defaultValue`.
    long ReadInteger(std::string_view section, std::string_view key, long defaultValue) const;

    // Stores `value` in decimal. Creates the folder, the file, the section (at the end of the
    // file) or the key (after the section's last key) as needed; every other line stays byte for
    // byte, and so does the rest of the key's own line from a lone CR (one without LF) on. The
    // file is replaced through ReplacingFile, so an interrupted write never leaves a damaged
    // file. Raises DigitizerError("Unable to write to <file name>") on any failure, and when
    // something other than a regular file (a pipe, a device) stands under the name.
    void WriteInteger(std::string_view section, std::string_view key, long value);

    // The value as it stands, without the blanks around it and up to a lone CR; empty for a key
    // written with nothing after "=" or without "=". A missing file, section or key, or a name
    // that is not a regular file, gives `defaultValue`.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // Stores `value` as it is, exactly as WriteInteger stores its number, with the same care
    // for the rest of the file and the same error. A value with a CR or LF in it raises
    // std::invalid_argument before anything is written. Blanks around it do not read back.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    // The value of the key, as ReadString reads it; nothing where it gives the default.
    std::optional<std::string> ValueOf(std::string_view section, std::string_view key) const;

    std::string path_;
};

// `PenSize` as stored under Settings/DigPenSize: default 2, reduced to its low 8 bits.
std::uint8_t ReadPenSize(const IniFile &file);
void WritePenSize(IniFile &file, std::uint8_t penSize);
