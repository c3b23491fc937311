/*
 * Cuts a line to its first 40 bytes, puts "?" for control bytes and DEL, and adds "..." when it
 * was longer.
 */
#include "conversion/BoundaryFileError.h"

namespace {

constexpr std::size_t QuotedLimit = 40;

} // namespace

std::string QuotedLine(std::string_view line)
{
    std::string quoted(line.substr(0, QuotedLimit));
    for (char &c : quoted)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    if (line.size() > QuotedLimit)
        quoted += "...";
    return quoted;
}
