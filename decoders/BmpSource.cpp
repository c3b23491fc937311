#include "decoders/BmpSource.h"

#include "errors/Errors.h"
#include "files/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

MemoryBmpSource::MemoryBmpSource(const std::uint8_t *bytes, std::size_t size)
    : bytes_(bytes)
    , size_(bytes == nullptr ? 0 : size)
{
}

void MemoryBmpSource::ReadAt(std::uint64_t offset, std::uint8_t *out, std::size_t length) const
{
    if (offset > size_ || length > size_ - offset)
        throw InOutError(InOut::ReadBeyondEnd);
    if (length > 0)
        std::memcpy(out, bytes_ + offset, length);
}

FileBmpSource::FileBmpSource(const RegularFile &file)
    : descriptor_(file.Descriptor())
    , size_(file.Size())
    , path_(file.Path())
{
}

void FileBmpSource::ReadAt(std::uint64_t offset, std::uint8_t *out, std::size_t length) const
{
    while (length > 0) {
        // Linux reads at most about 2 GB per call; the loop takes the rest.
        const std::size_t ask = std::min<std::size_t>(length, std::size_t(1) << 30);
        const ssize_t got = ::pread(descriptor_, out, ask, off_t(offset));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw InOutError::FromErrno(errno, path_);
        }
        if (got == 0) // the file has shrunk since it was measured
            throw InOutError(InOut::ReadBeyondEnd);
        out += got;
        offset += std::uint64_t(got);
        length -= std::size_t(got);
    }
}

std::unique_ptr<FileMapping> FileBmpSource::Map(std::uint64_t offset, std::size_t length,
                                                const std::function<void(double)> &progress) const
{
    if (offset > size_ || length > size_ - offset)
        return nullptr;
    auto mapping = FileMapping::Map(descriptor_, offset, length, progress);
    // Cut short while it was read in: refused as reading it would have been. (Cut later, the
    // lost part shows as palette index 0 or black instead of ending the program.)
    struct stat info {};
    if (mapping != nullptr && ::fstat(descriptor_, &info) == 0
        && std::uint64_t(info.st_size) < offset + length)
        throw InOutError(InOut::ReadBeyondEnd);
    return mapping;
}
