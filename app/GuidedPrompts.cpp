/*
 * Forwards every UserPrompts call to the prompts given at construction. Each method that opens a
 * dialog or message box first runs the beforeQuestion callback and only then forwards. The About
 * box, version text, help and the busy and progress calls pass straight through without the
 * callback. Only a reference to the wrapped prompts is kept, so they must outlive this object.
 */
#include "app/GuidedPrompts.h"

#include <utility>

// beforeQuestion must hold a callable, because every question calls it without a check.
GuidedPrompts::GuidedPrompts(UserPrompts &prompts, std::function<void()> beforeQuestion)
    : prompts_(prompts)
    , beforeQuestion_(std::move(beforeQuestion))
{
}

ModalResult GuidedPrompts::MessageDlg(const std::string &text, MessageKind kind, MessageButtons buttons)
{
    // The callback runs before the box opens, so its effects are in place while the box is up. If
    // it throws, no box is shown.
    beforeQuestion_();
    return prompts_.MessageDlg(text, kind, buttons);
}

void GuidedPrompts::ShowErrorBox(const std::string &text)
{
    beforeQuestion_();
    prompts_.ShowErrorBox(text);
}

std::optional<std::string> GuidedPrompts::ExecuteOpenDialog(const std::string &lastFileName)
{
    beforeQuestion_();
    return prompts_.ExecuteOpenDialog(lastFileName);
}

std::optional<std::string> GuidedPrompts::ExecuteSaveDialog(const std::string &lastFileName)
{
    beforeQuestion_();
    return prompts_.ExecuteSaveDialog(lastFileName);
}

std::optional<ExportChoice> GuidedPrompts::ExecuteExportDialog(const std::string &suggestedName)
{
    beforeQuestion_();
    return prompts_.ExecuteExportDialog(suggestedName);
}

std::optional<std::size_t> GuidedPrompts::ExecuteKeptSessionsDlg(const std::vector<KeptSessionRow> &sessions)
{
    beforeQuestion_();
    return prompts_.ExecuteKeptSessionsDlg(sessions);
}

CoordinateAnswer GuidedPrompts::ExecuteCalibrateDlg(const CoordinateRequest &request)
{
    beforeQuestion_();
    return prompts_.ExecuteCalibrateDlg(request);
}

std::optional<std::string> GuidedPrompts::ExecuteScanExportDialog(ScanExport kind, const std::string &suggestedPath)
{
    beforeQuestion_();
    return prompts_.ExecuteScanExportDialog(kind, suggestedPath);
}

CoordinateSystemChoice GuidedPrompts::ExecuteCoordinateSystemDlg(const CoordinateSystemRequest &request)
{
    beforeQuestion_();
    return prompts_.ExecuteCoordinateSystemDlg(request);
}

void GuidedPrompts::ExecuteStatisticsDlg(const StatisticsTexts &texts, const std::optional<CalibrationCheckTexts> &check,
                                         const std::string &origin)
{
    beforeQuestion_();
    prompts_.ExecuteStatisticsDlg(texts, check, origin);
}

std::optional<FollowSettings> GuidedPrompts::ExecuteFollowSettingsDlg(const FollowSettings &current)
{
    beforeQuestion_();
    return prompts_.ExecuteFollowSettingsDlg(current);
}

// Unlike the dialogs above, the About box is shown without running the callback first.
void GuidedPrompts::ExecuteAboutBox()
{
    prompts_.ExecuteAboutBox();
}

std::string GuidedPrompts::VersionText() const
{
    return prompts_.VersionText();
}

void GuidedPrompts::HelpContext(int context)
{
    prompts_.HelpContext(context);
}

// The busy and progress calls skip the callback, as do VersionText and HelpContext.
void GuidedPrompts::BeginBusy(const std::string &what)
{
    prompts_.BeginBusy(what);
}

void GuidedPrompts::Progress(double fraction)
{
    prompts_.Progress(fraction);
}

void GuidedPrompts::EndBusy()
{
    prompts_.EndBusy();
}
