#pragma once
// The About box: the program's icon, name and version text and four notice lines. Its Version
// label is the program's version text, which Save also writes into every boundary file.

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    // The text of the Version label, "Version 3.0 (32-bit)"; it never changes while the
    // program runs.
    QString VersionText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OKButtonClick();

    std::unique_ptr<Ui::TAboutBox> ui_;
};
