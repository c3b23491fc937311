#pragma once
// The CRC-32 of zip and PNG (zlib's), with which the program's own files (the recovery record,
// the edit log) tell a whole entry from a torn or damaged one.

#include <cstdint>
#include <string_view>

std::uint32_t Crc32(std::string_view bytes);
