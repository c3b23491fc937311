#pragma once
// The help bridge: the application's help hook, which turns every WinHelp request into the
// matching HTML help call and keeps the application from looking for a help engine of its own.
//
//   HELP_CONTEXT, HELP_CONTEXTPOPUP  ->  HH_HELP_CONTEXT, HelpFile, the context number
//   HELP_KEY                         ->  HH_DISPLAY_INDEX, HelpFile, the keyword's address
//   HELP_QUIT                        ->  HH_CLOSE_ALL, no file, 0
//   anything else                    ->  HH_DISPLAY_TOPIC, HelpFile, 0
//
// Every call has no owner window; every request returns true with CallHelp false.

#include <cstdint>

class TUseHTMLHelp {
public:
    bool HtmlHelpBridge(std::uint16_t Command, std::int32_t Data, bool &CallHelp);
};

// Creates the one bridge object and makes it the application's help hook. Called once at
// start-up, before any window is created.
void InstallHtmlHelpBridge();
// Clears the help hook, then frees the bridge. Called at exit, so nothing the application does
// while shutting down reaches the bridge.
void RemoveHtmlHelpBridge();
