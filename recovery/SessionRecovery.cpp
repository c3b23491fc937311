/*
 * Loads the session's picture and checks each decoded image against the identity the record holds.
 * On a mismatch it asks the user for another file, as often as it takes, until one matches or the
 * user declines. It then rebuilds the document on that picture and writes the recovery record
 * again. A load error ends the loop at once with its reason, and a declined question or dialog
 * ends it as NotChosen.
 */
#include "recovery/SessionRecovery.h"

#include "app/DigitizerContext.h"
#include "files/FileNames.h"
#include "recovery/DocumentRecord.h"
#include "recovery/RecoveryTexts.h"
#include "recovery/RestoreDocument.h"

#include <new>

SessionPicture LoadSessionPicture(DigitizerContext &ctx, const RecoveryRecord &record)
{
    std::string path = record.BitmapPath;
    for (;;) {
        PictureIdentity found;
        try {
            BusyScope busy(ctx.Prompts, "Opening " + FileNameOf(path));
            // LoadIf calls this on the decoded picture. It keeps the identity for the question and
            // the result, and it accepts any picture when the record holds no identity.
            const auto isTheSessions = [&](const Picture &decoded) {
                found = IdentityOf(decoded);
                return !record.Picture || found == *record.Picture;
            };
            // A false return falls through to the question; a path chosen in the dialog goes round
            // the loop and is checked the same way.
            if (ctx.Picture.LoadIf(path, isTheSessions, [&busy](double fraction) { busy.Progress(fraction); }))
                return {SessionPicture::Loaded, path, {}, found};
        } catch (const std::bad_alloc &) {
            return {SessionPicture::CannotOpen, path, "Out of memory", {}};
        } catch (const std::exception &error) {
            return {SessionPicture::CannotOpen, path, error.what(), {}};
        }
        const ModalResult answer =
            ctx.Prompts.MessageDlg(WrongPictureQuestion(FullMapPath(ctx.State.WorkDir, path), found, *record.Picture),
                                   MessageKind::Confirmation, ButtonYes | ButtonNo);
        if (answer != ModalResult::Yes)
            return {SessionPicture::NotChosen, path, {}, {}};
        const std::optional<std::string> chosen = ctx.Prompts.ExecuteOpenDialog(path);
        if (!chosen)
            return {SessionPicture::NotChosen, path, {}, {}};
        path = *chosen;
    }
}

void RecoverExaminedSession(DigitizerContext &ctx, const ExaminedSession &session, const SessionPicture &picture)
{
    RecoveryRecord record = session.Record;
    // The path that actually loaded replaces the recorded one before the restore, and it may be a
    // file the user chose.
    record.BitmapPath = picture.Path;
    // A record of an earlier version learns the picture now, for the next recovery.
    record.Picture = picture.Identity;
    RestoreDocument(ctx, record, session.History);
    // This comes after RestoreDocument, so it writes the state the restore left.
    WriteRecoveryRecord(ctx.State);
}
