#include "guidance/SegmentTally.h"

#include "errors/Errors.h"

#include <algorithm>
#include <array>

namespace {

// Records read at once when catching up after many appends; one press reads one.
constexpr std::int32_t ChunkSize = 256;

} // namespace

void SegmentTally::Reset()
{
    starts_.clear();
    followed_ = 0;
}

void SegmentTally::Follow(PointJournal &journal)
{
    const std::int32_t count = journal.CountPoints();
    if (count < followed_) {
        const auto kept = std::lower_bound(starts_.begin(), starts_.end(), count);
        starts_.erase(kept, starts_.end());
        followed_ = count;
        return;
    }

    std::array<JournalRecord, ChunkSize> chunk;
    journal.SeekPoint(followed_);
    while (followed_ < count) {
        const std::int32_t wanted = std::min(count - followed_, ChunkSize);
        const std::int32_t got = journal.ReadPoints(chunk.data(), wanted);
        // The journal shrank under us: as a single read past its end would.
        if (got <= 0)
            throw InOutError(InOut::ReadBeyondEnd);
        for (std::int32_t i = 0; i < got; ++i) {
            const std::int32_t index = followed_ + i;
            if (chunk[static_cast<std::size_t>(i)].StartsSegment() || index == 0)
                starts_.push_back(index);
        }
        followed_ += got;
    }
}

std::int32_t SegmentTally::Segments() const
{
    return static_cast<std::int32_t>(starts_.size());
}

std::int32_t SegmentTally::PointsInLastSegment() const
{
    return starts_.empty() ? 0 : followed_ - starts_.back();
}
