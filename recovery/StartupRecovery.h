#pragma once
// Start-up's look at the journal an earlier session left in the work folder, before it is
// emptied as documented. A journal another running copy holds is never touched, nor one that
// may not be written (the user is told what it holds). One that holds just what the last Save
// wrote, or nothing, is emptied at once. Otherwise the user is asked whether to recover the
// points: Yes rebuilds that session's document on its own picture from the journal's sound
// records, its removal log and its recovery record, keeping the journal; No, a picture that can
// no longer be opened or is not the session's, or a recovery record that is missing or damaged
// keeps copies of the three files as a new generation (see KeptSessions.h) and then empties the
// journal. Damaged records are kept that way before anything is asked.

struct DigitizerContext;

// Opens the journal in ctx.State.WorkDir, recovering or emptying it as above. Raises what
// opening the journal raises, saying so when the journal may not be written but holds points
// not saved; when the copies cannot be made, raises that with the journal left on disk as it
// was and closed.
void OpenJournalAtStartup(DigitizerContext &ctx);
