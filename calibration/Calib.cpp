#include "calibration/Calib.h"

#include "ui_Calib.h"
#include "widgets/CentreOnScreen.h"

#include <QFocusEvent>
#include <QLabel>
#include <QStyle>

void CoordinateEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    deselect();
}

TCalibrateDlg::TCalibrateDlg(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::TCalibrateDlg>())
{
    ui_->setupUi(this);
    setFixedSize(size());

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
}

TCalibrateDlg::~TCalibrateDlg() = default;

void TCalibrateDlg::RadioGroup1Click()
{
    const bool firstItem = ui_->RadioGroup1Km->isChecked();
    ui_->Label3->setText(firstItem ? QStringLiteral("Easting") : QStringLiteral("Longitude"));
    ui_->Label4->setText(firstItem ? QStringLiteral("Northing") : QStringLiteral("Latitude"));
    ui_->Label3->adjustSize();
    ui_->Label4->adjustSize();
}

CoordinateAnswer TCalibrateDlg::Execute(const CoordinateRequest &request)
{
    if (!request.KeepTexts) {
        setWindowTitle(QString::fromLocal8Bit(request.Caption));
        ui_->RadioGroup1->setEnabled(request.UnitsEnabled);
        ui_->Edit1->clear();
        ui_->Edit2->clear();
        ui_->Edit1->setFocus();
    }
    ui_->Label6->setText(QString::fromLocal8Bit(request.PixelXText));
    ui_->Label7->setText(QString::fromLocal8Bit(request.PixelYText));
    ui_->Label6->adjustSize();
    ui_->Label7->adjustSize();

    CentreOnScreen(*this);
    CoordinateAnswer answer;
    answer.Accepted = exec() == QDialog::Accepted;
    answer.EastingText = ui_->Edit1->text().toLocal8Bit().toStdString();
    answer.NorthingText = ui_->Edit2->text().toLocal8Bit().toStdString();
    answer.Degrees = ui_->RadioGroup1Degrees->isChecked();
    return answer;
}
