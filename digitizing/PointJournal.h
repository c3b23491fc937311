#pragma once
// The point journal: a file of 25-byte records, the only store of digitized points.
// Every operation is checked at once; a failure raises InOutError. The file is opened only
// when it is a regular file of its own: a link, a FIFO or a device in its place is refused.

#include "digitizing/JournalRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PointJournal {
public:
    static constexpr const char *FileName = "digtemp.$$$";

    PointJournal() = default;
    ~PointJournal();
    PointJournal(const PointJournal &) = delete;
    PointJournal &operator=(const PointJournal &) = delete;

    // Binds the journal to workDir + "digtemp.$$$" (workDir ends in '/'), then EmptyJournal.
    void CreateJournal(const std::string &workDir);
    // Binds the journal as CreateJournal does and opens it with its records kept (creating it
    // empty when there is none), at record 0. Raises, touching nothing, when another running
    // copy holds the file.
    void OpenJournal(const std::string &workDir);
    // Closes the journal if open, then opens the file anew, empty, for reading and writing.
    // Raises (and leaves the journal closed) when another running copy holds the file.
    void EmptyJournal();
    // Writes one record after the last whole record, in one write handed to the kernel at once.
    void AppendPoint(const JournalRecord &record);
    // The number of whole records; the position does not move.
    std::int32_t CountPoints();
    void SeekPoint(std::int32_t record);
    void ReadPoint(JournalRecord &record);
    // Reads up to `maximum` records from the position on, in one read, into `records`.
    // Returns how many whole records were read (fewer only at the end of the journal, 0 there)
    // and moves the position past them.
    std::int32_t ReadPoints(JournalRecord *records, std::int32_t maximum);
    // Removes every record from the position on. Removing first tells Removing, when set.
    void TruncateJournal();
    // Closes and reopens the existing file, contents kept, at record 0.
    void RewindJournal();

    // Closes the file, keeping what it holds; every operation but the opening ones then fails.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Whether the last attempt to take the journal found another running copy holding it.
    bool InUseElsewhere() const { return inUseElsewhere_; }
    const std::string &Path() const { return path_; }

    // Told the number of records and the records about to go, before TruncateJournal removes
    // them; an error raised here leaves the journal as it was.
    std::function<void(std::int32_t countBefore, const std::vector<JournalRecord> &removed)> Removing;

private:
    void RequireOpen() const;
    std::int64_t FileLength() const;
    // One read of up to `size` bytes at the position; returns how many came.
    std::int64_t ReadAtPosition(std::uint8_t *bytes, std::size_t size) const;
    // Opens the journal's path for reading and writing; raises with the system's reason.
    int OpenPath(int extraFlags) const;
    // Takes the journal's exclusive lock on `fd`; raises when another copy holds it.
    void Lock(int fd);
    // Opens the journal's path again at record 0 and adopts it; on failure the journal is
    // closed and the error raised.
    void Reopen(int extraFlags);
    // Makes `fresh`, just opened on the journal's path, the journal's descriptor, locked.
    // On failure both it and the journal are closed and the error is raised.
    void Adopt(int fresh);

    std::string path_;
    int fd_ = -1;
    std::int64_t position_ = 0; // in records
    bool inUseElsewhere_ = false;
};
