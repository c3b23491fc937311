#pragma once
// Files for the fuzz targets that need them: one private folder per process, on /dev/shm when
// it is there (so the syncs of Save and of the settings write cost next to nothing), removed
// with its contents when the process ends normally. QORN_FUZZ_FOLDER names another place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The folder, made on first use; without a trailing "/".
const std::string &FuzzFolder();

// `name` inside FuzzFolder().
std::string FuzzPath(std::string_view name);

// Replaces the file at `path` with exactly `bytes`; aborts when that fails, since every later
// check would be about the wrong file.
void WriteFuzzFile(const std::string &path, const std::uint8_t *bytes, std::size_t size);
void WriteFuzzFile(const std::string &path, std::string_view bytes);

// The whole file, or an abort when it cannot be read.
std::string ReadFuzzFile(const std::string &path);

// Names in FuzzFolder() starting with ".": a replaced file's temporary copy left behind.
std::vector<std::string> HiddenEntries();

// Stops the run as a crash the fuzzer saves the input of, saying which check failed.
[[noreturn]] void FuzzFailure(const std::string &what);
