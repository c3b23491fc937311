#pragma once
// A journal start-up may not open for writing, yet readable and holding points of the last
// session: the user is told they are there and kept, rather than only that access is denied.
// Nothing of the session is changed.

#include <string>

class InOutError;

// After `refusal` to open the journal in workDir (ending in '/'): when the journal is a regular
// file holding points the last Save did not write, raises a DigitizerError that counts them, names
// their map and says that they are kept; otherwise returns, and the refusal stands as it is.
void ExplainUnwritableJournal(const std::string &workDir, const InOutError &refusal);
