#include "help/About.h"

#include "help/ProgramIcon.h"
#include "ui_About.h"
#include "widgets/CentreOnScreen.h"

#include <QPushButton>
#include <QStyle>

namespace {

// A window definition can only give font sizes in points; the box is laid out in pixels.
void SetPixelSize(QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::TAboutBox>())
{
    LoadProgramResources(); // the icon label reads :/icons/ while the window is built
    ui_->setupUi(this);
    // A fixed dialog frame: title and close button only, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    setFixedSize(298, 225);

    SetPixelSize(ui_->ProductName, 19);
    SetPixelSize(ui_->Version, 12);
    for (QLabel *notice : {ui_->Copyright, ui_->Purpose, ui_->Output, ui_->Warranty})
        SetPixelSize(notice, 11);

    // The standard OK button carries the style's OK glyph beside its caption.
    ui_->OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    connect(ui_->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::VersionText() const
{
    return ui_->Version->text();
}

void TAboutBox::OKButtonClick()
{
    accept();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
