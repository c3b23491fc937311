#pragma once
// What every command works on: the shared state, the main window's menus and panels, the
// picture with its drawing surface, and the one seam through which the user is asked.

#include "app/DigitizerState.h"
#include "app/DigitizerView.h"
#include "app/UserPrompts.h"
#include "view/MapPicture.h"

#include <functional>
#include <string>

struct DigitizerContext {
    DigitizerState &State;
    DigitizerView &View;
    UserPrompts &Prompts;
    MapPicture &Picture;

    // The file dialogs start from the name last chosen in them; the Open dialog's name is
    // also the bitmap path written into the boundary file.
    std::string OpenDialogFileName;
    std::string SaveDialogFileName;
};

// Runs one handler. A raised error ends it at the failing step and is shown in the error box;
// nothing escapes into the event loop. Returns whether the handler ran to its end.
bool RunGuarded(UserPrompts &prompts, const std::function<void()> &handler);
