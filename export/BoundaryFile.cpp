#include "export/BoundaryFile.h"

#include "errors/Errors.h"
#include "export/BoundaryLines.h"

namespace {

// Lines collect in memory up to this size before they go to the kernel in one write.
constexpr std::size_t FlushThreshold = 64 * 1024;

} // namespace

void BoundaryFile::Create(const std::string &targetPath)
{
    Discard();
    file_.Create(targetPath);
    // Room for a full buffer and the line that fills it, so point lines never make it grow.
    buffer_.reserve(FlushThreshold + 1024);
}

void BoundaryFile::WriteLine(std::string_view line)
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    buffer_.append(line);
    EndLine();
}

void BoundaryFile::WritePointLine(const JournalRecord &record, bool degreeUnits)
{
    if (!IsOpen())
        throw InOutError(InOut::FileNotOpen);
    AppendPointLine(buffer_, record, degreeUnits);
    EndLine();
}

void BoundaryFile::EndLine()
{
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
