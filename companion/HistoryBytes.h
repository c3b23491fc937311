#pragma once
// The edit log's entries as the companion stores them: many to a row of the table
// qorn_history, each as a record of its length (u32, little-endian) and then its bytes. GDAL's
// cost goes by the row, and a document of 10^6 clicks has 10^6 entries: a row for each took
// seconds. The companion does not look inside an entry, so the records carry their own lengths.

#include <cstddef>
#include <string>
#include <vector>

inline constexpr std::size_t EntryLengthBytes = 4;
// A row holds entries up to this many bytes of records; an entry longer than that has a row of
// its own.
inline constexpr std::size_t HistoryRowBytes = std::size_t(1) << 20;

// The entries of `history` from `first` on that make one row, at least one: `bytes` made to
// hold their records. Returns the index after the last entry taken. Raises ExportFailure for an
// entry too long for a row (some two thousand million bytes).
std::size_t PackHistoryRow(const std::vector<std::string> &history, std::size_t first,
                           std::vector<unsigned char> &bytes);

// Appends to `history` the whole records at the start of `bytes` (`size` of them), in order,
// and returns how many bytes they take: `size` unless the bytes end inside a record.
std::size_t UnpackHistoryRow(const unsigned char *bytes, std::size_t size, std::vector<std::string> &history);
