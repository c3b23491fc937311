#include "decoders/RegularFile.h"

#include "errors/Errors.h"
#include "files/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenForReading(const std::string &path)
{
    // Non-blocking, so a FIFO named like a picture cannot hold the open; it is refused below.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        throw InOutError::FromErrno(errno, path);
    return descriptor;
}

// The size of a regular file; raises as the bitmap decoder does for anything else.
std::uint64_t RegularSize(int descriptor, const std::string &path)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw InOutError::FromErrno(error, path);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        throw InOutError::FromErrno(EISDIR, path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(descriptor);
        throw PictureError(FileNameOf(path) + " is not a regular file");
    }
    return std::uint64_t(info.st_size);
}

} // namespace

RegularFile::RegularFile(const std::string &path)
    : descriptor_(OpenForReading(path))
    , source_(descriptor_, RegularSize(descriptor_, path), path)
{
}

RegularFile::~RegularFile()
{
    ::close(descriptor_);
}
