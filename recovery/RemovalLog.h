#pragma once
// The removal log "digtemp.und" beside the point journal: every record Undo removes from the
// journal, with the number of records the journal held just before. With it the journal's
// whole history, yellow marks included, can be drawn again after a crash.
//
// Entries are 29 bytes, little-endian and packed: the count before the removal as a 4-byte
// unsigned integer, then the removed record in the journal's own 25-byte layout. The log is
// written only by the copy holding the journal's lock.

#include "digitizing/JournalRecord.h"
#include "digitizing/PointJournal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JournalRemoval {
    std::int32_t CountBefore = 0; // records in the journal just before the removal
    JournalRecord Record;         // the record removed: the last of those

    static constexpr std::size_t Size = 4 + JournalRecord::Size;
    friend bool operator==(const JournalRemoval &, const JournalRemoval &) = default;
};

// The whole entries in `bytes`, in order; a torn last entry is left out. Never fails.
std::vector<JournalRemoval> ParseRemovalLog(std::string_view bytes);

class RemovalLog {
public:
    static constexpr const char *FileName = "digtemp.und";

    RemovalLog() = default;
    ~RemovalLog();
    RemovalLog(const RemovalLog &) = delete;
    RemovalLog &operator=(const RemovalLog &) = delete;

    // Opens workDir + "digtemp.und" (workDir ends in '/') with its entries kept, creating it
    // when there is none. Like the journal, only a regular file is opened. Raises InOutError.
    void Open(const std::string &workDir);
    // Opens workDir's log as Open does and removes every entry.
    void Create(const std::string &workDir);
    // Writes one entry after the last whole one, in one write.
    void Append(const JournalRemoval &removal);
    // The number of whole entries.
    std::int64_t Count() const;
    std::vector<JournalRemoval> ReadAll() const;

    bool IsOpen() const { return fd_ >= 0; }
    const std::string &Path() const { return path_; }

private:
    void Close();
    void RequireOpen() const;

    std::string path_;
    int fd_ = -1;
};

// From now on every record `journal` removes is written to `log` first, while the log is open;
// a removal the log cannot take does not happen.
void LogRemovals(PointJournal &journal, RemovalLog &log);
