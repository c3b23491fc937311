#include "help/ApplicationHelp.h"

#include <algorithm>

ApplicationHelp &Application()
{
    static ApplicationHelp application;
    return application;
}

bool ApplicationHelp::HelpContext(std::int32_t context)
{
    return HelpCommand(HELP_CONTEXT, context);
}

bool ApplicationHelp::HelpKeyword(const std::string &keyword)
{
    return HelpCommand(HELP_KEY, KeywordData(keyword));
}

bool ApplicationHelp::HelpCommand(std::uint16_t command, std::int32_t data)
{
    if (!OnHelp)
        return false;
    bool callHelp = true;
    const bool handled = OnHelp(command, data, callHelp);
    // A hook that leaves CallHelp set hands the request on to the application's own engine;
    // there is none, so the request then goes unhandled.
    return callHelp ? false : handled;
}

std::int32_t ApplicationHelp::KeywordData(const std::string &keyword)
{
    const auto found = std::find(keywords_.begin(), keywords_.end(), keyword);
    if (found != keywords_.end())
        return static_cast<std::int32_t>(found - keywords_.begin()) + 1;
    keywords_.push_back(keyword);
    return static_cast<std::int32_t>(keywords_.size());
}

const std::string *ApplicationHelp::KeywordFor(std::int32_t data) const
{
    if (data <= 0 || static_cast<std::size_t>(data) > keywords_.size())
        return nullptr;
    return &keywords_[static_cast<std::size_t>(data) - 1];
}
