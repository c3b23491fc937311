#pragma once
// The real answers to every question the commands ask: Qt message boxes, file dialogs and the
// program's own dialogs, all modal over the main window.

#include "app/UserPrompts.h"

class QWidget;
class TAboutBox;
class TCaliStatsDlg;
class TCalibrateDlg;

class WidgetPrompts : public UserPrompts {
public:
    // The windows are created after the main window, which needs this object first.
    void SetWindows(QWidget *mainWindow, TCalibrateDlg *calibrateDlg, TCaliStatsDlg *caliStatsDlg,
                    TAboutBox *aboutBox);

    ModalResult MessageDlg(const std::string &text, MessageKind kind,
                           MessageButtons buttons) override;
    void ShowErrorBox(const std::string &text) override;
    std::optional<std::string> ExecuteOpenDialog(const std::string &lastFileName) override;
    std::optional<std::string> ExecuteSaveDialog(const std::string &lastFileName) override;
    CoordinateAnswer ExecuteCalibrateDlg(const CoordinateRequest &request) override;
    void ExecuteStatisticsDlg(const StatisticsTexts &texts) override;
    void ExecuteAboutBox() override;
    std::string VersionText() const override;
    void HelpContext(int context) override;

private:
    QWidget *mainWindow_ = nullptr;
    TCalibrateDlg *calibrateDlg_ = nullptr;
    TCaliStatsDlg *caliStatsDlg_ = nullptr;
    TAboutBox *aboutBox_ = nullptr;
};
