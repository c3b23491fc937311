#pragma once
// The main window: the scrollable map image, the menu and the three status panels. It owns the
// shared state and routes every menu command and image event to the commands, each inside
// the one error guard.

#include "app/DigitizerContext.h"
#include "app/DigitizerState.h"
#include "app/DigitizerView.h"
#include "app/GuidedPrompts.h"
#include "digitizing/LineFollowing.h"
#include "digitizing/PreviewSlices.h"
#include "editing/PointEditing.h"
#include "guidance/NextStep.h"
#include "guidance/SegmentTally.h"
#include "view/MapPicture.h"
#include "view/ViewSettings.h"

#include <QMainWindow>
#include <QTimer>

#include <map>
#include <optional>

#include "ui_Digitu.h"

class IniFile;
class SegmentListDock;
class SegmentListModel;
class Magnifier;
class UserPrompts;

class TDigitizer : public QMainWindow, public DigitizerView {
    Q_OBJECT
public:
    // Creating the window runs FormCreate.
    explicit TDigitizer(UserPrompts &prompts, QWidget *parent = nullptr);
    ~TDigitizer() override;

    // DigitizerView
    void SetMenuEnabled(MenuItem item, bool enabled) override;
    bool MenuEnabled(MenuItem item) const override;
    void SetPanelText(StatusPanel panel, const std::string &text) override;
    std::string PanelText(StatusPanel panel) const override;

    DigitizerState &State() { return state_; }
    MapPicture &Picture() { return picture_; }
    DigitizerContext &Context() { return context_; }
    const Ui::TDigitizer &Widgets() const { return ui_; }

    void MapMouseDown(std::int32_t x, std::int32_t y);
    void MapMouseMove(std::int32_t x, std::int32_t y);
    void Open1Click();
    void RecoverKeptSession1Click();
    void CalibrateClick();
    void Points1Click();
    void Exit1Click();
    void ClosePolygon1Click();
    void Save1Click();
    void SaveAs1Click();
    void Export1Click();
    void Statistics1Click();
    void Undo1Click();
    void Redo1Click();
    void EditPoints1Click(bool on);
    void MapMouseUp(std::int32_t x, std::int32_t y);
    void UndoTracedRun1Click();
    void About1Click();
    void Help2Click();

    // The View menu: zoom about the pointer (or the view's centre), the magnifier.
    void ZoomIn1Click();
    void ZoomOut1Click();
    void ActualPixels1Click();
    void FitSheet1Click();
    void Magnifier1Click();
    void MagnifierFactorClick(int factor);

    // Coordinate systems and georeferencing (DigituGeoreferencing.cpp).
    void CoordinateSystem1Click();
    void ExportWorldFile1Click();
    void ExportGeoTiff1Click();

    // Digitize > Follow Lines (DigituFollowLines.cpp).
    void FollowLines1Click(bool on);
    void FollowLinesSettings1Click();
    void MapEscape();

    Magnifier &MagnifierPanel() { return *magnifier_; }
    PointEditing &Editing() { return editing_; }
    SegmentListDock &SegmentList() { return *segmentList_; }
    LineFollowing &Following() { return following_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    bool FormClose();
    void ConnectMenu();
    void ApplyMenuState();
    void ConnectViewMenu();
    // The status line after a command: what is going on and what comes next, and the zoom.
    // `followJournal` brings the segment counts up to the journal first, which moves its
    // position: never while a command is under way.
    void RefreshStatusLine(bool followJournal = true);
    WindowSituation Situation() const;
    // Writes the view settings as they now stand.
    void KeepViewSettings();
    // The view has rested a moment: the recovery record learns where it is.
    void RecordViewAtRest();
    // Puts the view where the recovery record of a restored session says it was.
    void ShowRecordedView();
    QAction *ActionOf(MenuItem item) const;

    // The menu items of coordinate systems and georeferencing (DigituGeoreferencing.cpp).
    void ConnectGeoreferencing();
    void ApplyGeoreferencingMenuState();

    // Follow Lines in the window (DigituFollowLines.cpp): its menu items, settings, the
    // preview's slices and the guide that shows it.
    void ConnectFollowLines();
    void ReadFollowLinesSettings();
    void ApplyFollowLinesMenuState();
    // The preview's next slice, between the window's other events, until it is complete.
    void PreviewSlice();
    // The guide shows the preview as it now stands.
    void ShowGuide();
    // The preview's slices under way are given up.
    void StopPreviewWork();
    // After a command: a preview that no longer leads from the segment's last point is taken
    // away; one still under way goes on.
    void ResumePreviewAfterCommand();
    // After a command, the journal at rest: whether Undo Traced Run is offered is learnt again.
    void AfterCommandFollowLines();
    bool Guarded(const std::function<void()> &handler);

    // Editing in the window (DigituEditing.cpp): Redo, Edit Points, snapping and tracing along.
    void ConnectEditing();
    void ReadEditingSettings();
    void WriteEditingSettings(IniFile &settings) const;
    void KeepEditingSettings();
    void ApplyEditingMenuState();
    void AfterCommandEditing();
    void ShowEditingGuide();
    // The snap tolerance in image pixels at the current zoom.
    double SnapToleranceInPixels() const;
    // Whether a digitizing press snaps: snapping on, digitizing, Follow Lines and Edit Points off.
    bool SnappingPresses() const;
    // A press or move that editing or snapping takes; false leaves it to digitizing as before.
    bool EditingPress(std::int32_t x, std::int32_t y);
    bool EditingMove(std::int32_t x, std::int32_t y);
    // The segment list dock (DigituEditing.cpp): made, kept up with the document, and the way
    // a row chosen there is shown on the map.
    void ConnectSegmentList();
    void SegmentChosenInList(std::size_t segment);
    void RefreshSegmentList();

    Ui::TDigitizer ui_;
    GuidedPrompts guidedPrompts_; // what the commands ask through
    DigitizerState state_;
    MapPicture picture_;
    DigitizerContext context_;
    std::map<MenuItem, bool> enabled_;
    SegmentTally tally_;
    ViewSettings viewSettings_;
    Magnifier *magnifier_ = nullptr; // owned by the scroll box's viewport
    QTimer viewAtRest_;              // restarted while the view moves
    int handlersRunning_ = 0;        // a handler's dialogs run the event loop too
    bool recoveredAtStart_ = false;  // its view is put back once the window is on screen
    LineFollowing following_;
    PreviewSlices previewSlices_{following_};
    QTimer previewTicks_{this};      // "PreviewTicks": the preview's next slice, at once
    std::optional<QPoint> pointerPixel_; // the map pixel the pointer last moved to
    bool undoRunOffered_ = false;
    PointEditing editing_;
    bool snapping_ = false;
    int snapTolerance_ = 8;          // screen pixels
    bool shownEditingGuide_ = false; // the guide shows Edit Points' choice
    SegmentListModel *segmentModel_ = nullptr; // owned by the window
    SegmentListDock *segmentList_ = nullptr;   // owned by the window
    std::uint64_t listedRevision_ = 0;          // of the document the list last showed
    bool segmentListSized_ = false;             // given its first width
};
