#pragma once
// The HTML help entry point the help bridge calls. It forwards each call to the registered
// help backend: the help window in the program, a recorder in tests. With no backend
// registered a call does nothing, as a missing help system would.

#include <cstdint>

// HTML help commands the bridge issues.
inline constexpr std::uint32_t HH_DISPLAY_TOPIC = 0x0000;
inline constexpr std::uint32_t HH_DISPLAY_INDEX = 0x0002;
inline constexpr std::uint32_t HH_HELP_CONTEXT = 0x000F;
inline constexpr std::uint32_t HH_CLOSE_ALL = 0x0012;

class HtmlHelpBackend {
public:
    virtual ~HtmlHelpBackend() = default;
    // What HtmlHelpA does. `data` is a context number for HH_HELP_CONTEXT, the address of a
    // zero-terminated keyword for HH_DISPLAY_INDEX, and 0 otherwise. Returns the help window
    // that shows the request, or null.
    virtual void *HtmlHelp(void *owner, const char *file, std::uint32_t command,
                           std::intptr_t data) = 0;
};

// Makes `backend` receive every HtmlHelpA call; null stops forwarding. The caller keeps
// ownership and unregisters before the backend is destroyed.
void RegisterHtmlHelpBackend(HtmlHelpBackend *backend);

void *HtmlHelpA(void *owner, const char *file, std::uint32_t command, std::intptr_t data);
