#include "document/EditLog.h"

#include "errors/Errors.h"
#include "files/WorkFile.h"

#include <cerrno>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sound entries of `bytes`, at most `limit` of them, ending where a group ends or outside
// every group.
EditLogContents ScanEditLog(std::string_view bytes, std::size_t limit)
{
    EditLogContents contents;
    std::size_t at = 0;
    std::optional<std::size_t> groupStart; // byte where the open group began
    std::size_t entriesBeforeGroup = 0;
    while (at < bytes.size() && contents.Entries.size() < limit) {
        std::size_t consumed = 0;
        std::optional<EditEntry> entry = ParseEditEntry(bytes.substr(at), consumed);
        if (!entry)
            break;
        const EditEntryType type = entry->Type;
        const bool inGroup = groupStart.has_value();
        if (type == EditEntryType::GroupEnd && (!inGroup || contents.Entries.size() == entriesBeforeGroup + 1))
            break; // no group to end, or an empty one, which AppendGroup never writes
        if (inGroup && type != EditEntryType::Do && type != EditEntryType::GroupEnd)
            break;
        if (type == EditEntryType::GroupBegin) {
            groupStart = at;
            entriesBeforeGroup = contents.Entries.size();
        } else if (type == EditEntryType::GroupEnd) {
            groupStart.reset();
        }
        contents.Entries.push_back(std::move(*entry));
        at += consumed;
    }
    if (groupStart) {
        // Never finished: written in one piece with its end, so a crash tore it.
        contents.Entries.resize(entriesBeforeGroup);
        at = *groupStart;
    }
    contents.SoundBytes = at;
    contents.DamagedBytes = bytes.size() - at;
    return contents;
}

struct stat StatOf(int fd, const std::string &path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw InOutError::FromErrno(errno, path);
    return info;
}

} // namespace

EditLogContents ParseEditLog(std::string_view bytes)
{
    return ScanEditLog(bytes, std::numeric_limits<std::size_t>::max());
}

EditLog::~EditLog()
{
    Close();
}

void EditLog::Close()
{
    if (fd_ >= 0)
        ::close(fd_); // nothing is buffered in the program, so nothing can be lost here
    fd_ = -1;
    end_ = 0;
    count_ = 0;
}

void EditLog::RequireOpen() const
{
    if (fd_ < 0)
        throw InOutError(InOut::FileNotOpen);
}

void EditLog::Open(const std::string &workDir)
{
    Close();
    path_ = workDir + FileName;
    fd_ = OpenWorkFile(path_, O_RDWR | O_CREAT);
    try {
        const EditLogContents contents = ParseEditLog(ReadFile());
        end_ = contents.SoundBytes;
        count_ = static_cast<std::int64_t>(contents.Entries.size());
    } catch (...) {
        Close();
        throw;
    }
}

void EditLog::Create(const std::string &workDir)
{
    Close();
    path_ = workDir + FileName;
    fd_ = OpenWorkFile(path_, O_RDWR | O_CREAT);
    if (::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        Close();
        throw InOutError::FromErrno(error, path_);
    }
}

std::string EditLog::ReadFile() const
{
    RequireOpen();
    std::string bytes(static_cast<std::size_t>(StatOf(fd_, path_).st_size), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() + 4096); // grown since: read on to the end
        const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw InOutError::FromErrno(errno, path_);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

EditLogContents EditLog::ReadAll() const
{
    return ParseEditLog(ReadFile());
}

std::int64_t EditLog::Count() const
{
    RequireOpen();
    return count_;
}

void EditLog::Append(const EditEntry &entry)
{
    RequireOpen();
    if (entry.Type == EditEntryType::GroupBegin || entry.Type == EditEntryType::GroupEnd)
        throw DigitizerError("A group of edits is written whole, with AppendGroup");
    Write(SerialiseEditEntry(entry), 1);
}

void EditLog::AppendGroup(const std::vector<EditEntry> &dos)
{
    RequireOpen();
    if (dos.empty())
        return;
    Write(SerialiseEditGroup(dos), static_cast<std::int64_t>(dos.size()) + 2);
}

void EditLog::AppendEntries(const std::vector<EditEntry> &entries)
{
    RequireOpen();
    std::string bytes;
    for (const EditEntry &entry : entries)
        bytes += SerialiseEditEntry(entry);
    Write(bytes, static_cast<std::int64_t>(entries.size()));
}

void EditLog::Write(std::string_view bytes, std::int64_t entries)
{
    RequireOpen();
    const struct stat info = StatOf(fd_, path_);
    // Entries written to a log that has been deleted would be lost without a word: say so at
    // the first edit, as the journal does at the first point.
    if (info.st_nlink == 0)
        throw InOutError(InOut::FileNotFound);
    const auto length = static_cast<std::uint64_t>(info.st_size);
    // Shorter than what we wrote: edits are gone, and the log no longer matches the document.
    if (length < end_)
        throw DigitizerError("The edit log " + path_ + " has been cut short by another program");
    // Longer: a torn tail found on Open, or the rest of a write that failed. New entries must
    // not follow it, and a torn group's inner entries must not come back to life behind a
    // shorter entry written over its start.
    if (length > end_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0)
        throw InOutError::FromErrno(errno, path_);

    // One write handed to the kernel, no fsync, as the journal does with each click: what the
    // kernel holds survives the program being killed at any moment, which is what the log is
    // for; a sync per edit would cost milliseconds on a real disk for the rarer power loss.
    // A regular file takes the whole write unless the disk fills or the process is killed.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                         static_cast<off_t>(end_ + done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const InOutError error = written < 0 ? InOutError::FromErrno(errno, path_) : InOutError(InOut::DiskFull);
            // A torn entry left here would be cut before the next append in any case; cutting
            // it now keeps the file sound for a crash in between. Should the cut fail too, the
            // write's own error is the one to tell.
            const bool cut = ::ftruncate(fd_, static_cast<off_t>(end_)) == 0;
            static_cast<void>(cut);
            throw error;
        }
        done += static_cast<std::size_t>(written);
    }
    end_ += bytes.size();
    count_ += entries;
}

void EditLog::TruncateEntries(std::int64_t kept)
{
    RequireOpen();
    if (kept < 0)
        throw InOutError::FromErrno(EINVAL, path_);
    if (kept >= count_)
        return;
    const EditLogContents contents = ScanEditLog(ReadFile(), static_cast<std::size_t>(kept));
    if (::ftruncate(fd_, static_cast<off_t>(contents.SoundBytes)) != 0)
        throw InOutError::FromErrno(errno, path_);
    end_ = contents.SoundBytes;
    count_ = static_cast<std::int64_t>(contents.Entries.size());
}
