#pragma once
// The point journal as the GIS writers read it: segment by segment, a chunk of records at a
// time, so memory stays flat however many points there are.

#include "digitizing/PointJournal.h"
#include "gisexport/MapSegments.h"

#include <cstdint>
#include <optional>
#include <vector>

// The journal's first record opens a segment whatever its flag, as Save and Close Polygon read
// it. A segment whose last record repeats its first (pixel and map position) was closed: Close
// Polygon appends a copy of the first point. Reading raises the journal's InOutError, in the words Save uses.
class JournalSegments final : public SegmentSource {
public:
    explicit JournalSegments(PointJournal &journal);

    void Rewind() override;
    bool Next(MapSegment &segment) override;

private:
    // The next record, or nothing after the last.
    std::optional<JournalRecord> NextRecord();

    PointJournal &journal_;
    std::int32_t count_ = 0;
    std::int32_t read_ = 0; // records taken from the journal so far
    std::vector<JournalRecord> chunk_;
    std::size_t inChunk_ = 0;
    std::optional<JournalRecord> pending_; // the first record of the next segment, read already
};
