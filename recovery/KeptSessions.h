#pragma once
// The sessions kept aside. Before the journal of a session that is not recovered is emptied,
// the journal, its recovery record and its removal log are copied to "digtemp.$$$.<n>",
// "digtemp.rec.<n>" and "digtemp.und.<n>" in the work folder: generation n, one more than any
// generation there. A kept copy is never replaced or changed, so every session set aside stays
// until the user removes it. The three copies of a generation belong together: a file that was
// not there has no copy. Each copy keeps the modification time of its original, so the journal's
// copy tells when the session last recorded a point.

#include <string>
#include <vector>

// Copies the session's files in workDir (ending in '/') as a new generation and returns its
// number. Raises DigitizerError naming the copy that could not be made, with none of this
// generation left behind; the originals and the earlier generations are never changed.
int KeepLastSession(const std::string &workDir);

// The generations in workDir that hold a journal, oldest first.
std::vector<int> KeptGenerations(const std::string &workDir);

// The name of a kept copy of `fileName` ("digtemp.$$$.<n>" for the journal).
std::string KeptName(const char *fileName, int generation);
std::string KeptJournalName(int generation);
