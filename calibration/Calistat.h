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

private:
    std::unique_ptr<Ui::TCaliStatsDlg> ui_;
};
