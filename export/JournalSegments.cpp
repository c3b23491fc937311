/*
 * Streams the point journal to the GIS writers as map segments. NextRecord refills a buffer of up
 * to 4096 records whenever it runs dry. Next gathers records from one segment start up to the
 * next, holding the record that opens the following segment in pending_. Rewind, which the
 * constructor calls, restarts reading at the journal's first record.
 */
#include "export/JournalSegments.h"

#include "errors/Errors.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr std::int32_t JournalChunk = 4096;

MapPoint PointOf(const JournalRecord &record)
{
    return {record.MapX, record.MapY, true, record.PixelX, record.PixelY};
}

} // namespace

JournalSegments::JournalSegments(PointJournal &journal) : journal_(journal)
{
    Rewind();
}

void JournalSegments::Rewind()
{
    journal_.RewindJournal();
    count_ = journal_.CountPoints();
    read_ = 0;
    chunk_.clear();
    inChunk_ = 0;
    // Reading ahead here lets Next take the first record as a segment start without checking its
    // flag.
    pending_ = NextRecord();
}

std::optional<JournalRecord> JournalSegments::NextRecord()
{
    if (inChunk_ == chunk_.size()) {
        if (read_ == count_)
            return std::nullopt;
        // For a count of 10000, the chunks are 4096, 4096 and 1808.
        chunk_.resize(static_cast<std::size_t>(std::min(count_ - read_, JournalChunk)));
        const std::int32_t got = journal_.ReadPoints(chunk_.data(), static_cast<std::int32_t>(chunk_.size()));
        if (got <= 0)
            throw InOutError(InOut::ReadBeyondEnd);
        // A short read shrinks the chunk, so inChunk_ never passes the records actually read.
        chunk_.resize(static_cast<std::size_t>(got));
        read_ += got;
        inChunk_ = 0;
    }
    return chunk_[inChunk_++];
}

bool JournalSegments::Next(MapSegment &segment)
{
    // The segment is cleared first, so a false return leaves it empty.
    segment.Points.clear();
    segment.Closed = false;
    if (!pending_)
        return false;
    const JournalRecord first = *pending_;
    segment.Points.push_back(PointOf(first));
    JournalRecord last = first;
    // The loop stops at the next record flagged as starting a segment, or after the last record.
    for (pending_ = NextRecord(); pending_ && !pending_->StartsSegment(); pending_ = NextRecord()) {
        last = *pending_;
        segment.Points.push_back(PointOf(last));
    }
    // Close Polygon's copy repeats the first record's pixel and map position, as the document
    // reads it (SegmentDocument::FromJournal).
    segment.Closed = segment.Points.size() > 1 && last.PixelX == first.PixelX && last.PixelY == first.PixelY
                     && std::bit_cast<std::uint64_t>(last.MapX) == std::bit_cast<std::uint64_t>(first.MapX)
                     && std::bit_cast<std::uint64_t>(last.MapY) == std::bit_cast<std::uint64_t>(first.MapY);
    return true;
}
