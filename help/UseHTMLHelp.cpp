#include "help/UseHTMLHelp.h"

#include "help/ApplicationHelp.h"
#include "help/HtmlHelp.h"

#include <memory>

namespace {
std::unique_ptr<TUseHTMLHelp> bridge;
}

bool TUseHTMLHelp::HtmlHelpBridge(std::uint16_t Command, std::int32_t Data, bool &CallHelp)
{
    CallHelp = false;
    // Read at every request: the file name may change while the program runs.
    const std::string &helpFile = Application().HelpFile;
    switch (Command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        HtmlHelpA(nullptr, helpFile.c_str(), HH_HELP_CONTEXT, Data);
        break;
    case HELP_KEY: {
        // Data is a keyword handle of the application (see ApplicationHelp::KeywordData);
        // HTML help wants the keyword's address. An unknown handle opens the whole index.
        const std::string *keyword = Application().KeywordFor(Data);
        const char *text = keyword != nullptr ? keyword->c_str() : "";
        HtmlHelpA(nullptr, helpFile.c_str(), HH_DISPLAY_INDEX,
                  reinterpret_cast<std::intptr_t>(text));
        break;
    }
    case HELP_QUIT:
        HtmlHelpA(nullptr, nullptr, HH_CLOSE_ALL, 0);
        break;
    default:
        HtmlHelpA(nullptr, helpFile.c_str(), HH_DISPLAY_TOPIC, 0);
        break;
    }
    return true;
}

void InstallHtmlHelpBridge()
{
    bridge = std::make_unique<TUseHTMLHelp>();
    TUseHTMLHelp *installed = bridge.get();
    Application().OnHelp = [installed](std::uint16_t command, std::int32_t data, bool &callHelp) {
        return installed->HtmlHelpBridge(command, data, callHelp);
    };
}

void RemoveHtmlHelpBridge()
{
    Application().OnHelp = nullptr;
    bridge.reset();
}
