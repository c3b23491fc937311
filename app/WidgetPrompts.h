#pragma once
// The real answers to every question the commands ask: Qt message boxes, file dialogs and the
// program's own dialogs, all modal over the main window.

#include "app/UserPrompts.h"

#include <QString>

#include <memory>

class QWidget;
class TAboutBox;
class TCaliStatsDlg;
class TCalibrateDlg;

class WidgetPrompts : public UserPrompts {
public:
    WidgetPrompts();
    ~WidgetPrompts() override;

    // The windows are created after the main window, which needs this object first.
    void SetWindows(QWidget *mainWindow, TCalibrateDlg *calibrateDlg, TCaliStatsDlg *caliStatsDlg,
                    TAboutBox *aboutBox);

    ModalResult MessageDlg(const std::string &text, MessageKind kind,
                           MessageButtons buttons) override;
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

    // How long work may last before the user is shown that it goes on.
    static constexpr int BusyDelayMilliseconds = 300;

private:
    struct BusyWork;
    std::unique_ptr<BusyWork> busy_;

    QString openFilter_; // the Open dialog's file type last chosen, none at first

    QWidget *mainWindow_ = nullptr;
    TCalibrateDlg *calibrateDlg_ = nullptr;
    TCaliStatsDlg *caliStatsDlg_ = nullptr;
    TAboutBox *aboutBox_ = nullptr;
};
