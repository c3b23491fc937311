/*
 * Holds the one registered help backend and forwards each HtmlHelpA call to it unchanged.
 */
#include "help/HtmlHelp.h"

namespace {
HtmlHelpBackend *registeredBackend = nullptr;
}

void RegisterHtmlHelpBackend(HtmlHelpBackend *backend)
{
    // A later registration replaces the earlier one.
    registeredBackend = backend;
}

void *HtmlHelpA(void *owner, const char *file, std::uint32_t command, std::intptr_t data)
{
    if (registeredBackend == nullptr)
        return nullptr;
    return registeredBackend->HtmlHelp(owner, file, command, data);
}
