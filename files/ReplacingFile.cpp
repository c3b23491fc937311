#include "files/ReplacingFile.h"

#include "errors/Errors.h"
#include "files/FileNames.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

FileWriteFunction ReplacingFileWrite = ::write;

namespace {

// Leaves room for the temporary name's own characters within the 255 bytes of a file name.
constexpr std::size_t TemporaryStemLimit = 200;
// The characters mkostemp puts in place of "XXXXXX".
constexpr std::size_t TemporaryUniqueLength = 6;
// As many links as the kernel follows before it gives up with ELOOP.
constexpr int LinkHopLimit = 40;

// When this run began. A temporary file of ours older than that was left by a run that was
// killed during a write; a newer one may belong to another copy that is writing right now.
const timespec ProgramStart = [] {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

// The process's umask, which a newly created file is subject to. Reading it means setting it;
// the program is single-threaded, so nothing can create a file in between.
mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The folder part of a path with its slash ("maps/" for "maps/a.bdy"), empty for a bare name.
std::string FolderPartOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadLink(const std::string &path, const struct stat &info)
{
    std::vector<char> buffer(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            throw InOutError::FromErrno(errno, path);
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2); // the link changed under us and grew
    }
}

// The name a chain of links ends at, so that saving through links replaces the file they
// point to, not a link. The end of a dangling chain is the name the file is created under.
std::string FinalTarget(const std::string &path)
{
    std::string current = path;
    for (int hop = 0; hop <= LinkHopLimit; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current; // any error is met again, and reported, by the caller's own look
        const std::string link = ReadLink(current, info);
        current = !link.empty() && link.front() == '/' ? link : FolderPartOf(current) + link;
    }
    throw InOutError::FromErrno(ELOOP, path);
}

std::string TemporaryStem(const std::string &target)
{
    return FileNameOf(target).substr(0, TemporaryStemLimit);
}

bool IsTemporaryNameFor(std::string_view name, std::string_view stem)
{
    if (name.size() != 1 + stem.size() + 1 + TemporaryUniqueLength || name.front() != '.'
        || name.substr(1, stem.size()) != stem || name[1 + stem.size()] != '-')
        return false;
    for (const char c : name.substr(name.size() - TemporaryUniqueLength)) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric)
            return false;
    }
    return true;
}

bool OlderThanThisRun(const struct stat &info)
{
    return info.st_mtim.tv_sec < ProgramStart.tv_sec
        || (info.st_mtim.tv_sec == ProgramStart.tv_sec && info.st_mtim.tv_nsec < ProgramStart.tv_nsec);
}

// Removes the temporary files of ours that a killed write left beside `target`: regular files
// of this user, named as Create names them for this target, last written before this run
// began. Anything else, and any failure, is left alone: tidying never stops a write.
void RemoveStaleTemporaries(const std::string &target)
{
    const int folderFd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR *entries = ::fdopendir(folderFd);
    if (entries == nullptr) {
        ::close(folderFd);
        return;
    }
    const std::string stem = TemporaryStem(target);
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(entries)) {
        if (!IsTemporaryNameFor(entry->d_name, stem))
            continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == user && OlderThanThisRun(info))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(entries);
}

} // namespace

ReplacingFile::~ReplacingFile()
{
    Discard();
}

void ReplacingFile::Create(const std::string &targetPath)
{
    Discard();
    if (targetPath.empty())
        throw InOutError(InOut::InvalidFilename);

    const std::string target = FinalTarget(targetPath);

    // The new file takes the mode (and, where permitted, the owner) of the one it replaces,
    // and a user's write-protected file is refused as a direct overwrite would be. Only a
    // regular file is replaced: renaming over a pipe or a device would put a file in its place.
    struct stat existing {};
    const bool replacing = ::lstat(target.c_str(), &existing) == 0;
    const int statError = replacing ? 0 : errno;
    mode_t mode = 0666 & ~CurrentUmask();
    if (replacing) {
        if (S_ISDIR(existing.st_mode))
            throw InOutError(InOut::AccessDenied);
        if (!S_ISREG(existing.st_mode))
            throw NotRegularFileError(FileNameOf(targetPath));
        if (::access(target.c_str(), W_OK) != 0)
            throw InOutError::FromErrno(errno, target);
        mode = existing.st_mode & 07777;
    } else if (statError != ENOENT) {
        throw InOutError::FromErrno(statError, target);
    }

    RemoveStaleTemporaries(target);
    targetPath_ = target;

    // A rename would leave the file's other names holding the old bytes.
    if (replacing && existing.st_nlink > 1) {
        OpenInPlace(targetPath);
        return;
    }

    std::string pattern = FolderPartOf(target) + "." + TemporaryStem(target) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A folder that may not be written to still lets a writable file in it be rewritten.
        if (replacing && (error == EACCES || error == EPERM)) {
            OpenInPlace(targetPath);
            return;
        }
        throw InOutError::FromErrno(error, target);
    }
    fd_ = fd;
    temporaryPath_.assign(name.data());

    if (replacing && ::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
        // Only a privileged user may give the file away; an ordinary one keeps its own.
    }
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
        Discard();
        throw InOutError::FromErrno(error, target);
    }
}

void ReplacingFile::OpenInPlace(const std::string &givenPath)
{
    // The links were resolved already: a link here now is a swap under us, and not followed.
    // O_NONBLOCK, so that a pipe put in the file's place cannot stop the program.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(targetPath_.c_str(), O_RDWR | flags);
    const bool readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::open(targetPath_.c_str(), O_WRONLY | flags); // written, but not read back
    if (fd < 0)
        throw InOutError::FromErrno(errno, targetPath_);

    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw NotRegularFileError(FileNameOf(givenPath));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    inPlace_ = true;
    touched_ = false;
    written_ = 0;

    // Keep the old bytes to put back should the new ones fail part-way. Writing over them from
    // the start needs no new room on the disk, so putting them back works even when it is full.
    // Memory too short to hold them raises before anything is written.
    oldBytesKept_ = false;
    if (!readable)
        return;
    try {
        oldBytes_.resize(static_cast<std::size_t>(info.st_size));
    } catch (...) {
        Discard();
        throw;
    }
    std::size_t done = 0;
    while (done < oldBytes_.size()) {
        const ssize_t got = ::pread(fd, oldBytes_.data() + done, oldBytes_.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    oldBytesKept_ = done == oldBytes_.size();
    if (!oldBytesKept_)
        oldBytes_ = std::string();
}

void ReplacingFile::Write(std::string_view bytes)
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    if (bytes.empty())
        return;
    touched_ = true;
    WriteAll(fd_, bytes, targetPath_, ReplacingFileWrite);
    written_ += bytes.size();
}

void ReplacingFile::Commit()
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    if (inPlace_) {
        CommitInPlace();
        return;
    }
    try {
        CommitReplacement(fd_, temporaryPath_, targetPath_);
    } catch (...) {
        Discard();
        throw;
    }
    temporaryPath_.clear();
}

void ReplacingFile::CommitInPlace()
{
    try {
        touched_ = true;
        if (::ftruncate(fd_, static_cast<off_t>(written_)) != 0 || ::fsync(fd_) != 0)
            throw InOutError::FromErrno(errno, targetPath_);
    } catch (...) {
        Discard();
        throw;
    }
    const int fd = fd_;
    fd_ = -1;
    inPlace_ = false;
    oldBytes_ = std::string();
    // The bytes are on disk: a failing close cannot take them back.
    ::close(fd);
}

void ReplacingFile::RestoreInPlace() noexcept
{
    if (!touched_ || !oldBytesKept_)
        return;
    std::size_t done = 0;
    while (done < oldBytes_.size()) {
        const ssize_t written =
            ::pwrite(fd_, oldBytes_.data() + done, oldBytes_.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
    if (::ftruncate(fd_, static_cast<off_t>(oldBytes_.size())) == 0)
        ::fsync(fd_);
}

void ReplacingFile::Discard() noexcept
{
    if (fd_ >= 0) {
        if (inPlace_)
            RestoreInPlace();
        ::close(fd_);
        fd_ = -1;
    }
    inPlace_ = false;
    touched_ = false;
    oldBytesKept_ = false;
    oldBytes_ = std::string();
    written_ = 0;
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}
