/*
 * Wraps POSIX file writing. WriteAll loops until every byte is written. The two commit functions
 * sync and close a temporary file's descriptor, then give the file its final name:
 * CommitReplacement replaces an existing file, CommitNewFile refuses to. The descriptor is passed
 * by reference and set to -1 before closing.
 */
#include "files/FileWriting.h"

#include "errors/Errors.h"
#include "files/FileNames.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

void WriteAll(int fd, std::string_view bytes, const std::string &path, FileWriteFunction write)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered, so the loop carries on from done. Writes
        // interrupted by a signal are retried.
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::FromErrno(errno, path);
        }
        // A write of zero bytes is treated as a full disk; retrying it could loop forever.
        if (written == 0)
            throw InOutError(InOut::DiskFull);
        done += static_cast<std::size_t>(written);
    }
}

namespace {

void SyncAndClose(int &fd, const std::string &path)
{
    if (::fsync(fd) != 0)
        throw InOutError::FromErrno(errno, path);
    // Clearing fd first means that even a failed close leaves the caller no descriptor to close a
    // second time.
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        throw InOutError::FromErrno(errno, path);
}

// The file is complete either way; syncing the folder only makes the rename last.
void SyncFolderOf(const std::string &path)
{
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

void CommitReplacement(int &fd, const std::string &temporaryPath, const std::string &path)
{
    SyncAndClose(fd, path);
    // rename puts the new file over any existing one in a single step, so readers see either the
    // old file or the new one.
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0)
        throw InOutError::FromErrno(errno, path);
    SyncFolderOf(path);
}

void CommitNewFile(int &fd, const std::string &temporaryPath, const std::string &path)
{
    SyncAndClose(fd, path);
    // With RENAME_NOREPLACE, the call fails with EEXIST when path already exists.
    if (::renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        // A file system that cannot rename without replacing can still link a second name,
        // which never replaces either.
        if (error != EINVAL && error != ENOSYS)
            throw InOutError::FromErrno(error, path);
        // link also fails when path exists. Once the link succeeds, the temporary name is removed.
        if (::link(temporaryPath.c_str(), path.c_str()) != 0)
            throw InOutError::FromErrno(errno, path);
        ::unlink(temporaryPath.c_str());
    }
    SyncFolderOf(path);
}
