#pragma once
// The steps every recovery takes once the user has asked for it, at start-up and from a kept
// copy alike: the session's own picture loaded (never another under its name), then the
// document rebuilt on it.

#include "recovery/SessionExamination.h"

#include <string>

struct DigitizerContext;

struct SessionPicture {
    enum Outcome {
        Loaded,     // the session's picture is shown, from Path
        CannotOpen, // Path cannot be opened, for the reason Failure
        NotChosen,  // another picture stood under the name, and the user chose none instead
    };
    Outcome Result = Loaded;
    std::string Path;
    std::string Failure;
    PictureIdentity Identity; // of the picture Loaded
};

// Loads the map `record` names. When its identity is not the recorded one, nothing is shown: the
// user is told and may choose the right picture in the Open dialog, which is checked the same way,
// as often as it takes. A record without an identity takes the picture as it is.
SessionPicture LoadSessionPicture(DigitizerContext &ctx, const RecoveryRecord &record);

// Rebuilds `session` on the picture just Loaded. The journal must hold just the session's sound
// records, and the removal log the session's log (an empty one when RemovalLogReplaced). The
// recovery record beside the journal is written again for the session as it now stands.
void RecoverExaminedSession(DigitizerContext &ctx, const ExaminedSession &session, const SessionPicture &picture);
