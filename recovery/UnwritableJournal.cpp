/*
 * Reads the session's files without writing anything. When the journal holds points that the last
 * Save did not write, or damaged records, it swaps the bare access refusal for a message that
 * counts them.
 */
#include "recovery/UnwritableJournal.h"

#include "errors/Errors.h"
#include "recovery/RecoveryTexts.h"
#include "recovery/SessionExamination.h"
#include "recovery/SessionFiles.h"

void ExplainUnwritableJournal(const std::string &workDir, const InOutError &refusal)
{
    const std::optional<SessionFiles> files = ReadSessionFiles(workDir, 0);
    // With no readable files or an empty journal there is nothing to report, and the caller
    // rethrows the refusal unchanged.
    if (!files || files->Journal.empty())
        return;
    const std::optional<ExaminedSession> session = ExamineSession(files->Journal, files->Removals, files->Record);
    const auto count = static_cast<std::int64_t>(files->Journal.size());
    // A session that cannot be examined counts every record as not saved.
    const SessionPoints points = session ? session->Points : SessionPoints{count, count, 0};
    // Damaged records alone are reason to speak, even when every sound point was saved.
    if (session && session->SetAside == 0 && points.AllSaved())
        return;
    std::string text = "The point journal " + files->JournalPath + " may not be written (" + refusal.what()
                     + "). It holds the last session's " + PointsText(points);
    if (files->Record && !files->Record->BitmapPath.empty())
        text += " (" + FullMapPath(workDir, files->Record->BitmapPath) + ")";
    throw DigitizerError(text + "; they are kept in it as they are. Make it writable, then start the program again to "
                                "recover them.");
}
