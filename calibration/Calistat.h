#pragma once
// TCaliStatsDlg: shows the figures of the current calibration. One instance lives for the
// whole run; every showing gives all twelve figure labels fresh texts first.

#include "app/UserPrompts.h"

#include <QDialog>

#include <array>
#include <memory>
#include <optional>

class QGroupBox;
class QLabel;

namespace Ui {
class TCaliStatsDlg;
}

class TCaliStatsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCaliStatsDlg(QWidget *parent = nullptr);
    ~TCaliStatsDlg() override;

    // Gives Label12 to Label23 their texts, in that order, shows the check of the calibration
    // in a group below them when there is one and, below all, `origin` (the coordinate system
    // and where the calibration came from) when it is not empty; then shows the dialog
    // modally. OK, Enter and the close box all just close it.
    void Execute(const StatisticsTexts &texts,
                 const std::optional<CalibrationCheckTexts> &check = std::nullopt,
                 const std::string &origin = {});

protected:
    void changeEvent(QEvent *event) override;

private:
    // Places the labels at their design positions, moving a column right only as far as the
    // longest text a figure can take (or the text it holds) needs, and sizes the dialog to fit.
    void ArrangeLabels();

    // The group below the documented labels: headings, three rows of misfits, the warning.
    void CreateCheckGroup();
    void ShowCheck(const std::optional<CalibrationCheckTexts> &check);

    std::unique_ptr<Ui::TCaliStatsDlg> ui_;
    QGroupBox *checkGroup_ = nullptr;
    std::array<QLabel *, 2> checkHeadings_ = {};
    std::array<std::array<QLabel *, 3>, 3> checkFigures_ = {};
    QLabel *checkWarning_ = nullptr;
    QLabel *origin_ = nullptr;
    bool labelsCreated_ = false; // setupUi changes the font before it creates the labels
};
