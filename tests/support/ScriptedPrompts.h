/*
 * Each override logs its question through Ask, keeps what the command passed in that dialog's own
 * record vector, and takes the next answer from the front of that dialog's queue. Answers are used
 * first in, first out, so a test queues them in the order the commands will ask. BeginBusy,
 * Progress and EndBusy never write to Log, so reports of long work do not change the order of
 * questions.
 */
#pragma once
// A UserPrompts that answers from scripts and logs every question asked, in order.
// An unscripted message box takes its first button (OK, else Yes); an unscripted dialog is
// cancelled. Tests read Log to check which questions came and in which order.

#include "app/UserPrompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ScriptedPrompts : public UserPrompts {
public:
    std::vector<std::string> Log;
    // Long work the commands reported, kept apart from the questions: its brackets, and the
    // fractions done in the order they came.
    std::vector<std::string> Busy;
    std::vector<double> Fractions;

    // Each kind of question pops only from its own queue, so answers meant for different dialogs
    // never mix.
    std::deque<ModalResult> MessageAnswers;
    std::deque<std::optional<std::string>> OpenAnswers;
    std::deque<std::optional<std::string>> SaveAnswers;
    std::deque<CoordinateAnswer> CoordinateAnswers;

    // What each dialog was shown, one entry per call in call order, so tests can check what the
    // commands passed in.
    std::vector<CoordinateRequest> CoordinateRequests;
    std::vector<StatisticsTexts> StatisticsShown;
    std::vector<std::optional<CalibrationCheckTexts>> ChecksShown;
    std::vector<std::string> OriginsShown;
    std::deque<CoordinateSystemChoice> CoordinateSystemAnswers;
    std::vector<CoordinateSystemRequest> CoordinateSystemRequests;
    std::deque<std::optional<std::string>> ScanExportAnswers;
    std::vector<std::string> ScanExportStarts;
    std::vector<std::string> ErrorBoxes;
    std::vector<std::string> SaveDialogStarts;
    std::deque<std::optional<ExportChoice>> ExportAnswers;
    std::deque<std::optional<std::size_t>> KeptSessionAnswers;
    std::deque<std::optional<FollowSettings>> FollowSettingsAnswers;
    std::vector<FollowSettings> FollowSettingsShown;
    std::vector<std::vector<KeptSessionRow>> KeptSessionsShown;
    std::vector<std::string> ExportDialogStarts;
    std::vector<int> HelpContexts;
    int AboutShown = 0;
    std::string Version = "Version 3.0 (32-bit)";

    // Told each question as it is logged, while it is being asked, and each fraction of long
    // work as it comes: tests look at the window at those moments.
    std::function<void(const std::string &question)> WhenAsked;
    std::function<void()> WhenProgressing;

    // Gives the prefix of each logged message, so an error reads as "Error: " followed by its
    // text; "?" appears only for a kind outside the three cases.
    static std::string KindName(MessageKind kind)
    {
        switch (kind) {
        case MessageKind::Information: return "Information";
        case MessageKind::Error: return "Error";
        case MessageKind::Confirmation: return "Confirm";
        }
        return "?";
    }

    ModalResult MessageDlg(const std::string &text, MessageKind kind, MessageButtons buttons) override
    {
        Ask(KindName(kind) + ": " + text);
        // A scripted answer is returned even if the box does not offer that button.
        if (!MessageAnswers.empty()) {
            const ModalResult answer = MessageAnswers.front();
            MessageAnswers.pop_front();
            return answer;
        }
        // With no script, OK outranks Yes: a box offering both gets OK, and one offering neither
        // gets None.
        if (buttons & ButtonOK)
            return ModalResult::OK;
        if (buttons & ButtonYes)
            return ModalResult::Yes;
        return ModalResult::None;
    }

    void ShowErrorBox(const std::string &text) override
    {
        // Logged with a fixed caption prefix, while the bare text goes to ErrorBoxes so tests can
        // compare messages without the prefix.
        Ask("QORN Digitizer: " + text);
        ErrorBoxes.push_back(text);
    }

    std::optional<std::string> ExecuteOpenDialog(const std::string &) override
    {
        Ask("Open dialog");
        return Pop(OpenAnswers);
    }

    std::optional<std::string> ExecuteSaveDialog(const std::string &lastFileName) override
    {
        Ask("Save dialog");
        // Keeps the name the dialog would start from, so tests can check which file name Save As
        // suggests.
        SaveDialogStarts.push_back(lastFileName);
        return Pop(SaveAnswers);
    }

    std::optional<ExportChoice> ExecuteExportDialog(const std::string &suggestedName) override
    {
        Ask("Export dialog");
        ExportDialogStarts.push_back(suggestedName);
        return Pop(ExportAnswers);
    }

    std::optional<std::size_t> ExecuteKeptSessionsDlg(const std::vector<KeptSessionRow> &sessions) override
    {
        Ask("Kept sessions");
        KeptSessionsShown.push_back(sessions);
        return Pop(KeptSessionAnswers);
    }

    CoordinateAnswer ExecuteCalibrateDlg(const CoordinateRequest &request) override
    {
        Ask("Co-ordinates: " + request.Caption);
        CoordinateRequests.push_back(request);
        // With no queued answer this returns a default-constructed CoordinateAnswer, because this
        // dialog's result is not optional.
        if (CoordinateAnswers.empty())
            return {};
        CoordinateAnswer answer = CoordinateAnswers.front();
        CoordinateAnswers.pop_front();
        return answer;
    }

    void ExecuteStatisticsDlg(const StatisticsTexts &texts, const std::optional<CalibrationCheckTexts> &check,
                              const std::string &origin) override
    {
        // These three vectors stay in step: entry i of each belongs to the i-th Statistics call.
        Ask("Statistics");
        StatisticsShown.push_back(texts);
        ChecksShown.push_back(check);
        OriginsShown.push_back(origin);
    }

    std::optional<std::string> ExecuteScanExportDialog(ScanExport kind, const std::string &suggestedPath) override
    {
        // The log line names which export was asked for, but both kinds share one answer queue.
        Ask(kind == ScanExport::WorldFile ? "World file dialog" : "GeoTIFF copy dialog");
        ScanExportStarts.push_back(suggestedPath);
        return Pop(ScanExportAnswers);
    }

    CoordinateSystemChoice ExecuteCoordinateSystemDlg(const CoordinateSystemRequest &request) override
    {
        Ask("Coordinate System");
        CoordinateSystemRequests.push_back(request);
        if (CoordinateSystemAnswers.empty())
            return {};
        CoordinateSystemChoice answer = CoordinateSystemAnswers.front();
        CoordinateSystemAnswers.pop_front();
        return answer;
    }

    std::optional<FollowSettings> ExecuteFollowSettingsDlg(const FollowSettings &current) override
    {
        Ask("Follow Lines Settings");
        FollowSettingsShown.push_back(current);
        return Pop(FollowSettingsAnswers);
    }

    void ExecuteAboutBox() override
    {
        Ask("About");
        ++AboutShown;
    }

    std::string VersionText() const override { return Version; }

    void BeginBusy(const std::string &what) override { Busy.push_back("begin: " + what); }
    void Progress(double fraction) override
    {
        // The fraction is stored before the hook runs, so WhenProgressing finds it at
        // Fractions.back().
        Fractions.push_back(fraction);
        if (WhenProgressing)
            WhenProgressing();
    }
    void EndBusy() override { Busy.push_back("end"); }

    void HelpContext(int context) override
    {
        Ask("Help " + std::to_string(context));
        HelpContexts.push_back(context);
    }

private:
    void Ask(const std::string &question)
    {
        // The question is appended before the hook runs, so WhenAsked sees Log already ending with
        // it.
        Log.push_back(question);
        if (WhenAsked)
            WhenAsked(question);
    }

    template <typename T>
    static T Pop(std::deque<T> &answers)
    {
        // An empty queue returns nullopt, the cancel result, so T must be a std::optional; every
        // queue passed here is one.
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
