#pragma once
// The prompts as the main window puts them: just before each question, the window brings its
// status line up to date, so that what the line says matches the box on screen (the corner a
// calibration asks for next, the statistics just accepted). Everything passes through to the
// prompts the window was given.

#include "app/UserPrompts.h"

#include <functional>

class GuidedPrompts final : public UserPrompts {
public:
    GuidedPrompts(UserPrompts &prompts, std::function<void()> beforeQuestion);

    ModalResult MessageDlg(const std::string &text, MessageKind kind, MessageButtons buttons) override;
    void ShowErrorBox(const std::string &text) override;
    std::optional<std::string> ExecuteOpenDialog(const std::string &lastFileName) override;
    std::optional<std::string> ExecuteSaveDialog(const std::string &lastFileName) override;
    std::optional<ExportChoice> ExecuteExportDialog(const std::string &suggestedName) override;
    std::optional<std::size_t> ExecuteKeptSessionsDlg(const std::vector<KeptSessionRow> &sessions) override;
    CoordinateAnswer ExecuteCalibrateDlg(const CoordinateRequest &request) override;
    std::optional<std::string> ExecuteScanExportDialog(ScanExport kind, const std::string &suggestedPath) override;
    CoordinateSystemChoice ExecuteCoordinateSystemDlg(const CoordinateSystemRequest &request) override;
    void ExecuteStatisticsDlg(const StatisticsTexts &texts, const std::optional<CalibrationCheckTexts> &check,
                              const std::string &origin) override;
    std::optional<FollowSettings> ExecuteFollowSettingsDlg(const FollowSettings &current) override;
    void ExecuteAboutBox() override;
    std::string VersionText() const override;
    void HelpContext(int context) override;
    void BeginBusy(const std::string &what) override;
    void Progress(double fraction) override;
    void EndBusy() override;

private:
    UserPrompts &prompts_;
    std::function<void()> beforeQuestion_;
};
