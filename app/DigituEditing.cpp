// Editing in the main window: Redo, Edit Points and its commands, snapping and tracing along,
// and their settings in the settings file's own [Editing] section.

#include "app/Digitu.h"

#include "app/ShellCommands.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/DocumentCommands.h"
#include "digitizing/SnappedDigitizing.h"
#include "segmentlist/SegmentListModel.h"
#include "settings/IniFile.h"
#include "view/Magnifier.h"
#include "widgets/SegmentListDock.h"

#include <QActionGroup>
#include <QScrollBar>

namespace {

// Section name shared by ReadEditingSettings and WriteEditingSettings. Values written under one
// name can only be read back under the same one.
constexpr const char *EditingSection = "Editing";
// The only tolerances offered. ConnectEditing builds one checkable menu item per entry, and
// ReadEditingSettings accepts a stored value only if it equals one of them.
constexpr int SnapTolerances[] = {4, 8, 12, 16, 24}; // screen pixels
// Used when the file has no SnapTolerance or holds one outside SnapTolerances. For example, a
// stored 10 falls back to 8.
constexpr int DefaultSnapTolerance = 8;
constexpr int SegmentListWidth = 520; // pixels: its seven columns side by side

} // namespace

// Must run before ReadEditingSettings, which looks up the tolerance items by the object names
// created here.
void TDigitizer::ConnectEditing()
{
    ui_.Redo1->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(ui_.Redo1, &QAction::triggered, this, &TDigitizer::Redo1Click);
    connect(ui_.EditPoints1, &QAction::triggered, this, &TDigitizer::EditPoints1Click);
    // Turns a PointEditing member pointer into a slot. The slot runs that command on context_
    // under Guarded and then redraws the guide, so the map reflects the command's outcome.
    const auto onChosen = [this](void (PointEditing::*command)(DigitizerContext &)) {
        return [this, command] {
            Guarded([&] { (editing_.*command)(context_); });
            ShowEditingGuide();
        };
    };
    connect(ui_.DeleteVertex1, &QAction::triggered, this, onChosen(&PointEditing::DeleteChosen));
    connect(ui_.DeleteSegment1, &QAction::triggered, this, onChosen(&PointEditing::DeleteSegment));
    connect(ui_.SplitSegment1, &QAction::triggered, this, onChosen(&PointEditing::SplitSegment));
    connect(ui_.CloseOrOpenSegment1, &QAction::triggered, this, onChosen(&PointEditing::CloseOrOpenSegment));
    connect(ui_.ContinueSegment1, &QAction::triggered, this, onChosen(&PointEditing::ContinueSegment));
    // snapping_ is read at each press, move and release, so the change takes effect at once, and
    // it is saved immediately.
    connect(ui_.Snapping1, &QAction::triggered, this, [this](bool on) {
        snapping_ = on;
        KeepEditingSettings();
    });
    // An exclusive group, so checking one tolerance unchecks the others. It is parented to the
    // window.
    auto *tolerances = new QActionGroup(this);
    for (const int pixels : SnapTolerances) {
        // Each item is named from its value, for example SnapTolerance12, which is the name
        // ReadEditingSettings searches for.
        QAction *choice = ui_.SnapTolerance1->addAction(QStringLiteral("&%1 Screen Pixels").arg(pixels));
        choice->setObjectName(QStringLiteral("SnapTolerance%1").arg(pixels));
        choice->setCheckable(true);
        tolerances->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, pixels] {
            snapTolerance_ = pixels;
            KeepEditingSettings();
        });
    }
    // E, S and Delete act while the map area has the focus, as N and C do.
    ui_.ScrollBox1->addActions({ui_.EditPoints1, ui_.Snapping1, ui_.DeleteVertex1, ui_.DeleteSegment1});
    // MapMouseUp itself checks whether Edit Points is on and holding a vertex.
    ui_.Map->OnMouseUp = [this](std::int32_t x, std::int32_t y) { MapMouseUp(x, y); };
    ConnectSegmentList();
}

void TDigitizer::ConnectSegmentList()
{
    // The model reads the document through state_.Document. An attribute edited in the list is
    // applied as a single AttributesEdit under Guarded.
    segmentModel_ = new SegmentListModel(&state_.Document.Document(), this);
    segmentModel_->AttributesEdited = [this](std::size_t segment, std::string name, std::string code) {
        Guarded([&] {
            ApplyDocumentEdits(context_, {AttributesEdit(static_cast<std::uint32_t>(segment), std::move(name),
                                                         std::move(code))});
        });
    };
    segmentList_ = new SegmentListDock(segmentModel_, this);
    addDockWidget(Qt::RightDockWidgetArea, segmentList_);
    // Starts hidden; RefreshSegmentList does no work until the dock is shown.
    segmentList_->hide();
    QAction *toggle = segmentList_->toggleViewAction();
    toggle->setObjectName(QStringLiteral("SegmentList1"));
    toggle->setText(QStringLiteral("&Segment List"));
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    ui_.View1->addSeparator();
    ui_.View1->addAction(toggle);
    connect(segmentList_, &SegmentListDock::SegmentChosen, this, &TDigitizer::SegmentChosenInList);
    // Wide enough for every column the first time it is shown; the user's width after that.
    connect(segmentList_, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (!visible)
            return;
        // Catches up on document changes made while the dock was hidden, since RefreshSegmentList
        // skipped them then.
        RefreshSegmentList();
        if (segmentListSized_)
            return;
        segmentListSized_ = true;
        resizeDocks({segmentList_}, {SegmentListWidth}, Qt::Horizontal);
    });
}

void TDigitizer::RefreshSegmentList()
{
    // A hidden list costs nothing: it catches up when it is shown.
    if (!segmentList_->isVisible())
        return;
    // The model is rebuilt only when the document revision differs from the last one listed.
    // Refreshes with no edit in between only update the selection.
    if (listedRevision_ != state_.Document.Revision()) {
        listedRevision_ = state_.Document.Revision();
        segmentModel_->Refresh();
    }
    // Outside Edit Points no row is selected, even if a segment had been chosen earlier.
    segmentList_->SelectSegment(editing_.On() ? editing_.ChosenSegment() : std::nullopt);
}

void TDigitizer::SegmentChosenInList(std::size_t segment)
{
    const SegmentDocument &document = state_.Document.Document();
    // Indices past the end and segments without vertices are ignored, because an empty segment has
    // no box to scroll to.
    if (segment >= document.SegmentCount() || document.Segment(segment).Vertices.empty())
        return;
    // Shown chosen in Edit Points when it may be edited; brought into view in any case.
    if (CanEditPoints(state_)) {
        // Turns Edit Points on first, as a click on its item would, so ChooseSegment acts while
        // editing is on.
        if (!editing_.On())
            EditPoints1Click(true);
        editing_.ChooseSegment(static_cast<std::uint32_t>(segment));
    }
    const Segment &chosen = document.Segment(segment);
    PixelBox box;
    for (const Vertex &v : chosen.Vertices)
        box.Add(v);
    const Zoom &zoom = ui_.Map->CurrentZoom();
    // Converts image pixels to screen pixels by the zoom ratio, truncating. At 2 screen pixels per
    // image pixel and 1 image pixel per screen pixel, a box spanning x 100 to 300 centres at image
    // 200, which is screen 400.
    const auto screen = [&zoom](std::int64_t pixel) {
        return int(pixel * zoom.ScreenPixelsPerImagePixel() / zoom.ImagePixelsPerScreenPixel());
    };
    const int x = screen((box.X0 + box.X1) / 2);
    const int y = screen((box.Y0 + box.Y1) / 2);
    // Margins cover half the box plus 20 screen pixels, capped at half the viewport so an
    // oversized box still gets its centre shown. For example, a box 400 screen pixels wide gives a
    // 220 margin, capped at 300 in a 600-wide viewport.
    ui_.ScrollBox1->ensureVisible(x, y, std::min(screen(box.X1 - box.X0) / 2 + 20, ui_.ScrollBox1->viewport()->width() / 2),
                                  std::min(screen(box.Y1 - box.Y0) / 2 + 20, ui_.ScrollBox1->viewport()->height() / 2));
    ApplyEditingMenuState();
    ShowEditingGuide();
    RefreshSegmentList();
}

void TDigitizer::ReadEditingSettings()
{
    // Reading the settings never fails: any problem leaves the defaults.
    try {
        const IniFile settings(SettingsFilePath());
        // Any non-zero integer counts as on.
        snapping_ = settings.ReadInteger(EditingSection, "Snapping", 0) != 0;
        const long pixels = settings.ReadInteger(EditingSection, "SnapTolerance", DefaultSnapTolerance);
        // Reset before matching, so a stored value outside SnapTolerances leaves the default.
        snapTolerance_ = DefaultSnapTolerance;
        for (const int allowed : SnapTolerances)
            if (pixels == allowed)
                snapTolerance_ = allowed;
    } catch (const std::exception &) {
        snapping_ = false;
        snapTolerance_ = DefaultSnapTolerance;
    }
    ui_.Snapping1->setChecked(snapping_);
    // Checking the matching item lets the exclusive group uncheck the rest. If the items do not
    // exist yet, nothing is checked.
    if (QAction *choice = ui_.SnapTolerance1->findChild<QAction *>(QStringLiteral("SnapTolerance%1").arg(snapTolerance_)))
        choice->setChecked(true);
}

void TDigitizer::WriteEditingSettings(IniFile &settings) const
{
    // Written as 0 or 1, which ReadEditingSettings reads back as off or on.
    settings.WriteInteger(EditingSection, "Snapping", snapping_ ? 1 : 0);
    settings.WriteInteger(EditingSection, "SnapTolerance", snapTolerance_);
}

void TDigitizer::KeepEditingSettings()
{
    // On disk at once, so a crash keeps them too; closing writes them again and reports a
    // settings file that cannot be written.
    try {
        IniFile settings(SettingsFilePath());
        WriteEditingSettings(settings);
    } catch (const std::exception &) {
    }
}

double TDigitizer::SnapToleranceInPixels() const
{
    const Zoom &zoom = ui_.Map->CurrentZoom();
    // Converts the screen-pixel tolerance into image pixels. With 4 image pixels per screen pixel,
    // 8 becomes 32; with 2 screen pixels per image pixel, 8 becomes 4.
    return double(snapTolerance_) * zoom.ImagePixelsPerScreenPixel() / zoom.ScreenPixelsPerImagePixel();
}

bool TDigitizer::SnappingPresses() const
{
    // EditingPress and EditingMove use this to decide when a snapped press applies: snapping on,
    // digitizing without calibrating, and neither Follow Lines nor Edit Points on.
    return snapping_ && !following_.On() && state_.Digitizing && !state_.Calibrating && !editing_.On();
}

void TDigitizer::ApplyEditingMenuState()
{
    // Every item here stays disabled while the Edit menu itself is not enabled.
    const bool editReachable = enabled_.at(MenuItem::Edit2);
    ui_.Redo1->setEnabled(editReachable && state_.Document.CanRedo());
    const bool canEdit = CanEditPoints(state_) && state_.Document.Document().SegmentCount() > 0;
    // Stays enabled while editing is on, even with no segments left, so Edit Points can still be
    // turned off.
    ui_.EditPoints1->setEnabled(editReachable && (canEdit || editing_.On()));
    ui_.EditPoints1->setChecked(editing_.On());
    const bool chosen = editing_.On() && editing_.ChosenSegment().has_value();
    const bool vertexChosen = chosen && editing_.ChosenVertex().has_value();
    ui_.DeleteVertex1->setEnabled(chosen);
    ui_.DeleteSegment1->setEnabled(chosen);
    // Split needs a chosen vertex; the other commands need only a chosen segment.
    ui_.SplitSegment1->setEnabled(vertexChosen);
    ui_.CloseOrOpenSegment1->setEnabled(chosen);
    ui_.ContinueSegment1->setEnabled(chosen);
}

void TDigitizer::AfterCommandEditing()
{
    // Runs first, so the menu state, guide and list below read editing_ after it has followed the
    // current document.
    editing_.FollowDocument(state_.Document.Document());
    // A new document, or one no longer calibrated: nothing left to edit.
    if (editing_.On() && !CanEditPoints(state_))
        editing_.SetOn(false);
    ApplyEditingMenuState();
    ShowEditingGuide();
    RefreshSegmentList();
}

void TDigitizer::ShowEditingGuide()
{
    // Thanks to shownEditingGuide_, turning editing off clears the map guide only once. This
    // avoids wiping a guide that EditingMove drew for a trace-along offer while editing was off.
    if (!editing_.On()) {
        if (shownEditingGuide_) {
            ui_.Map->SetGuide({}, {});
            shownEditingGuide_ = false;
        }
        return;
    }
    const SegmentDocument &document = state_.Document.Document();
    ui_.Map->SetGuide(editing_.GuidePath(document), editing_.GuideVertices(document));
    shownEditingGuide_ = true;
}

void TDigitizer::EditPoints1Click(bool on)
{
    Guarded([&] {
        // Preview work is stopped before editing takes over the map.
        if (on)
            StopPreviewWork();
        // A request to turn on is refused while CanEditPoints fails, leaving editing off.
        editing_.SetOn(on && CanEditPoints(state_));
    });
    ShowEditingGuide();
}

void TDigitizer::Redo1Click()
{
    // The qualified name calls the free Redo1Click, which does the work, instead of this member
    // again.
    Guarded([this] { ::Redo1Click(context_); });
}

void TDigitizer::MapMouseUp(std::int32_t x, std::int32_t y)
{
    // A release outside Edit Points, or with no vertex held, does nothing.
    if (!editing_.On() || !editing_.Holding())
        return;
    const double tolerance = SnapToleranceInPixels();
    Guarded([&] { editing_.Release(context_, QPoint(x, y), tolerance, snapping_); });
    ShowEditingGuide();
}

bool TDigitizer::EditingPress(std::int32_t x, std::int32_t y)
{
    const double tolerance = SnapToleranceInPixels();
    // Edit Points takes every press; otherwise a snapped press may. Returning false leaves the
    // press to the caller.
    if (editing_.On()) {
        Guarded([&] { editing_.Press(context_, QPoint(x, y), tolerance, snapping_); });
        ShowEditingGuide();
        return true;
    }
    if (SnappingPresses()) {
        Guarded([&] { SnappedDigitizingPress(context_, x, y, tolerance); });
        return true;
    }
    return false;
}

bool TDigitizer::EditingMove(std::int32_t x, std::int32_t y)
{
    const double tolerance = SnapToleranceInPixels();
    if (editing_.On()) {
        RunGuarded(guidedPrompts_, [&] {
            editing_.PointerAt(context_, QPoint(x, y), tolerance, snapping_);
            ::MapMouseMove(context_, x, y);
        });
        ShowEditingGuide();
        // Nothing is marked in the magnifier while editing.
        magnifier_->MarkPixel(std::nullopt);
        return true;
    }
    if (!SnappingPresses())
        return false;
    // Where the press would land, and the way a trace along would take, shown before the press.
    std::vector<Vertex> traced;
    QPoint lands(x, y);
    RunGuarded(guidedPrompts_, [&] {
        traced = TraceAlongOffer(context_, x, y, tolerance);
        // An offered trace decides where the press would land, at its last vertex; without one,
        // the snapped pixel is used. The read-out then follows that point rather than the pointer.
        lands = traced.empty() ? SnappedPixel(context_, x, y, tolerance)
                               : QPoint(traced.back().PixelX, traced.back().PixelY);
        ::MapMouseMove(context_, lands.x(), lands.y());
    });
    std::vector<QPointF> path;
    std::vector<QPoint> vertices;
    if (!traced.empty()) {
        // The guide path starts at the last segment's last vertex, so the offered way is drawn
        // joined to the line already digitized.
        const Segment &last = state_.Document.Document().Segments().back();
        // Adding 0.5 puts each point at its pixel's centre, so pixel (10, 4) is drawn at (10.5,
        // 4.5).
        path.push_back({last.Vertices.back().PixelX + 0.5, last.Vertices.back().PixelY + 0.5});
        for (const Vertex &v : traced) {
            path.push_back({v.PixelX + 0.5, v.PixelY + 0.5});
            vertices.push_back({v.PixelX, v.PixelY});
        }
    }
    // Set even when empty, which clears any guide left from the previous move.
    ui_.Map->SetGuide(path, vertices);
    // The landing pixel is marked only when snapping or a trace moved it away from the pointer.
    magnifier_->MarkPixel(lands != QPoint(x, y) ? std::optional<QPoint>(lands) : std::nullopt);
    return true;
}
