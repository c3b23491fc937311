#include "recovery/WorkFileReplacement.h"

#include "errors/Errors.h"
#include "files/WorkFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

WorkFileReplacement::WorkFileReplacement(const std::string &path)
    : path_(path)
    , temporaryPath_(path + ".new")
{
    // A temporary file left by a write that was killed: ours, and never opened through.
    if (::unlink(temporaryPath_.c_str()) != 0 && errno != ENOENT)
        throw InOutError::FromErrno(errno, temporaryPath_);
    fd_ = OpenWorkFile(temporaryPath_, O_WRONLY | O_CREAT | O_EXCL);
}

WorkFileReplacement::~WorkFileReplacement()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temporaryPath_.c_str());
}

void WorkFileReplacement::Write(std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw InOutError::FromErrno(errno, path_);
        if (written == 0)
            throw InOutError(InOut::DiskFull);
        done += static_cast<std::size_t>(written);
    }
}

void WorkFileReplacement::Commit()
{
    if (::fsync(fd_) != 0)
        throw InOutError::FromErrno(errno, path_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw InOutError::FromErrno(errno, path_);
    if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0)
        throw InOutError::FromErrno(errno, path_);
    committed_ = true;

    // The rename itself made durable; the file is complete either way.
    const auto slash = path_.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0              ? std::string("/")
                                                         : path_.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}
