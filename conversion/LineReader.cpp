#include "conversion/LineReader.h"

#include "conversion/BoundaryFileError.h"
#include "errors/Errors.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Large reads keep a million-point file to a few dozen system calls; four times the longest
// line, so a line cut by the buffer's end always fits once the rest is moved to the front.
constexpr std::size_t BufferSize = 4 * LineReader::LineLimit;

} // namespace

LineReader::LineReader(int descriptor, std::string path)
    : descriptor_(descriptor)
    , path_(std::move(path))
{
}

std::optional<std::string_view> LineReader::Next()
{
    if (buffer_.empty())
        buffer_.resize(BufferSize);
    for (;;) {
        const char *begin = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const auto *newline = static_cast<const char *>(std::memchr(begin, '\n', available));
        if (newline != nullptr || (endOfFile_ && available > 0)) {
            const std::size_t length = newline != nullptr ? std::size_t(newline - begin) : available;
            ++lineNumber_;
            if (length > LineLimit)
                throw BoundaryFileError(path_, lineNumber_, "line too long (over "
                                        + std::to_string(LineLimit) + " characters)");
            begin_ += newline != nullptr ? length + 1 : length;
            std::string_view line(begin, length);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return line;
        }
        if (endOfFile_)
            return std::nullopt;
        if (available > LineLimit)
            throw BoundaryFileError(path_, lineNumber_ + 1, "line too long (over "
                                    + std::to_string(LineLimit) + " characters)");
        if (!Fill())
            endOfFile_ = true;
    }
}

// Moves what is left to the front and reads behind it; false at the end of the file.
bool LineReader::Fill()
{
    const std::size_t left = end_ - begin_;
    if (begin_ > 0 && left > 0)
        std::memmove(buffer_.data(), buffer_.data() + begin_, left);
    begin_ = 0;
    end_ = left;
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0) {
            end_ += std::size_t(got);
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR)
            throw InOutError::FromErrno(errno, path_);
    }
}

void LineReader::Rewind()
{
    if (::lseek(descriptor_, 0, SEEK_SET) < 0)
        throw InOutError::FromErrno(errno, path_);
    begin_ = 0;
    end_ = 0;
    endOfFile_ = false;
    lineNumber_ = 0;
}

void LineReader::Release()
{
    // Bytes read but not yet given out are read again.
    const std::size_t left = end_ - begin_;
    if (left > 0) {
        if (::lseek(descriptor_, -off_t(left), SEEK_CUR) < 0)
            throw InOutError::FromErrno(errno, path_);
        endOfFile_ = false;
    }
    std::vector<char>().swap(buffer_);
    begin_ = 0;
    end_ = 0;
}
