#pragma once
// How many segments the point journal holds and how long its last one is, kept up to date
// from the records appended or removed since the last look, so a click costs no rereading of
// a journal of a million points.

#include "digitizing/PointJournal.h"

#include <cstdint>
#include <vector>

class SegmentTally {
public:
    // The journal was emptied (a new document).
    void Reset();
    // Brings the tally up to the journal's current records: reads only the records appended
    // since, and forgets the segment starts past the end when records were removed. Call it
    // after every command that changes the journal: a removal followed by an append, unseen,
    // would go unnoticed. Moves the journal's position; raises InOutError as the journal does,
    // leaving the tally true to the records it did read.
    void Follow(PointJournal &journal);
    // Segments begun so far: the start records.
    std::int32_t Segments() const;
    // Records from the last segment start on, its closing copy included; 0 when none.
    std::int32_t PointsInLastSegment() const;

private:
    // Record indices of the segment starts, ascending. The journal's first record opens a
    // segment whatever its flag, as Save and Close Polygon read the journal.
    std::vector<std::int32_t> starts_;
    std::int32_t followed_ = 0; // records taken into account
};
