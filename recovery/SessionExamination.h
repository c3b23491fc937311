#pragma once
// What recovery makes of a session's files before it asks anything: whether the recovery record
// can rebuild the session, which records of the journal are sound, the history of those, and how
// many of their points the last Save did not write.

#include "digitizing/JournalRecord.h"
#include "recovery/JournalHistory.h"
#include "recovery/RecoveryRecord.h"
#include "recovery/RemovalLog.h"
#include "recovery/UnsavedPoints.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ExaminedSession {
    RecoveryRecord Record;
    std::vector<JournalRecord> Journal;   // the sound records, from the first
    std::int64_t SetAside = 0;            // the records after them, from the first damaged one
    std::vector<JournalRemoval> Removals; // the removals History takes: the whole log, or none
    // The removal log does not fit the sound records: a journal cut to them starts a log of its
    // own, and Record's moments are those of History.
    bool RemovalLogReplaced = false;
    std::vector<HistoryStep> History; // of Journal
    SessionPoints Points;             // of Journal
};

// The session of `journal` with its removal log and recovery record; nothing when there is no
// record, it names no map, or its calibration cannot be restored. A removal log with a record
// the program cannot have written, or one that does not fit the journal, is not followed: the
// session is drawn without the yellow of undone points.
std::optional<ExaminedSession> ExamineSession(const std::vector<JournalRecord> &journal,
                                              const std::vector<JournalRemoval> &removals,
                                              const std::optional<RecoveryRecord> &record);
