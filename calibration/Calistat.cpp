#include "calibration/Calistat.h"

#include "app/CentreOnScreen.h"
#include "ui_Calistat.h"

#include <QLabel>

#include <array>

TCaliStatsDlg::TCaliStatsDlg(QWidget *parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::TCaliStatsDlg>())
{
    ui_->setupUi(this);
    setFixedSize(size());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TCaliStatsDlg::~TCaliStatsDlg() = default;

void TCaliStatsDlg::Execute(const StatisticsTexts &texts)
{
    const std::array<QLabel *, 12> figures = {
        ui_->Label12, ui_->Label13, ui_->Label14, ui_->Label15,
        ui_->Label16, ui_->Label17, ui_->Label18, ui_->Label19,
        ui_->Label20, ui_->Label21, ui_->Label22, ui_->Label23,
    };
    for (std::size_t index = 0; index < figures.size(); ++index) {
        figures[index]->setText(QString::fromLocal8Bit(texts[index]));
        // The labels size themselves to their text, so a long figure is shown whole.
        figures[index]->adjustSize();
    }
    CentreOnScreen(*this);
    ui_->OKBtn->setFocus();
    exec();
}
