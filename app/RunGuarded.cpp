/*
 * Runs a command handler and shows any standard exception in an error box, returning whether the
 * handler finished without raising.
 */
#include "app/DigitizerContext.h"
#include "errors/Errors.h"

#include <new>

bool RunGuarded(UserPrompts &prompts, const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::bad_alloc &) {
        prompts.ShowErrorBox(ErrorBoxText("Out of memory"));
    } catch (const std::exception &error) {
        prompts.ShowErrorBox(ErrorBoxText(error.what()));
    }
    return false;
}
