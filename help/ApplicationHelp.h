#pragma once
// The application's help object: the help file's name, the help hook and the requests the
// program makes. Requests carry the command numbers of the old WinHelp engine, which the help
// bridge (UseHTMLHelp) turns into actions of the help window. There is no help engine behind
// the hook, so a request that no hook takes is not handled at all.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

// WinHelp command numbers the bridge knows by name.
inline constexpr std::uint16_t HELP_CONTEXT = 0x0001;
inline constexpr std::uint16_t HELP_QUIT = 0x0002;
inline constexpr std::uint16_t HELP_CONTEXTPOPUP = 0x0008;
inline constexpr std::uint16_t HELP_KEY = 0x0101;

// The context number of the guide's main page, opened by Help > Help.
inline constexpr std::int32_t MainHelpContext = 10;

class ApplicationHelp {
public:
    // The help hook: handles a request and says, through CallHelp, whether the application
    // should still pass it on to a help engine of its own.
    using HelpEvent =
        std::function<bool(std::uint16_t Command, std::int32_t Data, bool &CallHelp)>;

    // Given without a folder ("Digitize.qhc"); the help window finds it beside the program.
    std::string HelpFile;
    HelpEvent OnHelp;

    // Issues HELP_CONTEXT with the context number. Returns whether the request was handled.
    bool HelpContext(std::int32_t context);
    // Issues HELP_KEY for a keyword of the help index.
    bool HelpKeyword(const std::string &keyword);
    // Issues any request to the hook.
    bool HelpCommand(std::uint16_t command, std::int32_t data);

    // HELP_KEY's data stands for a keyword. WinHelp passed the keyword's address, but a 32-bit
    // Data cannot hold an address on a 64-bit system, so the application keeps the keywords it
    // asks for and Data is a handle to one of them: 1 for the first kept, 2 for the second...
    // 0 stands for no keyword. The same keyword always gets the same handle.
    std::int32_t KeywordData(const std::string &keyword);
    // The keyword a handle stands for; null for 0 or a handle the application never gave.
    // The text stays where it is for as long as the help object lives.
    const std::string *KeywordFor(std::int32_t data) const;

private:
    std::deque<std::string> keywords_; // a deque keeps each kept keyword in place
};

// The one help object of the program.
ApplicationHelp &Application();
