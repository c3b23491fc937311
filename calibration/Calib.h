#pragma once
// TCalibrateDlg: asks for the map co-ordinates of the SW or NE calibration corner. One instance
// lives for the whole run, so the units choice and the row labels carry over from one
// calibration to the next.

#include "app/UserPrompts.h"

#include <QDialog>
#include <QLineEdit>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class TCalibrateDlg;
}

class QFocusEvent;
class QLabel;
class QPushButton;

// The co-ordinate edit boxes keep their text unselected when they take the focus, also when
// tabbed into, so a typed value is not overwritten by the next key by accident.
class CoordinateEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *event) override;
};

class TCalibrateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCalibrateDlg(QWidget *parent = nullptr);
    ~TCalibrateDlg() override;

    // Shows the dialog modally for one corner. Unless the request keeps the texts (a retry
    // after an invalid entry), the caption is set, Edit1 becomes the active control, the units
    // choice is enabled or disabled and both edit boxes are emptied. The pixel labels always
    // show the request's pixel. Escape, Cancel and the close box all answer "not accepted".
    CoordinateAnswer Execute(const CoordinateRequest &request);

    // Runs when the user picks a unit: the row labels follow the choice, and a coordinate
    // system of the other kind gives way to an unknown grid.
    void RadioGroup1Click();
    // The Choose... button below the documented controls: the Coordinate System dialog.
    void CoordinateSystemClick();

private:
    // The row below the documented controls, and what it shows.
    void CreateCoordinateSystemRow();
    void ShowCoordinateSystem();

    std::unique_ptr<Ui::TCalibrateDlg> ui_;
    QLabel *coordinateSystemName_ = nullptr;
    QPushButton *coordinateSystemButton_ = nullptr;
    std::optional<std::string> coordinateSystem_;
    std::vector<std::string> recentCoordinateSystems_;
    bool coordinateSystemChanged_ = false;
};
