#pragma once
// What recovery asks of every record it reads back before it draws or keeps one: that the
// program can have written it. A crash can leave a record of zeros or of garbage at the
// journal's end; such a record, and every one after it, is set aside rather than made a point.

#include "digitizing/JournalRecord.h"
#include "recovery/RecoveryRecord.h"

#include <cstddef>
#include <vector>

// Whether `record` has a start flag the program writes (0 or 1) and finite map co-ordinates.
bool WrittenByTheProgram(const JournalRecord &record);

// How many records of `journal`, from the first, the session can have written: the first begins
// a segment, each is WrittenByTheProgram, and each from position `calibratedFrom` on, clicked
// under the calibration `record` holds, carries the very map co-ordinates that calibration gives
// its pixel, bit for bit, unless it is the copy of its segment's first point that Close Polygon
// appends. Records journalled before were converted by a calibration the record no longer holds,
// and a record that does not say the picture's height cannot have its conversions checked:
// their map co-ordinates are taken as they are. `record` must hold a restorable calibration.
std::size_t SoundRecordCount(const std::vector<JournalRecord> &journal, const RecoveryRecord &record,
                             std::size_t calibratedFrom);
