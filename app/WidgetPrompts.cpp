/*
 * Answers the user prompts with Qt widgets. Message boxes and file dialogs are built on each call;
 * the Follow Lines and kept-session dialogs are built in code; the calibration, statistics and
 * About windows given to SetWindows are used as they are. Text passes to and from Qt in the local
 * 8-bit encoding. Long work is tracked in one BusyWork record: BeginBusy creates it, Progress
 * shows it once a delay has passed, and EndBusy clears it. The Open dialog remembers the file type
 * last chosen.
 */
#include "app/WidgetPrompts.h"

#include "calibration/Calib.h"
#include "calibration/Calistat.h"
#include "calibration/CoordinateSystemDlg.h"
#include "digitizing/FollowLinesSettings.h"
#include "help/About.h"
#include "help/ApplicationHelp.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Strings reach this class in the local 8-bit encoding; ToLocal below converts back the same way.
QString FromLocal(const std::string &text)
{
    return QString::fromLocal8Bit(text.c_str());
}

std::string ToLocal(const QString &text)
{
    return text.toLocal8Bit().toStdString();
}

// Messages carry file and folder names as the user typed them: "x.<b>" is a name, not markup.
void ShowAsPlainText(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
}

// The file type chosen, patterns and all: the dialog reports it as shown, without them, and
// would not find it again by that text.
QString WholeNameFilter(const QFileDialog &dialog)
{
    const QString shown = dialog.selectedNameFilter();
    for (const QString &filter : dialog.nameFilters()) {
        // A filter shown as "Windows Bitmap (BMP)" matches "Windows Bitmap (BMP) (*.bmp)" by that
        // text plus " ("; the equality test covers a dialog that reports the filter whole.
        if (filter == shown || filter.startsWith(shown + QStringLiteral(" (")))
            return filter;
    }
    // An empty result is taken by RunFileDialog as no file type to select.
    return {};
}

// `nameFilter`, when given, is the file type offered first instead of the dialog's first.
std::optional<std::string> RunFileDialog(QFileDialog &dialog, const std::string &lastFileName,
                                         const QString &nameFilter = {})
{
    // Upper-case ".BMP" names from other systems are as welcome as lower-case ones.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    // The filter reads as its description alone; the pattern in the last brackets still applies.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!nameFilter.isEmpty())
        dialog.selectNameFilter(nameFilter);
    if (!lastFileName.empty())
        dialog.selectFile(FromLocal(lastFileName));
    // Cancel, and an accepted dialog with no file, both give nothing; only the first selected file
    // is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return ToLocal(dialog.selectedFiles().constFirst());
}

} // namespace

// Long work under way: when it began, and what the user has been shown of it.
struct WidgetPrompts::BusyWork {
    QString What;
    // Measures the delay before the user is shown anything.
    QElapsedTimer Started;
    // Limits event processing to about once every 40 ms.
    QElapsedTimer LastPaint;
    // Records that the wait cursor was set, so EndBusy restores only a cursor that Progress set.
    bool CursorShown = false;
    // Made by the first non-negative fraction after the delay; it is destroyed with the record.
    std::unique_ptr<QProgressDialog> Dialog;
};

WidgetPrompts::WidgetPrompts() = default;

WidgetPrompts::~WidgetPrompts()
{
    // Work still open when the prompts go away is ended, so a wait cursor it set is restored.
    if (busy_ != nullptr)
        EndBusy();
}

void WidgetPrompts::BeginBusy(const std::string &what)
{
    // A second BeginBusy ends the first, so wait cursors never stack.
    if (busy_ != nullptr)
        EndBusy();
    busy_ = std::make_unique<BusyWork>();
    busy_->What = FromLocal(what);
    busy_->Started.start();
    busy_->LastPaint.start();
}

void WidgetPrompts::Progress(double fraction)
{
    // Progress without BeginBusy does nothing, and work shorter than BusyDelayMilliseconds is
    // never shown; the first call after the delay sets the wait cursor.
    if (busy_ == nullptr || busy_->Started.elapsed() < BusyDelayMilliseconds)
        return;
    if (!busy_->CursorShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busy_->CursorShown = true;
    }
    // A negative fraction keeps only the cursor and the painting going and makes no dialog.
    if (fraction >= 0) {
        if (busy_->Dialog == nullptr) {
            // Modal and without a Cancel button: the work cannot stop half-way, and nothing
            // else may start before it ends.
            busy_->Dialog = std::make_unique<QProgressDialog>(busy_->What + QStringLiteral("..."),
                                                              QString(), 0, 1000, mainWindow_);
            busy_->Dialog->setWindowTitle(QStringLiteral("QORN Digitizer"));
            busy_->Dialog->setWindowModality(Qt::ApplicationModal);
            // Shown at once, because the delay has already passed by the time it is made.
            busy_->Dialog->setMinimumDuration(0);
            // Neither reaching the maximum nor anything else hides or rewinds the dialog; only
            // EndBusy removes it.
            busy_->Dialog->setAutoClose(false);
            busy_->Dialog->setAutoReset(false);
            busy_->Dialog->show();
        }
        // The fraction is mapped onto 0 to 1000 after clamping: 0.4567 gives 456, and 1.2 gives
        // 1000.
        busy_->Dialog->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
    }
    // The window keeps painting; what the user types or clicks waits until the work is done.
    if (busy_->LastPaint.elapsed() >= 40) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        busy_->LastPaint.restart();
    }
}

void WidgetPrompts::EndBusy()
{
    if (busy_ == nullptr)
        return;
    // Work that ended within the delay never set the cursor, so there is nothing to restore.
    if (busy_->CursorShown)
        QApplication::restoreOverrideCursor();
    // Destroying the record destroys the progress dialog with it.
    busy_.reset();
}

// Must run before ExecuteCalibrateDlg, ExecuteStatisticsDlg, ExecuteAboutBox or VersionText, which
// call these windows directly; the main window parents every other box and dialog.
void WidgetPrompts::SetWindows(QWidget *mainWindow, TCalibrateDlg *calibrateDlg,
                               TCaliStatsDlg *caliStatsDlg, TAboutBox *aboutBox)
{
    mainWindow_ = mainWindow;
    calibrateDlg_ = calibrateDlg;
    caliStatsDlg_ = caliStatsDlg;
    aboutBox_ = aboutBox;
}

ModalResult WidgetPrompts::MessageDlg(const std::string &text, MessageKind kind,
                                      MessageButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption = QStringLiteral("Information");
    if (kind == MessageKind::Error) {
        icon = QMessageBox::Critical;
        caption = QStringLiteral("Error");
    } else if (kind == MessageKind::Confirmation) {
        icon = QMessageBox::Question;
        caption = QStringLiteral("Confirm");
    }
    // Starts with no buttons; the requested ones are added below.
    QMessageBox box(icon, caption, FromLocal(text), QMessageBox::NoButton, mainWindow_);
    ShowAsPlainText(box);

    struct Choice {
        MessageButton button;
        const char *label;
        QMessageBox::ButtonRole role;
        ModalResult result;
    };
    // This order is the order the buttons are added in, which sets the defaults: for Yes, No and
    // Cancel, Yes is the default and Cancel answers Escape.
    static constexpr Choice choices[] = {
        {ButtonYes, "&Yes", QMessageBox::YesRole, ModalResult::Yes},
        {ButtonNo, "&No", QMessageBox::NoRole, ModalResult::No},
        {ButtonOK, "OK", QMessageBox::AcceptRole, ModalResult::OK},
        {ButtonCancel, "Cancel", QMessageBox::RejectRole, ModalResult::Cancel},
    };
    std::vector<std::pair<QAbstractButton *, ModalResult>> added;
    for (const Choice &choice : choices) {
        if (buttons & choice.button)
            added.emplace_back(box.addButton(QString::fromLatin1(choice.label), choice.role),
                               choice.result);
    }
    // With no buttons requested, no box is shown and None is returned.
    if (added.empty())
        return ModalResult::None;
    // The first button added is the default, as Enter chooses it.
    box.setDefaultButton(static_cast<QPushButton *>(added.front().first));
    // Escape and the close box answer Cancel, else No, else OK: the last button added.
    box.setEscapeButton(added.back().first);
    box.exec();
    for (const auto &[button, result] : added) {
        if (box.clickedButton() == button)
            return result;
    }
    // Reached only when no added button is recorded as clicked; it gives the last button's answer,
    // as Escape would.
    return added.back().second;
}

void WidgetPrompts::ShowErrorBox(const std::string &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("QORN Digitizer"), FromLocal(text),
                    QMessageBox::Ok, mainWindow_);
    ShowAsPlainText(box);
    // Blocks until OK or the close box; there is no answer to return.
    box.exec();
}

std::optional<std::string> WidgetPrompts::ExecuteOpenDialog(const std::string &lastFileName)
{
    QFileDialog dialog(mainWindow_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The bitmap filter comes first, as it always has; the scans of every kind Open reads, and
    // each kind alone, follow.
    dialog.setNameFilters({QStringLiteral("Windows Bitmap (BMP) (*.bmp)"),
                           QStringLiteral("Scanned maps (*.bmp *.tif *.tiff *.png *.jpg *.jpeg)"),
                           QStringLiteral("Tagged Image File (TIFF) (*.tif *.tiff)"),
                           QStringLiteral("Portable Network Graphics (PNG) (*.png)"),
                           QStringLiteral("JPEG picture (JPEG) (*.jpg *.jpeg)"),
                           QStringLiteral("QORN Boundary with its companion (*.bdy *.bdy.gpkg)")});
    // The kind of scan chosen last in this session is the one offered again.
    auto chosen = RunFileDialog(dialog, lastFileName, openFilter_);
    // Stored even when the dialog is cancelled, so the next Open offers the type last shown.
    openFilter_ = WholeNameFilter(dialog);
    return chosen;
}

std::optional<std::string> WidgetPrompts::ExecuteSaveDialog(const std::string &lastFileName)
{
    QFileDialog dialog(mainWindow_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("QORN Boundary (BDY) (*.bdy)"));
    // Appended to a name typed without an extension.
    dialog.setDefaultSuffix(QStringLiteral("BDY"));
    return RunFileDialog(dialog, lastFileName);
}

std::optional<ExportChoice> WidgetPrompts::ExecuteExportDialog(const std::string &suggestedName)
{
    constexpr GisFormat Formats[] = {GisFormat::GeoPackage, GisFormat::Shapefile, GisFormat::Kml,
                                     GisFormat::GeoJson,    GisFormat::Dxf,       GisFormat::Csv};
    QStringList filters;
    // Each filter reads "<name> (*<extension>)", with the extension's leading dot after the star.
    for (const GisFormat format : Formats)
        filters << QStringLiteral("%1 (*%2)").arg(QString::fromLatin1(GisFormatName(format)),
                                                  QString::fromLatin1(GisFormatExtension(format)));
    QFileDialog dialog(mainWindow_);
    dialog.setWindowTitle(QStringLiteral("Export"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // The format chosen names the file, as the Save As dialog names a boundary file.
    const auto suffixOf = [&](const QString &filter) {
        const auto index = filters.indexOf(filter);
        // An unknown filter falls back to the first format; mid(1) drops the leading dot, because
        // the default suffix is set without one.
        return QString::fromLatin1(GisFormatExtension(Formats[index < 0 ? 0 : index])).mid(1);
    };
    dialog.setDefaultSuffix(suffixOf(filters.front()));
    // Choosing another file type changes the suffix that a name typed without one gets.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    const auto path = RunFileDialog(dialog, suggestedName);
    if (!path)
        return std::nullopt;
    // A name typed with another format's extension is that format.
    if (const auto typed = GisFormatOfPath(*path))
        return ExportChoice{*path, *typed};
    // The format follows the selected filter, and the first format when that filter is not found
    // in the list.
    const auto index = filters.indexOf(dialog.selectedNameFilter());
    return ExportChoice{*path, Formats[index < 0 ? 0 : index]};
}

std::optional<std::string> WidgetPrompts::ExecuteScanExportDialog(ScanExport kind, const std::string &suggestedPath)
{
    QFileDialog dialog(mainWindow_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A world file gets no default suffix, because its extension varies with the scan; a GeoTIFF
    // copy gets "tif".
    if (kind == ScanExport::WorldFile) {
        dialog.setWindowTitle(QStringLiteral("World File for the Scan"));
        dialog.setNameFilter(QStringLiteral("World file (*.wld *.tfw *.pgw *.jgw *.bpw *.tifw *.pngw *.jpgw *.bmpw)"));
    } else {
        dialog.setWindowTitle(QStringLiteral("GeoTIFF Copy of the Scan"));
        dialog.setNameFilter(QStringLiteral("GeoTIFF (*.tif *.tiff)"));
        dialog.setDefaultSuffix(QStringLiteral("tif"));
    }
    return RunFileDialog(dialog, suggestedPath);
}

CoordinateSystemChoice WidgetPrompts::ExecuteCoordinateSystemDlg(const CoordinateSystemRequest &request)
{
    return ::ExecuteCoordinateSystemDlg(mainWindow_, request.Degrees, request.Current, request.Recent);
}

std::optional<std::size_t> WidgetPrompts::ExecuteKeptSessionsDlg(const std::vector<KeptSessionRow> &sessions)
{
    QDialog dialog(mainWindow_);
    dialog.setObjectName(QStringLiteral("KeptSessionsDlg"));
    dialog.setWindowTitle(QStringLiteral("Recover Kept Session"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Sessions kept aside in this folder, newest first:"), &dialog));
    auto *list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("KeptSessions"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("Kept in"), QStringLiteral("Ended"), QStringLiteral("Map"),
                           QStringLiteral("Points")});
    for (const KeptSessionRow &session : sessions)
        list->addTopLevelItem(new QTreeWidgetItem(
            {FromLocal(session.Name), FromLocal(session.Ended), FromLocal(session.Map), FromLocal(session.Points)}));
    for (int column = 0; column < list->columnCount(); ++column)
        list->resizeColumnToContents(column);
    // The first, newest row is made current, so Recover takes it at once; with no sessions there
    // is no current item and nothing is returned.
    list->setCurrentItem(list->topLevelItem(0));
    // Wide enough for every column plus a 24-pixel margin, up to 900: a 600-pixel header asks for
    // 624, and a 1000-pixel one gets 900.
    list->setMinimumWidth(std::min(900, list->header()->length() + 24));
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Recover"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Double-clicking or activating a row recovers that row, like Recover.
    QObject::connect(list, &QTreeWidget::itemActivated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr)
        return std::nullopt;
    // Rows were added in the order of `sessions`, so a row's index is the index of its session.
    return static_cast<std::size_t>(list->indexOfTopLevelItem(list->currentItem()));
}

std::optional<FollowSettings> WidgetPrompts::ExecuteFollowSettingsDlg(const FollowSettings &current)
{
    QDialog dialog(mainWindow_);
    dialog.setObjectName(QStringLiteral("FollowSettingsDlg"));
    dialog.setWindowTitle(QStringLiteral("Follow Lines Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto *tolerance = new QDoubleSpinBox(&dialog);
    tolerance->setObjectName(QStringLiteral("Tolerance"));
    tolerance->setDecimals(1);
    tolerance->setSingleStep(0.1);
    // The spin boxes take the same ranges the settings file keeps, so no value outside them can be
    // chosen.
    tolerance->setRange(SmallestTolerance, LargestTolerance);
    tolerance->setValue(current.Tolerance);
    auto *gap = new QSpinBox(&dialog);
    gap->setObjectName(QStringLiteral("MaximumGap"));
    gap->setRange(0, LargestGap);
    gap->setValue(current.MaximumGap);
    form->addRow(QStringLiteral("&Simplify within (pixels)"), tolerance);
    form->addRow(QStringLiteral("&Jump gaps up to (pixels)"), gap);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Wide enough for its title to show whole.
    dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 160);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Starts from `current`, so settings this dialog does not show are kept as they were.
    FollowSettings chosen = current;
    chosen.Tolerance = tolerance->value();
    chosen.MaximumGap = gap->value();
    return chosen;
}

CoordinateAnswer WidgetPrompts::ExecuteCalibrateDlg(const CoordinateRequest &request)
{
    // Delegates to the calibration window given to SetWindows, which shows the request and returns
    // the answer.
    return calibrateDlg_->Execute(request);
}

void WidgetPrompts::ExecuteStatisticsDlg(const StatisticsTexts &texts,
                                         const std::optional<CalibrationCheckTexts> &check,
                                         const std::string &origin)
{
    caliStatsDlg_->Execute(texts, check, origin);
}

void WidgetPrompts::ExecuteAboutBox()
{
    aboutBox_->exec();
}

std::string WidgetPrompts::VersionText() const
{
    return ToLocal(aboutBox_->VersionText());
}

void WidgetPrompts::HelpContext(int context)
{
    Application().HelpContext(context);
}
