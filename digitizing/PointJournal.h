#pragma once
// The point journal: a file of 25-byte records, the only store of digitized points.
// Every operation is checked at once; a failure raises InOutError.

#include "digitizing/JournalRecord.h"

#include <cstdint>
#include <string>

class PointJournal {
public:
    static constexpr const char *FileName = "digtemp.$$$";

    PointJournal() = default;
    ~PointJournal();
    PointJournal(const PointJournal &) = delete;
    PointJournal &operator=(const PointJournal &) = delete;

    // Binds the journal to workDir + "digtemp.$$$" (workDir ends in '/'), then EmptyJournal.
    void CreateJournal(const std::string &workDir);
    // Closes the journal if open, then opens the file anew, empty, for reading and writing.
    // Raises (and leaves the journal closed) when another running copy holds the file.
    void EmptyJournal();
    // Writes one record after the last whole record, in one write handed to the kernel at once.
    void AppendPoint(const JournalRecord &record);
    // The number of whole records; the position does not move.
    std::int32_t CountPoints();
    void SeekPoint(std::int32_t record);
    void ReadPoint(JournalRecord &record);
    // Removes every record from the position on.
    void TruncateJournal();
    // Closes and reopens the existing file, contents kept, at record 0.
    void RewindJournal();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string &Path() const { return path_; }

private:
    void Close();

    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0; // in records
};
