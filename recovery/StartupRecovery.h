#pragma once
// Start-up's look at the journal an earlier session left in the work folder, before it is
// emptied as documented. A journal another running copy holds is never touched. One whose
// records were all saved, or that holds none, is emptied at once. Otherwise the user is asked
// whether to recover the points: Yes rebuilds that session's document from the journal, its
// removal log and its recovery record, keeping the journal; No, a bitmap that can no longer be
// opened, or a recovery record that is missing or damaged keeps copies of the three files
// as a new generation (see KeptSessions.h) and then empties the journal.

struct DigitizerContext;

// Opens the journal in ctx.State.WorkDir, recovering or emptying it as above. Raises what
// opening the journal raises; when the copies cannot be made, raises that with the journal
// left on disk as it was and closed.
void OpenJournalAtStartup(DigitizerContext &ctx);
