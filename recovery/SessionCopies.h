#pragma once
// Keeping the files of a session that is not recovered: before the journal is emptied, the
// journal, its recovery record and its removal log are copied to "digtemp.$$$.1",
// "digtemp.rec.1" and "digtemp.und.1" in the work folder, replacing the copies of an earlier
// time. A file that is not there leaves no copy, and an older copy of it is removed, so the
// three copies always belong together.

#include <string>

// Copies the session's files in workDir (ending in '/'). Raises DigitizerError naming the
// copy that could not be made; the originals are never changed.
void KeepLastSession(const std::string &workDir);

// The name of the journal's copy, for messages: "digtemp.$$$.1".
std::string JournalCopyName();
