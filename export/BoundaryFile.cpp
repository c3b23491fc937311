#include "export/BoundaryFile.h"

#include "app/Errors.h"

namespace {

// Lines collect in memory up to this size before they go to the kernel in one write.
constexpr std::size_t FlushThreshold = 64 * 1024;

} // namespace

void BoundaryFile::Create(const std::string &targetPath)
{
    Discard();
    file_.Create(targetPath);
}

void BoundaryFile::WriteLine(std::string_view line)
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() >= FlushThreshold) {
        file_.Write(buffer_);
        buffer_.clear();
    }
}

void BoundaryFile::Commit()
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    try {
        file_.Write(buffer_);
        buffer_.clear();
        file_.Commit();
    } catch (...) {
        Discard();
        throw;
    }
}

void BoundaryFile::Discard() noexcept
{
    file_.Discard();
    buffer_.clear();
    buffer_.shrink_to_fit();
}
