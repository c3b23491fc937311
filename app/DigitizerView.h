#pragma once
// What the commands change in the main window besides the picture: the enabled state of
// menu items and the texts of the three status panels. TDigitizer implements it.

#include <string>

enum class MenuItem {
    File1, Open1, Save1, SaveAs1, Exit1,
    Edit2, Undo1,
    Calibrate1, Calibrate, Statistics1,
    Digitize1, Points1, ClosePolygon1,
    Help1, Help2, About1,
};

enum class StatusPanel { XPos, YPos, Units };

class DigitizerView {
public:
    virtual ~DigitizerView() = default;
    virtual void SetMenuEnabled(MenuItem item, bool enabled) = 0;
    virtual bool MenuEnabled(MenuItem item) const = 0;
    virtual void SetPanelText(StatusPanel panel, const std::string &text) = 0;
    virtual std::string PanelText(StatusPanel panel) const = 0;
};
