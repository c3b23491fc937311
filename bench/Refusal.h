#pragma once
// What the error box would show for an action that raised, as RunGuarded words it.

#include "errors/Errors.h"

#include <exception>
#include <functional>
#include <new>
#include <string>

// Runs `action`; empty when it finished, else the error box's text for what it raised.
inline std::string RefusalText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::bad_alloc &) {
        return ErrorBoxText("Out of memory");
    } catch (const std::exception &error) {
        return ErrorBoxText(error.what());
    }
    return {};
}
