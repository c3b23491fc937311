#include "digitizing/PointJournal.h"

#include "errors/Errors.h"
#include "files/WorkFile.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t RecordSize = static_cast<std::int64_t>(JournalRecord::Size);

struct stat StatOf(int fd, const std::string &path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw InOutError::FromErrno(errno, path);
    return info;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

PointJournal::~PointJournal()
{
    Close();
}

void PointJournal::Close()
{
    if (fd_ >= 0)
        ::close(fd_); // nothing is buffered in the program, so nothing can be lost here
    fd_ = -1;
}

void PointJournal::RequireOpen() const
{
    if (fd_ < 0)
        throw InOutError(InOut::FileNotOpen);
}

std::int64_t PointJournal::FileLength() const
{
    return StatOf(fd_, path_).st_size;
}

int PointJournal::OpenPath(int extraFlags) const
{
    return OpenWorkFile(path_, O_RDWR | extraFlags);
}

void PointJournal::Lock(int fd)
{
    // flock belongs to the open file description: it lasts until our descriptor is closed and,
    // unlike a record lock, is not dropped when some other descriptor of the file is closed.
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    inUseElsewhere_ = result != 0 && errno == EWOULDBLOCK;
    if (result == 0)
        return;
    const int error = errno;
    if (error == EWOULDBLOCK)
        throw DigitizerError("The point journal " + path_
                             + " is in use by another copy of QORN Digitizer");
    throw InOutError::FromErrno(error, path_);
}

void PointJournal::Adopt(int fresh)
{
    try {
        // Still our own file: our lock already covers it, and dropping it even for a moment
        // would let another copy take the journal from under us.
        if (IsOpen() && SameFile(StatOf(fd_, path_), StatOf(fresh, path_))) {
            ::close(fresh);
            return;
        }
        Lock(fresh);
    } catch (...) {
        ::close(fresh);
        Close();
        throw;
    }
    Close();
    fd_ = fresh;
}

void PointJournal::CreateJournal(const std::string &workDir)
{
    path_ = workDir + FileName;
    EmptyJournal();
}

void PointJournal::OpenJournal(const std::string &workDir)
{
    path_ = workDir + FileName;
    Reopen(O_CREAT);
}

void PointJournal::EmptyJournal()
{
    // Never O_TRUNC: a file another running copy is journalling into must not be cut before
    // we know the lock is ours.
    Reopen(O_CREAT);
    if (::ftruncate(fd_, 0) != 0) {
        const int error = errno;
        Close();
        throw InOutError::FromErrno(error, path_);
    }
}

void PointJournal::RewindJournal()
{
    // The file is opened again by name, so a journal deleted under us fails here with the
    // system's reason, as it would if we closed first.
    Reopen(0);
}

void PointJournal::Reopen(int extraFlags)
{
    position_ = 0;
    int fresh;
    try {
        fresh = OpenPath(extraFlags);
    } catch (const InOutError &error) {
        // No descriptor or memory to spare says nothing of the journal itself: the one held
        // stays open, so the points clicked next are still recorded once the shortage ends.
        const bool shortage = error.Number() == InOut::TooManyOpenFiles || error.Number() == ENOMEM;
        if (!shortage)
            Close();
        throw;
    } catch (...) {
        Close();
        throw;
    }
    Adopt(fresh);
}

void PointJournal::AppendPoint(const JournalRecord &record)
{
    if (fd_ < 0)
        throw InOutError(InOut::AccessDenied);
    const struct stat info = StatOf(fd_, path_);
    // Records written to a journal that has been deleted would be lost without a word:
    // say so at the first point, not at the next Save.
    if (info.st_nlink == 0)
        throw InOutError(InOut::FileNotFound);

    // Always after the last whole record, wherever a failed sequence left the position:
    // a partial tail is overwritten and no record can be.
    const std::int64_t records = info.st_size / RecordSize;
    const JournalRecord::Bytes bytes = record.Serialise();
    ssize_t written;
    do
        written = ::pwrite(fd_, bytes.data(), bytes.size(), records * RecordSize);
    while (written < 0 && errno == EINTR);
    if (written < 0)
        throw InOutError::FromErrno(errno, path_);
    if (written != static_cast<ssize_t>(bytes.size()))
        throw InOutError(InOut::DiskFull);
    position_ = records + 1;
}

std::int32_t PointJournal::CountPoints()
{
    RequireOpen();
    const std::int64_t records = FileLength() / RecordSize;
    if (records > std::numeric_limits<std::int32_t>::max())
        throw InOutError::FromErrno(EOVERFLOW, path_);
    return static_cast<std::int32_t>(records);
}

void PointJournal::SeekPoint(std::int32_t record)
{
    RequireOpen();
    if (record < 0)
        throw InOutError::FromErrno(EINVAL, path_);
    position_ = record;
}

std::int64_t PointJournal::ReadAtPosition(std::uint8_t *bytes, std::size_t size) const
{
    ssize_t got;
    do
        got = ::pread(fd_, bytes, size, position_ * RecordSize);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        throw InOutError::FromErrno(errno, path_);
    return got;
}

void PointJournal::ReadPoint(JournalRecord &record)
{
    RequireOpen();
    JournalRecord::Bytes bytes{};
    if (ReadAtPosition(bytes.data(), bytes.size()) != RecordSize)
        throw InOutError(InOut::ReadBeyondEnd);
    record = JournalRecord::Deserialise(bytes.data());
    ++position_;
}

std::int32_t PointJournal::ReadPoints(JournalRecord *records, std::int32_t maximum)
{
    RequireOpen();
    if (maximum <= 0)
        return 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(maximum) * JournalRecord::Size);
    const auto whole = static_cast<std::int32_t>(ReadAtPosition(bytes.data(), bytes.size()) / RecordSize);
    for (std::int32_t i = 0; i < whole; ++i)
        records[i] = JournalRecord::Deserialise(bytes.data() + i * RecordSize);
    position_ += whole;
    return whole;
}

void PointJournal::TruncateJournal()
{
    RequireOpen();
    const std::int64_t length = position_ * RecordSize;
    // Cutting never lengthens: a position at or past the end removes nothing.
    const std::int64_t fileLength = FileLength();
    if (length >= fileLength)
        return;
    if (Removing) {
        const std::int64_t whole = fileLength / RecordSize;
        std::vector<JournalRecord> removed(static_cast<std::size_t>(std::max<std::int64_t>(0, whole - position_)));
        if (!removed.empty()) {
            std::vector<std::uint8_t> bytes(removed.size() * JournalRecord::Size);
            if (ReadAtPosition(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()))
                throw InOutError(InOut::ReadBeyondEnd);
            for (std::size_t i = 0; i < removed.size(); ++i)
                removed[i] = JournalRecord::Deserialise(bytes.data() + i * JournalRecord::Size);
            Removing(static_cast<std::int32_t>(whole), removed);
        }
    }
    if (::ftruncate(fd_, length) != 0)
        throw InOutError::FromErrno(errno, path_);
}
