#pragma once
// A session's four files read as they are, without opening anything for writing: the journal,
// the removal log, the recovery record and the edit log in the work folder, or one generation kept aside.

#include "digitizing/JournalRecord.h"
#include "document/EditRecord.h"
#include "recovery/RecoveryRecord.h"
#include "recovery/RemovalLog.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

struct SessionFiles {
    std::string JournalPath;
    std::vector<JournalRecord> Journal;   // its whole records
    std::vector<JournalRemoval> Removals; // the removal log's whole entries; none when it is not there
    std::optional<RecoveryRecord> Record; // nothing when missing or damaged
    std::vector<EditEntry> Edits;         // the edit log's sound entries; none when it is not there
    std::time_t Ended = 0;                // when the journal was last written
};

// The session in workDir (ending in '/'): generation 0 is the one beside the journal, any other
// one kept aside (KeptSessions.h). Nothing when its journal is not a regular file of its own or
// cannot be read. Never raises, never waits on a pipe.
std::optional<SessionFiles> ReadSessionFiles(const std::string &workDir, int generation);

// The sound entries of the session's edit log alone; none when it is not there.
std::vector<EditEntry> ReadEditLogEntries(const std::string &workDir, int generation);
