#include "files/FileWriting.h"

#include "errors/Errors.h"
#include "files/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void WriteAll(int fd, std::string_view bytes, const std::string &path, FileWriteFunction write)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::FromErrno(errno, path);
        }
        if (written == 0)
            throw InOutError(InOut::DiskFull);
        done += static_cast<std::size_t>(written);
    }
}

void CommitReplacement(int &fd, const std::string &temporaryPath, const std::string &path)
{
    if (::fsync(fd) != 0)
        throw InOutError::FromErrno(errno, path);
    const int closing = fd;
    fd = -1;
    if (::close(closing) != 0)
        throw InOutError::FromErrno(errno, path);
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0)
        throw InOutError::FromErrno(errno, path);

    // The file is complete either way; syncing the folder only makes the rename last.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
