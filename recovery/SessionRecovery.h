#pragma once
// The first step of every recovery once the user has asked for it: the session's own picture
// loaded, never another under its name.

#include "picture/PictureIdentity.h"
#include "recovery/RecoveryRecord.h"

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
