#include "app/ReplacingFile.h"

#include "app/Errors.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Leaves room for the temporary name's own characters within the 255 bytes of a file name.
constexpr std::size_t TemporaryStemLimit = 200;

// The process's umask, which a newly created file is subject to. Reading it means setting it;
// the program is single-threaded, so nothing can create a file in between.
mode_t CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Where a link points, so that saving through a link replaces the file, not the link.
std::string ResolveLink(const std::string &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path; // a dangling link is replaced like any other name
    std::string result(resolved);
    std::free(resolved);
    return result;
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

    const std::string target = ResolveLink(targetPath);

    // The new file takes the mode (and, where permitted, the owner) of the one it replaces,
    // and a user's write-protected file is refused as a direct overwrite would be.
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    const int statError = replacing ? 0 : errno;
    mode_t mode = 0666 & ~CurrentUmask();
    if (replacing) {
        if (S_ISDIR(existing.st_mode))
            throw InOutError(InOut::AccessDenied);
        if (::access(target.c_str(), W_OK) != 0)
            throw InOutError::FromErrno(errno, target);
        mode = existing.st_mode & 07777;
    } else if (statError != ENOENT) {
        throw InOutError::FromErrno(statError, target);
    }

    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string stem = target.substr(folder.size()).substr(0, TemporaryStemLimit);
    std::string pattern = folder + "." + stem + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        throw InOutError::FromErrno(errno, target);
    fd_ = fd;
    temporaryPath_.assign(name.data());
    targetPath_ = target;

    if (replacing && ::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
        // Only a privileged user may give the file away; an ordinary one keeps its own.
    }
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
        Discard();
        throw InOutError::FromErrno(error, target);
    }
}

void ReplacingFile::Write(std::string_view bytes)
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::FromErrno(errno, targetPath_);
        }
        if (written == 0)
            throw InOutError(InOut::DiskFull);
        done += static_cast<std::size_t>(written);
    }
}

void ReplacingFile::Commit()
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    try {
        if (::fsync(fd_) != 0)
            throw InOutError::FromErrno(errno, targetPath_);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw InOutError::FromErrno(errno, targetPath_);
        if (::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0)
            throw InOutError::FromErrno(errno, targetPath_);
    } catch (...) {
        Discard();
        throw;
    }
    temporaryPath_.clear();

    // Make the rename itself durable. The file is complete either way, so a folder that
    // cannot be synced is no reason to report a failure.
    const auto slash = targetPath_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0              ? std::string("/")
                                                         : targetPath_.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void ReplacingFile::Discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}
