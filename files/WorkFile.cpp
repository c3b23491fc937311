#include "files/WorkFile.h"

#include "errors/Errors.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenWorkFile(const std::string &path, int flags)
{
    // O_NOFOLLOW: a link in the file's place fails with ELOOP, also a dangling one with
    // O_CREAT, so nothing is created or emptied elsewhere. O_NONBLOCK: a FIFO opens at once
    // instead of waiting for a writer, and is then refused as not a regular file.
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw InOutError(InOut::AccessDenied);
        throw InOutError::FromErrno(error, path);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw InOutError::FromErrno(error, path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw InOutError(InOut::AccessDenied);
    }
    return fd;
}
