/*
 * Keeps menu flags and panel texts in public maps that tests may read or fill directly, so no real
 * window is needed.
 */
#pragma once
// A DigitizerView that only remembers what the commands set, for tests of the logic alone.

#include "app/DigitizerView.h"

#include <map>
#include <string>

class RecordingView : public DigitizerView {
public:
    std::map<MenuItem, bool> Enabled;
    std::map<StatusPanel, std::string> Panels;

    void SetMenuEnabled(MenuItem item, bool enabled) override { Enabled[item] = enabled; }
    bool MenuEnabled(MenuItem item) const override
    {
        const auto found = Enabled.find(item);
        // A menu item never set reads as enabled, and a panel never set reads as empty.
        return found == Enabled.end() ? true : found->second;
    }
    void SetPanelText(StatusPanel panel, const std::string &text) override { Panels[panel] = text; }
    std::string PanelText(StatusPanel panel) const override
    {
        const auto found = Panels.find(panel);
        return found == Panels.end() ? std::string() : found->second;
    }
};
