#include "app/Digitu.h"

#include "app/CrossHairCursor.h"
#include "app/ShellCommands.h"
#include "app/UserPrompts.h"
#include "calibration/CalibrationProcedure.h"
#include "calibration/CalibrationStatistics.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/FollowLinesCommands.h"
#include "digitizing/FollowLinesSettings.h"
#include "digitizing/SnapRadius.h"
#include "export/BoundarySave.h"
#include "export/JournalExport.h"
#include "recovery/DocumentRecord.h"
#include "settings/IniFile.h"
#include "view/Magnifier.h"

#include <QActionGroup>
#include <QScrollBar>
#include <QCursor>
#include <QCloseEvent>
#include <QFont>

#include <optional>

namespace {

// How long the view must rest before the recovery record learns where it is.
constexpr int ViewRestMilliseconds = 1000;

// The menu each item sits in; a top-level menu has none.
std::optional<MenuItem> ParentMenu(MenuItem item)
{
    switch (item) {
    case MenuItem::Open1:
    case MenuItem::Save1:
    case MenuItem::SaveAs1:
    case MenuItem::Exit1:
        return MenuItem::File1;
    case MenuItem::Undo1:
        return MenuItem::Edit2;
    case MenuItem::Calibrate:
    case MenuItem::Statistics1:
        return MenuItem::Calibrate1;
    case MenuItem::Points1:
    case MenuItem::ClosePolygon1:
        return MenuItem::Digitize1;
    case MenuItem::Help2:
    case MenuItem::About1:
        return MenuItem::Help1;
    default:
        return std::nullopt;
    }
}

constexpr MenuItem AllItems[] = {
    MenuItem::File1, MenuItem::Open1, MenuItem::Save1, MenuItem::SaveAs1, MenuItem::Exit1,
    MenuItem::Edit2, MenuItem::Undo1, MenuItem::Calibrate1, MenuItem::Calibrate,
    MenuItem::Statistics1, MenuItem::Digitize1, MenuItem::Points1, MenuItem::ClosePolygon1,
    MenuItem::Help1, MenuItem::Help2, MenuItem::About1,
};

} // namespace

TDigitizer::TDigitizer(UserPrompts &prompts, QWidget *parent)
    : QMainWindow(parent)
    , guidedPrompts_(prompts, [this] { RefreshStatusLine(false); })
    , context_{state_, *this, guidedPrompts_, picture_, {}, {}}
{
    ui_.setupUi(this);
    for (MenuItem item : AllItems)
        enabled_[item] = ActionOf(item)->isEnabled();

    QFont panelFont(QStringLiteral("Arial"));
    panelFont.setPixelSize(13);
    ui_.XPos->setFont(panelFont);
    ui_.YPos->setFont(panelFont);
    panelFont.setBold(true);
    ui_.Units->setFont(panelFont);

    ui_.Map->SetPicture(&picture_);
    ui_.Map->OnMouseDown = [this](std::int32_t x, std::int32_t y) { MapMouseDown(x, y); };
    ui_.Map->OnMouseMove = [this](std::int32_t x, std::int32_t y) { MapMouseMove(x, y); };
    ui_.Map->AutoPanWanted = [this] { return state_.Calibrating || state_.Digitizing; };

    magnifier_ = new Magnifier(ui_.ScrollBox1->viewport());
    magnifier_->SetPicture(&picture_);
    magnifier_->hide();
    ui_.Map->OnHotSpotMoved = [this](QPoint pixel, QPoint pointer) {
        if (ui_.Magnifier1->isChecked())
            magnifier_->ShowAround(pixel, pointer);
    };
    ui_.Map->OnDrawn = [this] {
        if (magnifier_->isVisible())
            magnifier_->Refresh();
    };
    // A view that rests a moment is recorded for recovery; not every step of a scroll.
    viewAtRest_.setSingleShot(true);
    viewAtRest_.setInterval(ViewRestMilliseconds);
    connect(&viewAtRest_, &QTimer::timeout, this, &TDigitizer::RecordViewAtRest);
    ui_.Map->OnZoomChanged = [this] {
        RefreshStatusLine(false);
        viewAtRest_.start();
    };
    // The map moves under a resting pointer: the read-out follows it.
    for (QScrollBar *bar : {ui_.ScrollBox1->horizontalScrollBar(), ui_.ScrollBox1->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, ui_.Map, &MapImage::FollowPointer);
        connect(bar, &QScrollBar::valueChanged, &viewAtRest_, qOverload<>(&QTimer::start));
    }
    picture_.LoadStarted = [this] { RefreshStatusLine(false); };

    ConnectMenu();
    ConnectViewMenu();
    ConnectFollowLines();
    ConnectGeoreferencing();
    ConnectEditing();
    FormCreate();
}

TDigitizer::~TDigitizer() = default;

void TDigitizer::ConnectMenu()
{
    connect(ui_.Open1, &QAction::triggered, this, &TDigitizer::Open1Click);
    connect(ui_.Save1, &QAction::triggered, this, &TDigitizer::Save1Click);
    connect(ui_.SaveAs1, &QAction::triggered, this, &TDigitizer::SaveAs1Click);
    connect(ui_.Export1, &QAction::triggered, this, &TDigitizer::Export1Click);
    connect(ui_.RecoverKeptSession1, &QAction::triggered, this, &TDigitizer::RecoverKeptSession1Click);
    connect(ui_.Exit1, &QAction::triggered, this, &TDigitizer::Exit1Click);
    connect(ui_.Undo1, &QAction::triggered, this, &TDigitizer::Undo1Click);
    connect(ui_.Calibrate, &QAction::triggered, this, &TDigitizer::CalibrateClick);
    connect(ui_.Statistics1, &QAction::triggered, this, &TDigitizer::Statistics1Click);
    connect(ui_.Points1, &QAction::triggered, this, &TDigitizer::Points1Click);
    connect(ui_.ClosePolygon1, &QAction::triggered, this, &TDigitizer::ClosePolygon1Click);
    connect(ui_.Help2, &QAction::triggered, this, &TDigitizer::Help2Click);
    connect(ui_.About1, &QAction::triggered, this, &TDigitizer::About1Click);
    // N and C, for a left hand while the right holds the mouse, act while the map area has the
    // focus (and in their open menu), so a letter typed anywhere else stays a letter.
    ui_.ScrollBox1->addActions({ui_.Points1, ui_.ClosePolygon1});
}

void TDigitizer::ConnectViewMenu()
{
    ui_.ZoomIn1->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(ui_.ZoomIn1, &QAction::triggered, this, &TDigitizer::ZoomIn1Click);
    connect(ui_.ZoomOut1, &QAction::triggered, this, &TDigitizer::ZoomOut1Click);
    connect(ui_.ActualPixels1, &QAction::triggered, this, &TDigitizer::ActualPixels1Click);
    connect(ui_.FitSheet1, &QAction::triggered, this, &TDigitizer::FitSheet1Click);
    connect(ui_.Magnifier1, &QAction::triggered, this, &TDigitizer::Magnifier1Click);
    auto *factors = new QActionGroup(this);
    for (int factor : MagnifierFactors) {
        QAction *choice = ui_.MagnifierFactor1->addAction(QStringLiteral("&%1\u00D7").arg(factor));
        choice->setObjectName(QStringLiteral("MagnifierFactor%1").arg(factor));
        choice->setCheckable(true);
        factors->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, factor] { MagnifierFactorClick(factor); });
    }
}

bool TDigitizer::Guarded(const std::function<void()> &handler)
{
    // No slice of the preview runs while a command (or a dialog it shows) may change what it
    // follows; afterwards the work goes on if what it leads from still holds.
    previewTicks_.stop();
    ++handlersRunning_;
    const bool completed = RunGuarded(guidedPrompts_, handler);
    --handlersRunning_;
    ResumePreviewAfterCommand();
    RefreshStatusLine();
    // A command may change what the read-out shows (a calibration made or dropped, another
    // picture): where the pointer rests on the map, the panels show it at once.
    ui_.Map->FollowPointer();
    return completed;
}

WindowSituation TDigitizer::Situation() const
{
    WindowSituation situation;
    situation.PictureShown = !picture_.IsEmpty();
    situation.Opening = picture_.Loading();
    situation.CalibrateOffered = enabled_.at(MenuItem::Calibrate1) && enabled_.at(MenuItem::Calibrate);
    situation.DigitizeOffered = enabled_.at(MenuItem::Digitize1);
    situation.FollowingLines = following_.On();
    situation.PreviewHidden = following_.PreviewDropped();
    situation.EditingPoints = editing_.On();
    situation.HoldingVertex = editing_.On() && editing_.Holding();
    return situation;
}

void TDigitizer::RefreshStatusLine(bool followJournal)
{
    const bool pictureOpen = !picture_.IsEmpty();
    for (QAction *zoomItem : {ui_.ZoomIn1, ui_.ZoomOut1, ui_.ActualPixels1, ui_.FitSheet1})
        zoomItem->setEnabled(pictureOpen);
    ui_.ZoomPanel->setText(pictureOpen ? ui_.Map->CurrentZoom().Text() : QString());
    try {
        if (followJournal && state_.JournalFile.IsOpen())
            tally_.Follow(state_.JournalFile);
    } catch (const std::exception &) {
        // The command that met the journal's fault has shown it; the line keeps the counts
        // of the records that could be read.
    }
    if (followJournal) {
        AfterCommandFollowLines();
        AfterCommandEditing();
    }
    ui_.StatusLine->setText(
        QString::fromStdString(StatusLineText(state_, Situation(), tally_, picture_.Notes())));
}

void TDigitizer::FormCreate()
{
    // Reading the settings never fails: any problem leaves the default width.
    try {
        state_.PenSize = ReadPenSize(IniFile(SettingsFilePath()));
    } catch (const std::exception &) {
        state_.PenSize = 2;
    }
    try {
        viewSettings_ = ReadViewSettings(IniFile(SettingsFilePath()));
    } catch (const std::exception &) {
        viewSettings_ = ViewSettings();
    }
    ui_.Magnifier1->setChecked(viewSettings_.Magnifier);
    magnifier_->SetFactor(viewSettings_.MagnifierFactor);
    if (QAction *factor = ui_.MagnifierFactor1->findChild<QAction *>(
            QStringLiteral("MagnifierFactor%1").arg(viewSettings_.MagnifierFactor)))
        factor->setChecked(true);
    ReadFollowLinesSettings();
    ReadEditingSettings();
    ui_.Map->setCursor(CrossHairCursor());
    Guarded([this] { StartDocument(context_); });
    recoveredAtStart_ = !picture_.IsEmpty();
}

bool TDigitizer::FormClose()
{
    return Guarded([this] {
        PromptToSave(context_);
        IniFile settings(SettingsFilePath());
        WritePenSize(settings, state_.PenSize);
        WriteViewSettings(settings, viewSettings_);
        WriteFollowLinesSettings(settings, {following_.On(), following_.Settings()});
        WriteEditingSettings(settings);
    });
}

void TDigitizer::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Scrolling needs the scroll box laid out on screen.
    if (recoveredAtStart_) {
        recoveredAtStart_ = false;
        QTimer::singleShot(0, this, &TDigitizer::ShowRecordedView);
    }
}

void TDigitizer::ShowRecordedView()
{
    const RecordedView &view = state_.Recovery.View;
    const Zoom zoom = view.ImagePixelsPerScreenPixel > 1 ? Zoom::Out(view.ImagePixelsPerScreenPixel)
                                                         : Zoom::In(view.ScreenPixelsPerImagePixel);
    ui_.Map->ShowAt(zoom, QPoint(view.TopLeft.X, view.TopLeft.Y));
}

void TDigitizer::RecordViewAtRest()
{
    if (handlersRunning_ > 0 || picture_.IsEmpty()) {
        if (handlersRunning_ > 0)
            viewAtRest_.start(); // the command under way may be changing the record itself
        return;
    }
    const Zoom &zoom = ui_.Map->CurrentZoom();
    const QPoint topLeft = ui_.Map->TopLeftPixel();
    try {
        RecordView(state_, {zoom.ScreenPixelsPerImagePixel(), zoom.ImagePixelsPerScreenPixel(),
                            {topLeft.x(), topLeft.y()}});
    } catch (const std::exception &) {
        // Where the user was looking is a convenience; the next Open, calibration or Save
        // writes the record again and reports a record that cannot be written.
    }
}

void TDigitizer::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

QAction *TDigitizer::ActionOf(MenuItem item) const
{
    switch (item) {
    case MenuItem::File1: return ui_.File1->menuAction();
    case MenuItem::Open1: return ui_.Open1;
    case MenuItem::Save1: return ui_.Save1;
    case MenuItem::SaveAs1: return ui_.SaveAs1;
    case MenuItem::Exit1: return ui_.Exit1;
    case MenuItem::Edit2: return ui_.Edit2->menuAction();
    case MenuItem::Undo1: return ui_.Undo1;
    case MenuItem::Calibrate1: return ui_.Calibrate1->menuAction();
    case MenuItem::Calibrate: return ui_.Calibrate;
    case MenuItem::Statistics1: return ui_.Statistics1;
    case MenuItem::Digitize1: return ui_.Digitize1->menuAction();
    case MenuItem::Points1: return ui_.Points1;
    case MenuItem::ClosePolygon1: return ui_.ClosePolygon1;
    case MenuItem::Help1: return ui_.Help1->menuAction();
    case MenuItem::Help2: return ui_.Help2;
    case MenuItem::About1: return ui_.About1;
    }
    return nullptr;
}

void TDigitizer::SetMenuEnabled(MenuItem item, bool enabled)
{
    enabled_[item] = enabled;
    ApplyMenuState();
}

bool TDigitizer::MenuEnabled(MenuItem item) const
{
    return enabled_.at(item);
}

// A shortcut acts only while its item and the menu above it are both enabled, so an item
// inside a disabled menu is disabled in Qt too; MenuEnabled still reports the item's own state.
void TDigitizer::ApplyMenuState()
{
    for (MenuItem item : AllItems) {
        const auto parent = ParentMenu(item);
        const bool reachable = enabled_[item] && (!parent || enabled_[*parent]);
        ActionOf(item)->setEnabled(reachable);
    }
    // Export is there whenever Save As is: both write the points out.
    ui_.Export1->setEnabled(ActionOf(MenuItem::SaveAs1)->isEnabled());
    // Recovering a kept session replaces the document as Open does, whenever Open can.
    ui_.RecoverKeptSession1->setEnabled(ActionOf(MenuItem::Open1)->isEnabled());
    ApplyFollowLinesMenuState();
    ApplyGeoreferencingMenuState();
    ApplyEditingMenuState();
}

void TDigitizer::SetPanelText(StatusPanel panel, const std::string &text)
{
    const QString shown = QString::fromLocal8Bit(text.c_str());
    switch (panel) {
    case StatusPanel::XPos: ui_.XPos->setText(shown); break;
    case StatusPanel::YPos: ui_.YPos->setText(shown); break;
    case StatusPanel::Units: ui_.Units->setText(shown); break;
    }
}

std::string TDigitizer::PanelText(StatusPanel panel) const
{
    const QLabel *label = panel == StatusPanel::XPos   ? ui_.XPos
                          : panel == StatusPanel::YPos ? ui_.YPos
                                                       : ui_.Units;
    return label->text().toLocal8Bit().toStdString();
}

void TDigitizer::MapMouseDown(std::int32_t x, std::int32_t y)
{
    if (EditingPress(x, y))
        return;
    const bool ignored = !state_.Calibrating && !state_.Digitizing;
    const int radius = SnapRadius(ui_.Map->CurrentZoom());
    Guarded([&] { ::MapMouseDown(context_, following_, x, y, radius); });
    if (ignored)
        ui_.StatusLine->setText(QString::fromStdString(IgnoredClickText(state_, Situation())));
}

void TDigitizer::MapMouseMove(std::int32_t x, std::int32_t y)
{
    // A move changes only the read-out and the preview, not what comes next: the status line
    // stays. The preview never keeps the move waiting: what it cannot finish at once, the
    // next slices do.
    pointerPixel_ = QPoint(x, y);
    if (EditingMove(x, y))
        return;
    const int radius = SnapRadius(ui_.Map->CurrentZoom());
    std::optional<QPoint> lands;
    RunGuarded(guidedPrompts_, [&] { lands = ::MapMouseMove(context_, following_, previewSlices_, x, y, radius); });
    if (previewSlices_.Pending())
        previewTicks_.start();
    else
        ShowGuide();
    magnifier_->MarkPixel(lands && *lands != QPoint(x, y) ? lands : std::nullopt);
}

void TDigitizer::Open1Click() { Guarded([this] { ::Open1Click(context_); }); }
void TDigitizer::RecoverKeptSession1Click()
{
    const auto loads = picture_.Loads();
    Guarded([this] { ::RecoverKeptSession1Click(context_); });
    if (picture_.Loads() != loads) // a kept session was restored on its picture
        ShowRecordedView();
}
void TDigitizer::CalibrateClick() { Guarded([this] { ::CalibrateClick(context_); }); }
void TDigitizer::Points1Click() { Guarded([this] { ::Points1Click(context_); }); }
void TDigitizer::Exit1Click() { close(); }
void TDigitizer::ClosePolygon1Click() { Guarded([this] { ::ClosePolygon1Click(context_); }); }
void TDigitizer::Save1Click() { Guarded([this] { ::Save1Click(context_); }); }
void TDigitizer::Export1Click() { Guarded([this] { ::Export1Click(context_); }); }
void TDigitizer::SaveAs1Click() { Guarded([this] { ::SaveAs1Click(context_); }); }
void TDigitizer::Statistics1Click() { Guarded([this] { ::Statistics1Click(context_); }); }
void TDigitizer::Undo1Click() { Guarded([this] { ::Undo1Click(context_); }); }
void TDigitizer::UndoTracedRun1Click() { Guarded([this] { ::UndoTracedRun1Click(context_, following_); }); }
void TDigitizer::About1Click() { Guarded([this] { guidedPrompts_.ExecuteAboutBox(); }); }
void TDigitizer::Help2Click() { Guarded([this] { guidedPrompts_.HelpContext(10); }); }

void TDigitizer::ZoomIn1Click() { ui_.Map->SetZoom(ui_.Map->CurrentZoom().StepIn()); }
void TDigitizer::ZoomOut1Click() { ui_.Map->SetZoom(ui_.Map->CurrentZoom().StepOut()); }
void TDigitizer::ActualPixels1Click() { ui_.Map->SetZoom(Zoom()); }
void TDigitizer::FitSheet1Click() { ui_.Map->SetZoom(ui_.Map->FitSheetZoom()); }

void TDigitizer::KeepViewSettings()
{
    // On disk at once, so a crash keeps them too. Closing writes them again and reports a
    // settings file that cannot be written; a toggle need not stop on it.
    try {
        IniFile settings(SettingsFilePath());
        WriteViewSettings(settings, viewSettings_);
    } catch (const std::exception &) {
    }
}

void TDigitizer::Magnifier1Click()
{
    viewSettings_.Magnifier = ui_.Magnifier1->isChecked();
    KeepViewSettings();
    if (!viewSettings_.Magnifier)
        magnifier_->hide();
    else if (ui_.Map->underMouse())
        magnifier_->ShowAround(ui_.Map->HotSpot(), ui_.ScrollBox1->viewport()->mapFromGlobal(QCursor::pos()));
}

void TDigitizer::MagnifierFactorClick(int factor)
{
    viewSettings_.MagnifierFactor = factor;
    magnifier_->SetFactor(factor);
    KeepViewSettings();
}
