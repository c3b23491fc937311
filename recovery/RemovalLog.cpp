/*
 * Keeps a file of fixed-size entries, each holding a journal count and the record Undo removed.
 * Count derives the number of whole entries from the file size, and Append writes the next entry
 * at that boundary. ReadAll, through ParseRemovalLog, returns only whole entries. Open or Create
 * must come first. LogRemovals routes a PointJournal's Removing callback into Append.
 */
#include "recovery/RemovalLog.h"

#include "errors/Errors.h"
#include "files/WorkFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto EntrySize = static_cast<std::int64_t>(JournalRemoval::Size);

// Little-endian: byte i holds bits 8i to 8i+7, so 0x01020304 is stored as 04 03 02 01. GetCount
// reverses this, and a negative count survives the uint32 casts unchanged.
void PutCount(std::uint8_t *out, std::int32_t count)
{
    const auto value = static_cast<std::uint32_t>(count);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int32_t GetCount(const std::uint8_t *in)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return static_cast<std::int32_t>(value);
}

} // namespace

std::vector<JournalRemoval> ParseRemovalLog(std::string_view bytes)
{
    std::vector<JournalRemoval> removals;
    removals.reserve(bytes.size() / JournalRemoval::Size);
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    // Stops before a partial entry: with 29-byte entries, 60 bytes give two entries and the last 2
    // bytes are ignored.
    for (std::size_t at = 0; at + JournalRemoval::Size <= bytes.size(); at += JournalRemoval::Size) {
        JournalRemoval removal;
        removal.CountBefore = GetCount(data + at);
        removal.Record = JournalRecord::Deserialise(data + at + 4);
        removals.push_back(removal);
    }
    return removals;
}

RemovalLog::~RemovalLog()
{
    Close();
}

void RemovalLog::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void RemovalLog::RequireOpen() const
{
    if (fd_ < 0)
        throw InOutError(InOut::FileNotOpen);
}

void RemovalLog::Open(const std::string &workDir)
{
    // Closes any file already open first, so reopening does not leave the old descriptor open.
    Close();
    path_ = workDir + FileName;
    fd_ = OpenWorkFile(path_, O_RDWR | O_CREAT);
}

void RemovalLog::Create(const std::string &workDir)
{
    Open(workDir);
    if (::ftruncate(fd_, 0) != 0) {
        // errno is saved before Close, since ::close may change it; after a failure the log is
        // left closed.
        const int error = errno;
        Close();
        throw InOutError::FromErrno(error, path_);
    }
}

std::int64_t RemovalLog::Count() const
{
    RequireOpen();
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw InOutError::FromErrno(errno, path_);
    // Integer division drops a torn tail: a file one byte longer than a single entry still counts
    // as 1.
    return info.st_size / EntrySize;
}

void RemovalLog::Append(const JournalRemoval &removal)
{
    // After the last whole entry, so a torn one left by a failed write is overwritten.
    const std::int64_t entries = Count();
    std::uint8_t bytes[JournalRemoval::Size];
    PutCount(bytes, removal.CountBefore);
    const JournalRecord::Bytes record = removal.Record.Serialise();
    std::copy(record.begin(), record.end(), bytes + 4);
    ssize_t written;
    do
        written = ::pwrite(fd_, bytes, sizeof bytes, entries * EntrySize);
    while (written < 0 && errno == EINTR);
    if (written < 0)
        throw InOutError::FromErrno(errno, path_);
    if (written != static_cast<ssize_t>(sizeof bytes))
        throw InOutError(InOut::DiskFull);
}

std::vector<JournalRemoval> RemovalLog::ReadAll() const
{
    const std::int64_t entries = Count();
    std::string bytes(static_cast<std::size_t>(entries * EntrySize), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Reads, from offset 0, only the bytes of the whole entries counted above, looping because
        // pread may return fewer.
        const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw InOutError::FromErrno(errno, path_);
        if (got == 0)
            break; // shortened under us: the whole entries read so far
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return ParseRemovalLog(bytes);
}

void LogRemovals(PointJournal &journal, RemovalLog &log)
{
    journal.Removing = [&log](std::int32_t countBefore, const std::vector<JournalRecord> &removed) {
        if (!log.IsOpen())
            return;
        // The last record goes first, as Undo removes them one at a time.
        std::int32_t count = countBefore;
        // Logged last record first, with the count falling by one each time: removing three
        // records from a journal of 10 logs (10, third), (9, second), (8, first). Any exception
        // from Append propagates out of the callback.
        for (auto record = removed.rbegin(); record != removed.rend(); ++record)
            log.Append({count--, *record});
    };
}
