#pragma once
// TCaliStatsDlg: shows the figures of the current calibration. One instance lives for the
// whole run; every showing gives all twelve figure labels fresh texts first.

#include "app/UserPrompts.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TCaliStatsDlg;
}

class TCaliStatsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCaliStatsDlg(QWidget *parent = nullptr);
    ~TCaliStatsDlg() override;

    // Gives Label12 to Label23 their texts, in that order, and shows the dialog modally.
    // OK, Enter and the close box all just close it.
    void Execute(const StatisticsTexts &texts);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Places the labels at their design positions, moving a column right only as far as the
    // longest text a figure can take (or the text it holds) needs, and sizes the dialog to fit.
    void ArrangeLabels();

    std::unique_ptr<Ui::TCaliStatsDlg> ui_;
    bool labelsCreated_ = false; // setupUi changes the font before it creates the labels
};
