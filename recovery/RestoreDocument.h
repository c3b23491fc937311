#pragma once
// Rebuilding a crashed session's document in the running program, once its bitmap has been
// loaded again: the calibration recomputed by the calibration code, the header lines Save
// writes, every step of the journal's history drawn as the commands drew it, and the flags,
// menus and panels exactly as after the last click.

#include "recovery/JournalHistory.h"
#include "recovery/RecoveryRecord.h"

#include <vector>

struct DigitizerContext;
struct DigitizerState;

// Whether the record holds a calibration the calibration code accepts as it did then.
bool CalibrationRestorable(const RecoveryRecord &record);

// Puts the record's calibration into `state` as the four presses left it, computed by the
// calibration code as after the fourth; returns whether it is accepted.
bool ApplyRecordedCalibration(DigitizerState &state, const RecoveryRecord &record);

// Restores the document of `record` whose journal went through `history`. The picture is
// already loaded; the journal is kept as it is. The record must be CalibrationRestorable.
void RestoreDocument(DigitizerContext &ctx, const RecoveryRecord &record, const std::vector<HistoryStep> &history);
