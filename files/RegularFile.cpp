#include "files/RegularFile.h"

#include "errors/Errors.h"
#include "files/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Raises for anything but a regular file, as found by stat or fstat.
void RequireRegular(const struct stat &info, const std::string &path)
{
    if (S_ISDIR(info.st_mode))
        throw InOutError::FromErrno(EISDIR, path);
    if (!S_ISREG(info.st_mode))
        throw NotRegularFileError(FileNameOf(path));
}

} // namespace

RegularFile::RegularFile(const std::string &path)
    : path_(path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw InOutError::FromErrno(errno, path);
    RequireRegular(info, path);

    // Non-blocking, so that a pipe put in the file's place since cannot hold the open.
    do
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0)
        throw InOutError::FromErrno(errno, path);
    try {
        if (::fstat(descriptor_, &info) != 0)
            throw InOutError::FromErrno(errno, path);
        RequireRegular(info, path);
    } catch (...) {
        ::close(descriptor_);
        throw;
    }
    size_ = std::uint64_t(info.st_size);
}

RegularFile::~RegularFile()
{
    ::close(descriptor_);
}
