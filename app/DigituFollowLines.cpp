// The main window's part in Digitize > Follow Lines: its menu items and F key, its settings,
// the preview's slices run between the window's other events, the guide that shows the preview
// over the map and Edit > Undo Traced Run. What a press, a move or a command does is
// LineFollowing's and the commands' (FollowLinesCommands.h, ShellCommands.h).

#include "app/Digitu.h"

#include "app/ShellCommands.h"
#include "digitizing/FollowLinesCommands.h"
#include "digitizing/FollowLinesSettings.h"
#include "digitizing/SnapRadius.h"
#include "settings/IniFile.h"
#include "view/Magnifier.h"

void TDigitizer::ConnectFollowLines()
{
    connect(ui_.FollowLines1, &QAction::triggered, this, &TDigitizer::FollowLines1Click);
    connect(ui_.FollowLinesSettings1, &QAction::triggered, this, &TDigitizer::FollowLinesSettings1Click);
    connect(ui_.UndoTracedRun1, &QAction::triggered, this, &TDigitizer::UndoTracedRun1Click);
    // F, like N and C, acts while the map area has the focus.
    ui_.ScrollBox1->addAction(ui_.FollowLines1);
    ui_.Map->OnEscape = [this] { MapEscape(); };

    // A zero interval: the next slice as soon as the events waiting have been handled.
    previewTicks_.setObjectName(QStringLiteral("PreviewTicks"));
    previewTicks_.setSingleShot(true);
    previewTicks_.setInterval(0);
    connect(&previewTicks_, &QTimer::timeout, this, &TDigitizer::PreviewSlice);

    // Off the map a press journals nothing: no way is shown until the pointer is back.
    ui_.Map->OnPointerLeft = [this] {
        magnifier_->hide();
        StopPreviewWork();
        pointerPixel_.reset();
        ui_.Map->SetGuide({}, {});
    };
}

void TDigitizer::ReadFollowLinesSettings()
{
    // Reading the settings never fails: any problem leaves the defaults.
    FollowLinesSettings settings;
    try {
        settings = ::ReadFollowLinesSettings(IniFile(SettingsFilePath()));
    } catch (const std::exception &) {
        settings = FollowLinesSettings();
    }
    following_.SetSettings(settings.Follow);
    following_.SetOn(settings.On);
    ui_.FollowLines1->setChecked(settings.On);
}

void TDigitizer::ApplyFollowLinesMenuState()
{
    // Inside the Digitize and Edit menus, reachable only while those are, as their items are.
    const bool digitizeOffered = enabled_.at(MenuItem::Digitize1);
    ui_.FollowLines1->setEnabled(digitizeOffered);
    ui_.FollowLinesSettings1->setEnabled(digitizeOffered);
    ui_.UndoTracedRun1->setEnabled(enabled_.at(MenuItem::Edit2) && undoRunOffered_);
}

void TDigitizer::AfterCommandFollowLines()
{
    try {
        undoRunOffered_ = following_.CanUndoRun(context_);
    } catch (const std::exception &) {
        undoRunOffered_ = false; // a journal that cannot be read has no run to take back
    }
    ApplyFollowLinesMenuState();
}

void TDigitizer::StopPreviewWork()
{
    previewTicks_.stop();
    previewSlices_.Stop();
}

void TDigitizer::ResumePreviewAfterCommand()
{
    following_.DropStalePreview(context_);
    if (previewSlices_.Pending())
        previewTicks_.start(); // a dropped preview's next slice finds nothing to do and ends
    else
        ShowGuide();
}

void TDigitizer::PreviewSlice()
{
    bool complete = false;
    // A slice that fails ends the work: its error is shown once, not at every slice.
    if (!RunGuarded(guidedPrompts_, [this, &complete] { complete = previewSlices_.Slice(); })) {
        StopPreviewWork();
        return;
    }
    if (!complete) {
        previewTicks_.start();
        return;
    }
    ShowGuide();
    // The read-out and the magnifier show the end of the way now complete.
    if (pointerPixel_) {
        const QPoint pixel = *pointerPixel_;
        const int radius = SnapRadius(ui_.Map->CurrentZoom());
        std::optional<QPoint> lands;
        RunGuarded(guidedPrompts_, [&] { lands = ShowWherePressLands(context_, following_, pixel.x(), pixel.y(), radius); });
        magnifier_->MarkPixel(lands && *lands != pixel ? lands : std::nullopt);
    }
}

void TDigitizer::ShowGuide()
{
    // A way with no point to journal (the pointer back on the last point) shows nothing: a press
    // there places one point, as without a preview.
    if (following_.PreviewVertices().empty())
        ui_.Map->SetGuide({}, {});
    else
        ui_.Map->SetGuide(following_.PreviewPath(), following_.PreviewVertices());
}

void TDigitizer::FollowLines1Click(bool on)
{
    Guarded([this, on] { ::FollowLines1Click(context_, following_, on); });
}

void TDigitizer::FollowLinesSettings1Click()
{
    Guarded([this] { ::FollowLinesSettings1Click(context_, following_); });
}

void TDigitizer::MapEscape()
{
    // A vertex taken up in Edit Points goes back where it was first.
    if (editing_.On() && editing_.Escape()) {
        ShowEditingGuide();
        RefreshStatusLine(false);
        return;
    }
    Guarded([this] { ::MapEscape(context_, following_); });
}
