/*
 * Collects the map co-ordinates, units and optional coordinate system for one calibration corner
 * through a modal dialog. Execute loads a CoordinateRequest into the widgets, runs exec, then
 * packs the edit texts, the units and the coordinate-system state into a CoordinateAnswer. The
 * coordinate-system row is built in code below the designer layout. CoordinateSystemClick and
 * RadioGroup1Click both change coordinateSystem_, set coordinateSystemChanged_ and redraw the name
 * through ShowCoordinateSystem. Only a fresh Execute, one without KeepTexts, clears that flag, so
 * a choice made before a retry is still reported.
 */
#include "calibration/Calib.h"

#include "calibration/CoordinateSystemDlg.h"
#include "crs/CoordinateSystem.h"
#include "errors/Errors.h"
#include "ui_Calib.h"
#include "widgets/CentreOnScreen.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

void CoordinateEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Runs after the base handler, which can select the whole text on focus-in, so the selection
    // is always dropped.
    deselect();
}

TCalibrateDlg::TCalibrateDlg(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::TCalibrateDlg>())
{
    // Must come first: every ui_ widget used below is created here.
    ui_->setupUi(this);

    ui_->OKBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui_->CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    ui_->HelpBtn->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // "clicked" comes from the user only (mouse, space, arrow keys), never from setChecked,
    // so the row labels change only when the user picks a unit.
    connect(ui_->RadioGroup1Km, &QRadioButton::clicked, this, &TCalibrateDlg::RadioGroup1Click);
    connect(ui_->RadioGroup1Degrees, &QRadioButton::clicked, this,
            &TCalibrateDlg::RadioGroup1Click);

    // Labels size themselves to their text, so a longer text never gets cut.
    for (QLabel *label : findChildren<QLabel *>())
        label->adjustSize();
    // After them: its name label keeps the width of its row, whatever it holds.
    CreateCoordinateSystemRow();
}

// Defined here, where Ui::TCalibrateDlg is complete, because unique_ptr needs the full type to
// delete it.
TCalibrateDlg::~TCalibrateDlg() = default;

namespace {

// The strip below the documented controls: the caption and the button in a row, the name of
// the system across the dialog's width below them.
constexpr int RowTop = 263;
constexpr int RowHeight = 30;
// The name line starts 4 px below the row. Traced: the row covers 263 to 293, the name 297 to 315,
// and the dialog becomes 323 high.
constexpr int NameTop = RowTop + RowHeight + 4;
constexpr int NameHeight = 18;
constexpr int BottomMargin = 8;

} // namespace

void TCalibrateDlg::CreateCoordinateSystemRow()
{
    auto *caption = new QLabel(QStringLiteral("Coordinate system:"), this);
    caption->setObjectName(QStringLiteral("CoordinateSystemLabel"));
    caption->adjustSize();
    // Centres the caption in the row; a 16 px caption gets top 263 + 7 = 270.
    caption->move(16, RowTop + (RowHeight - caption->height()) / 2);
    coordinateSystemButton_ = new QPushButton(QStringLiteral("C&hoose..."), this);
    coordinateSystemButton_->setObjectName(QStringLiteral("CoordinateSystemBtn"));
    // Keeps this button from taking the default role, so Enter does not open the Coordinate System
    // dialog.
    coordinateSystemButton_->setAutoDefault(false);
    coordinateSystemButton_->setGeometry(270, RowTop, 94, RowHeight);
    coordinateSystemName_ = new QLabel(this);
    coordinateSystemName_->setObjectName(QStringLiteral("CoordinateSystemName"));
    // Shows a raw definition string literally, never as rich text.
    coordinateSystemName_->setTextFormat(Qt::PlainText);
    QFont plain = coordinateSystemName_->font();
    plain.setBold(false);
    coordinateSystemName_->setFont(plain);
    // Leaves a 16 px margin on each side, matching the caption's x.
    coordinateSystemName_->setGeometry(16, NameTop, width() - 32, NameHeight);
    connect(coordinateSystemButton_, &QPushButton::clicked, this, &TCalibrateDlg::CoordinateSystemClick);
    // Keeps the current width but sets the height to end 8 px under the name line.
    setFixedSize(width(), NameTop + NameHeight + BottomMargin);
}

void TCalibrateDlg::ShowCoordinateSystem()
{
    // Shown when no system is set.
    QString text = QStringLiteral("Unknown grid");
    if (coordinateSystem_) {
        try {
            text = QString::fromStdString(CoordinateSystem::FromDefinition(*coordinateSystem_).Title());
        } catch (const DigitizerError &) {
            // A definition that cannot be parsed is shown as typed rather than hidden.
            text = QString::fromStdString(*coordinateSystem_);
        }
    }
    coordinateSystemName_->setToolTip(text);
    // Cuts the text to the label width; the tooltip keeps the full text.
    coordinateSystemName_->setText(
        coordinateSystemName_->fontMetrics().elidedText(text, Qt::ElideRight, coordinateSystemName_->width()));
}

void TCalibrateDlg::CoordinateSystemClick()
{
    const CoordinateSystemChoice choice = ExecuteCoordinateSystemDlg(
        this, ui_->RadioGroup1Degrees->isChecked(), coordinateSystem_, recentCoordinateSystems_);
    // Cancel leaves both the system and the changed flag as they were.
    if (!choice.Accepted)
        return;
    coordinateSystem_ = choice.Definition;
    coordinateSystemChanged_ = true;
    ShowCoordinateSystem();
}

void TCalibrateDlg::RadioGroup1Click()
{
    if (coordinateSystem_) {
        bool suits = false;
        try {
            suits = !UnitsMismatch(CoordinateSystem::FromDefinition(*coordinateSystem_),
                                   ui_->RadioGroup1Degrees->isChecked());
        } catch (const DigitizerError &) {
        }
        // A definition that throws while parsing leaves suits false, so it is dropped like a
        // mismatch.
        if (!suits) {
            coordinateSystem_.reset();
            coordinateSystemChanged_ = true;
            ShowCoordinateSystem();
        }
    }
    // Checked state read after any reset, so the labels follow the unit just picked.
    const bool firstItem = ui_->RadioGroup1Km->isChecked();
    ui_->Label3->setText(firstItem ? QStringLiteral("Easting") : QStringLiteral("Longitude"));
    ui_->Label4->setText(firstItem ? QStringLiteral("Northing") : QStringLiteral("Latitude"));
    ui_->Label3->adjustSize();
    ui_->Label4->adjustSize();
}

CoordinateAnswer TCalibrateDlg::Execute(const CoordinateRequest &request)
{
    // On a retry (KeepTexts), the edits, units, system and changed flag all carry over untouched.
    if (!request.KeepTexts) {
        setWindowTitle(QString::fromLocal8Bit(request.Caption));
        ui_->RadioGroup1->setEnabled(request.UnitsEnabled);
        coordinateSystemButton_->setEnabled(request.UnitsEnabled);
        coordinateSystem_ = request.CoordinateSystem;
        recentCoordinateSystems_ = request.RecentCoordinateSystems;
        // Cleared so only a choice made during this corner counts as changed.
        coordinateSystemChanged_ = false;
        ShowCoordinateSystem();
        ui_->Edit1->clear();
        ui_->Edit2->clear();
        ui_->Edit1->setFocus();
    }
    // Updated on retries too, since each request carries its own pixel.
    ui_->Label6->setText(QString::fromLocal8Bit(request.PixelXText));
    ui_->Label7->setText(QString::fromLocal8Bit(request.PixelYText));
    ui_->Label6->adjustSize();
    ui_->Label7->adjustSize();

    CentreOnScreen(*this);
    CoordinateAnswer answer;
    // Blocks until closed. The texts and units below are read even when the dialog was rejected.
    answer.Accepted = exec() == QDialog::Accepted;
    answer.EastingText = ui_->Edit1->text().toLocal8Bit().toStdString();
    answer.NorthingText = ui_->Edit2->text().toLocal8Bit().toStdString();
    answer.Degrees = ui_->RadioGroup1Degrees->isChecked();
    answer.CoordinateSystemChanged = coordinateSystemChanged_;
    answer.CoordinateSystem = coordinateSystem_;
    return answer;
}
