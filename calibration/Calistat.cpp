#include "calibration/Calistat.h"

#include "ui_Calistat.h"
#include "widgets/CentreOnScreen.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// Design positions, and the room kept between a text and the next label in its row.
constexpr int CaptionLeft = 16;
constexpr std::array<int, 4> CornerColumns = {200, 272, 344, 416};
constexpr std::array<int, 4> ScaleColumns = {16, 96, 192, 271}; // caption, figure, caption, figure
constexpr int Gap = 8;
constexpr int LabelHeight = 20;
constexpr int DesignBevelWidth = 487;
constexpr int DesignWidth = 510;
constexpr int BevelLeft = 10;
constexpr int BevelRightMargin = 13;
constexpr int DesignHeight = 216;
constexpr int CheckGap = 8;        // between the frame and the check group
constexpr int ButtonsBelow = 13;   // from the frame (or the group) to the buttons, as designed
constexpr int ButtonsToBottom = 9; // from the buttons to the dialog's bottom edge

// The widest texts a figure takes for any calibration of ordinary size: a 32-bit pixel
// position; ten characters with a sign and a carry digit, at four and at six decimals; a
// seven-digit co-ordinate; and the scientific form.
const char *const LongestFigures[] = {"-2147483648", "-100000.0000", "-1000.000000",
                                      "1234567.8910", "-1.0E+0300"};

int TextWidth(const QLabel *label)
{
    return label->sizeHint().width();
}

// The width a figure label keeps: its longest ordinary text, or its own text when longer.
int FigureWidth(const QLabel *label)
{
    int width = TextWidth(label);
    for (const char *text : LongestFigures)
        width = std::max(width, label->fontMetrics().horizontalAdvance(QString::fromLatin1(text)));
    return width;
}

int WidestOf(std::initializer_list<const QLabel *> labels, int (*widthOf)(const QLabel *))
{
    int widest = 0;
    for (const QLabel *label : labels)
        widest = std::max(widest, widthOf(label));
    return widest;
}

void Place(QLabel *label, int left, int width)
{
    label->setGeometry(left, label->y(), width, LabelHeight);
}

} // namespace

TCaliStatsDlg::TCaliStatsDlg(QWidget *parent)
    : QDialog(parent)
    , ui_(std::make_unique<Ui::TCaliStatsDlg>())
{
    ui_->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    connect(ui_->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    CreateCheckGroup();
    origin_ = new QLabel(this);
    origin_->setObjectName(QStringLiteral("Origin"));
    origin_->setTextFormat(Qt::PlainText);
    origin_->setWordWrap(true);
    QFont plain = origin_->font();
    plain.setBold(false);
    origin_->setFont(plain);
    origin_->hide();
    labelsCreated_ = true;
    ArrangeLabels();
}

void TCaliStatsDlg::CreateCheckGroup()
{
    checkGroup_ = new QGroupBox(QStringLiteral("Calibration check"), this);
    checkGroup_->setObjectName(QStringLiteral("CheckGroup"));
    auto *grid = new QGridLayout(checkGroup_);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(2);
    const auto label = [this](const QString &name, const QString &text, bool figure) {
        auto *created = new QLabel(text, checkGroup_);
        created->setObjectName(name);
        created->setTextFormat(Qt::PlainText);
        if (figure) {
            QFont plain = created->font();
            plain.setBold(false);
            created->setFont(plain);
            created->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        return created;
    };
    checkHeadings_ = {label("CheckEastHeading", {}, false), label("CheckNorthHeading", {}, false)};
    grid->addWidget(checkHeadings_[0], 0, 1, Qt::AlignRight);
    grid->addWidget(checkHeadings_[1], 0, 2, Qt::AlignRight);
    grid->addWidget(label("CheckPixelsHeading", QStringLiteral("Pixels"), false), 0, 3, Qt::AlignRight);
    const char *const rows[] = {"NW", "SE", "Rms"};
    const QString captions[] = {QStringLiteral("NW corner misfit :"), QStringLiteral("SE corner misfit :"),
                                QStringLiteral("Root mean square :")};
    const char *const columns[] = {"East", "North", "Pixels"};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(label(QStringLiteral("Check%1Caption").arg(rows[row]), captions[row], false), row + 1, 0);
        for (int column = 0; column < 3; ++column) {
            checkFigures_[row][column] =
                label(QStringLiteral("Check%1%2").arg(rows[row], columns[column]), {}, true);
            grid->addWidget(checkFigures_[row][column], row + 1, column + 1);
        }
    }
    checkWarning_ = label(QStringLiteral("CheckWarning"), {}, false);
    checkWarning_->setWordWrap(true);
    grid->addWidget(checkWarning_, 4, 0, 1, 4);
    checkGroup_->hide();
}

void TCaliStatsDlg::ShowCheck(const std::optional<CalibrationCheckTexts> &check)
{
    checkGroup_->setVisible(check.has_value());
    if (!check)
        return;
    checkHeadings_[0]->setText(QString::fromStdString(check->EastHeading));
    checkHeadings_[1]->setText(QString::fromStdString(check->NorthHeading));
    for (std::size_t row = 0; row < 3; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            checkFigures_[row][column]->setText(QString::fromStdString(check->Rows[row][column]));
    checkWarning_->setText(QString::fromStdString(check->Warning));
    checkWarning_->setVisible(!check->Warning.empty());
}

TCaliStatsDlg::~TCaliStatsDlg() = default;

void TCaliStatsDlg::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange && labelsCreated_)
        ArrangeLabels();
}

void TCaliStatsDlg::ArrangeLabels()
{
    Ui::TCaliStatsDlg &ui = *ui_;

    // The corner block: captions on the left, then four columns of heading and two figures.
    const int captionWidth = WidestOf({ui.Label1, ui.Label2, ui.Label3}, TextWidth);
    for (QLabel *caption : {ui.Label1, ui.Label2, ui.Label3})
        Place(caption, CaptionLeft, captionWidth);
    const std::array<std::array<QLabel *, 3>, 4> columns = {{
        {ui.Label4, ui.Label12, ui.Label16},
        {ui.Label5, ui.Label13, ui.Label17},
        {ui.Label6, ui.Label14, ui.Label18},
        {ui.Label7, ui.Label15, ui.Label19},
    }};
    int left = CaptionLeft + captionWidth + Gap;
    int right = 0;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const auto &[heading, pixel, map] = columns[column];
        left = std::max(left, CornerColumns[column]);
        const int width = std::max({TextWidth(heading), FigureWidth(pixel), FigureWidth(map)});
        for (QLabel *label : columns[column])
            Place(label, left, width);
        right = left + width;
        left = right + Gap;
    }

    // The scale block: two rows of caption, figure, caption, figure.
    const std::array<std::array<QLabel *, 2>, 4> scaleColumns = {{
        {ui.Label8, ui.Label10},
        {ui.Label20, ui.Label22},
        {ui.Label9, ui.Label11},
        {ui.Label21, ui.Label23},
    }};
    left = ScaleColumns[0];
    for (std::size_t column = 0; column < scaleColumns.size(); ++column) {
        const auto &[upper, lower] = scaleColumns[column];
        const bool figures = column % 2 == 1;
        const int width = WidestOf({upper, lower}, figures ? FigureWidth : TextWidth);
        left = std::max(left, ScaleColumns[column]);
        Place(upper, left, width);
        Place(lower, left, width);
        right = std::max(right, left + width);
        left += width + Gap;
    }

    // The frame keeps the figures clear of its right edge as the design does; the buttons
    // keep their places relative to the dialog's width.
    const int bevelWidth = std::max(DesignBevelWidth, right);
    ui.Bevel1->setGeometry(BevelLeft, ui.Bevel1->y(), bevelWidth, ui.Bevel1->height());
    const int dialogWidth = std::max(DesignWidth, BevelLeft + bevelWidth + BevelRightMargin);
    // The check group, when shown, goes between the frame and the buttons, which move down.
    int buttonsTop = ui.Bevel1->geometry().bottom() + 1 + ButtonsBelow;
    if (checkGroup_ && !checkGroup_->isHidden()) {
        const int top = ui.Bevel1->geometry().bottom() + 1 + CheckGap;
        const int groupHeight = checkGroup_->layout()->hasHeightForWidth()
                                    ? checkGroup_->layout()->totalHeightForWidth(bevelWidth)
                                    : checkGroup_->sizeHint().height();
        checkGroup_->setGeometry(BevelLeft, top, bevelWidth, groupHeight);
        buttonsTop = top + groupHeight + ButtonsBelow;
    }
    // The origin, when there is one, below all else and above the buttons.
    if (origin_ && !origin_->isHidden()) {
        const int top = buttonsTop - ButtonsBelow + CheckGap;
        const int height = origin_->heightForWidth(bevelWidth);
        origin_->setGeometry(BevelLeft, top, bevelWidth, height);
        buttonsTop = top + height + ButtonsBelow;
    }
    ui.OKBtn->move((dialogWidth - ui.OKBtn->width()) / 2, buttonsTop);
    ui.HelpBtn->move(dialogWidth - 2 - ui.HelpBtn->width(), buttonsTop);
    setFixedSize(dialogWidth, std::max(DesignHeight, buttonsTop + ui.OKBtn->height() + ButtonsToBottom));
}

void TCaliStatsDlg::Execute(const StatisticsTexts &texts, const std::optional<CalibrationCheckTexts> &check,
                            const std::string &origin)
{
    ShowCheck(check);
    origin_->setText(QString::fromStdString(origin));
    origin_->setVisible(!origin.empty());
    const std::array<QLabel *, 12> figures = {
        ui_->Label12, ui_->Label13, ui_->Label14, ui_->Label15,
        ui_->Label16, ui_->Label17, ui_->Label18, ui_->Label19,
        ui_->Label20, ui_->Label21, ui_->Label22, ui_->Label23,
    };
    for (std::size_t index = 0; index < figures.size(); ++index)
        figures[index]->setText(QString::fromLocal8Bit(texts[index]));
    ArrangeLabels();
    CentreOnScreen(*this);
    ui_->OKBtn->setFocus();
    exec();
}
