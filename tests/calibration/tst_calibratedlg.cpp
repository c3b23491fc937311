// The co-ordinate dialog as the user meets it: its controls, how each showing is prepared, the
// units choice that carries over from one showing to the next, and every way of closing it.
// The modal loop is driven from inside with a zero-delay timer and QTest key and mouse events.

#include "calibration/Calib.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <string>

#include "support/TestPrinters.h"

namespace {

// Looks a control up by object name among all of the dialog's descendants, as the type T. If no
// object has that name, or it is not a T, the run stops through qFatal, so a renamed or retyped
// control fails at once rather than through a null pointer.
template <typename T = QWidget>
T *Child(const QWidget &dialog, const char *name)
{
    T *child = dialog.findChild<T *>(QString::fromLatin1(name));
    if (!child)
        qFatal("no control named %s", name);
    return child;
}

// Reads a label's text. A control of that name that is not a QLabel stops the run, as in Child.
QString Text(const QWidget &dialog, const char *name)
{
    return Child<QLabel>(dialog, name)->text();
}

// Builds a CoordinateRequest positionally: caption, whether the units group is enabled, whether
// typed texts are kept, then the pixel X and Y texts. The defaults of 12 and 34 fill in where the
// pixel shown does not matter.
CoordinateRequest Request(const std::string &caption, bool unitsEnabled, bool keepTexts = false,
                          const std::string &pixelX = "12", const std::string &pixelY = "34")
{
    return {caption, unitsEnabled, keepTexts, pixelX, pixelY};
}

// Shows the dialog for `request` and lets `user` act on it once it is on screen. Should the
// user's actions leave it open, it is cancelled so the test cannot hang, and that is reported.
struct Showing {
    // What Execute returned when the dialog closed, whether the user's actions closed it or Show
    // cancelled it.
    CoordinateAnswer Answer;
    // Set only when Show had to reject the dialog itself, so tests assert it stays false.
    bool LeftOpen = false;
};

// The zero-delay timer is queued before Execute and fires from inside its modal event loop, so
// `user` acts on the live dialog. Capturing `showing` by reference holds because Show does not
// return until Execute does. The timer's context object is the dialog.
Showing Show(TCalibrateDlg &dialog, const CoordinateRequest &request,
             const std::function<void(TCalibrateDlg &)> &user)
{
    Showing showing;
    QTimer::singleShot(0, &dialog, [&] {
        // A window that never appears only gets a warning; the user's actions still run, and the
        // assertions that follow decide the test.
        if (!QTest::qWaitForWindowExposed(&dialog))
            qWarning("the dialog was not exposed");
        user(dialog);
        // If the dialog is still visible after the actions, nothing closed it. Rejecting here ends
        // the modal loop, so the test fails on LeftOpen instead of hanging.
        if (dialog.isVisible()) {
            showing.LeftOpen = true;
            dialog.reject();
        }
    });
    // Blocks until the dialog is closed by the lambda above, whether accepted or rejected.
    showing.Answer = dialog.Execute(request);
    return showing;
}

// May be null when nothing in the dialog has focus. Callers pass it straight on, so key events
// then go nowhere useful.
QWidget *Focused(TCalibrateDlg &dialog)
{
    return dialog.focusWidget();
}

// Mouse focus, unlike Tab focus, does not make QLineEdit select all its text, so the keys are
// inserted at the cursor rather than replacing what is there. Focus stays in the edit afterwards,
// so a following PressEnter goes to it.
void TypeInto(TCalibrateDlg &dialog, const char *editName, const QString &text)
{
    QLineEdit *edit = Child<QLineEdit>(dialog, editName);
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(edit, text);
}

void PressEnter(TCalibrateDlg &dialog)
{
    // Return goes to whatever has focus. The tests expect it to accept the dialog through the
    // default OK button, even from an edit.
    QTest::keyClick(Focused(dialog), Qt::Key_Return);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name without the suffix.
class TestCalibrateDlg : public QObject {
    Q_OBJECT

private slots:
    void controlsAsDesigned_data();
    void controlsAsDesigned();
    void windowAsDesigned();
    void tabOrder();
    void preparedForEachCorner_data();
    void preparedForEachCorner();
    void waysOfClosing_data();
    void waysOfClosing();
    void unitsChoiceCarriesOver();
    void labelsFollowOnlyUserClicks();
    void retryKeepsTypedTexts();
    void coordinateSystemBesideTheUnits();
};

void TestCalibrateDlg::controlsAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry"); // an empty size: the label sizes itself to its text

    // Geometries are in the dialog's coordinates. A non-empty rectangle must match exactly.
    QTest::newRow("OKBtn") << "OKBtn" << "OK" << QRect(71, 222, 95, 33);
    QTest::newRow("CancelBtn") << "CancelBtn" << "Cancel" << QRect(174, 222, 95, 33);
    QTest::newRow("HelpBtn") << "HelpBtn" << "&Help" << QRect(270, 222, 94, 33);
    QTest::newRow("Bevel1") << "Bevel1" << QString() << QRect(10, 10, 343, 198);
    // A zero size makes the rectangle empty, so only the position (88, 56) is compared and the
    // label must be at least as wide as its text needs.
    QTest::newRow("Label1") << "Label1" << "Map co-ordinates" << QRect(88, 56, 0, 0);
    QTest::newRow("Label2") << "Label2" << "Bitmap position" << QRect(232, 56, 0, 0);
    QTest::newRow("Label3") << "Label3" << "Easting" << QRect(16, 80, 0, 0);
    QTest::newRow("Label4") << "Label4" << "Northing" << QRect(16, 120, 0, 0);
    QTest::newRow("Edit1") << "Edit1" << QString() << QRect(88, 80, 121, 24);
    QTest::newRow("Edit2") << "Edit2" << QString() << QRect(88, 120, 121, 24);
    QTest::newRow("Label5") << "Label5" << "Enter the co-ordinates:" << QRect(16, 24, 0, 0);
    QTest::newRow("Label6") << "Label6" << "0" << QRect(232, 80, 0, 0);
    QTest::newRow("Label7") << "Label7" << "0" << QRect(232, 120, 0, 0);
    QTest::newRow("RadioGroup1") << "RadioGroup1" << "Co-ordinate units:" << QRect(24, 160, 177, 41);
}

void TestCalibrateDlg::controlsAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);

    // Each row builds a new dialog, so no earlier showing affects the layout read here.
    TCalibrateDlg dialog;
    QWidget *control = Child(dialog, name.toLatin1().constData());
    QCOMPARE(control->parentWidget(), &dialog);
    // For example, OKBtn's QRect(71, 222, 95, 33) is not empty and is compared whole. Label3's
    // QRect(16, 80, 0, 0) is empty, so only (16, 80) and the width against sizeHint are checked.
    if (geometry.isEmpty()) {
        QCOMPARE(control->pos(), geometry.topLeft());
        QVERIFY(control->width() >= control->sizeHint().width());
    } else {
        QCOMPARE(control->geometry(), geometry);
    }
    // A control of none of these four types gets no text check, so its text column is not read.
    if (auto *button = qobject_cast<QPushButton *>(control))
        QCOMPARE(button->text(), text);
    else if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), text);
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        QCOMPARE(group->title(), text);
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        QCOMPARE(edit->text(), text);
    // Boldness is checked for every row, whatever the control's type.
    QVERIFY(control->font().bold());
}

void TestCalibrateDlg::windowAsDesigned()
{
    TCalibrateDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("CalibrateDlg"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Calibrate SW point"));
    // The designed 366 x 263, with the coordinate system's strip below the buttons.
    QCOMPARE(dialog.minimumSize(), QSize(366, 323));
    // Equal minimum and maximum fix the size: 323 is the designed 263 plus 60 for the coordinate
    // system strip.
    QCOMPARE(dialog.maximumSize(), QSize(366, 323));
    const QRect button = Child(dialog, "CoordinateSystemBtn")->geometry();
    const QRect name = Child(dialog, "CoordinateSystemName")->geometry();
    // The button starts at or below the designed height, the name lies wholly below the button,
    // and both end inside the fixed 323.
    QVERIFY(button.top() >= 263 && name.top() > button.bottom() && name.bottom() < 323);
    QVERIFY(dialog.font().bold());
    QCOMPARE(dialog.font().family(), QStringLiteral("MS Sans Serif"));

    // The default button is what makes Return accept the dialog from the edits.
    QVERIFY(Child<QPushButton>(dialog, "OKBtn")->isDefault());
    QVERIFY(!Child<QPushButton>(dialog, "CancelBtn")->isDefault());
    // isHidden means Help was hidden explicitly, so it is left out of the tab order checked below.
    QVERIFY(Child<QPushButton>(dialog, "HelpBtn")->isHidden());

    // Two items side by side, the first one chosen.
    auto *km = Child<QRadioButton>(dialog, "RadioGroup1Km");
    auto *degrees = Child<QRadioButton>(dialog, "RadioGroup1Degrees");
    QCOMPARE(km->parentWidget(), Child(dialog, "RadioGroup1"));
    QCOMPARE(degrees->parentWidget(), Child(dialog, "RadioGroup1"));
    QCOMPARE(km->text(), QStringLiteral("Km"));
    QCOMPARE(degrees->text(), QStringLiteral("Degrees"));
    QVERIFY(km->isChecked());
    QVERIFY(!degrees->isChecked());
    // Same row, Km entirely left of Degrees, and Degrees ending inside the group's width.
    QCOMPARE(km->y(), degrees->y());
    QVERIFY(km->geometry().right() < degrees->x());
    QVERIFY(degrees->geometry().right() < Child(dialog, "RadioGroup1")->width());
}

void TestCalibrateDlg::tabOrder()
{
    TCalibrateDlg dialog;
    QStringList order;
    QWidget *widget = Child(dialog, "OKBtn");
    // Walks the focus chain from OKBtn and keeps only widgets that take Tab focus and would be
    // visible once the dialog is shown. This leaves out labels and the hidden Help button. The cap
    // of 20 ends the loop if the chain never comes back to OKBtn.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&dialog))
            order.append(widget->objectName());
        widget = widget->nextInFocusChain();
    } while (widget != Child(dialog, "OKBtn") && order.size() < 20);

    const QStringList expected{"OKBtn", "CancelBtn", "Edit1", "Edit2", "RadioGroup1Km",
                               "RadioGroup1Degrees", "CoordinateSystemBtn"};
    QCOMPARE(order, expected);
}

void TestCalibrateDlg::preparedForEachCorner_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("unitsEnabled");

    // The SW corner lets the units be chosen; the NE corner shows them disabled.
    QTest::newRow("SW") << "Calibrate SW point" << true;
    QTest::newRow("NE") << "Calibrate NE point" << false;
}

void TestCalibrateDlg::preparedForEachCorner()
{
    QFETCH(QString, caption);
    QFETCH(bool, unitsEnabled);

    TCalibrateDlg dialog;
    // An earlier showing left texts behind and the focus on the OK button.
    Show(dialog, Request("Calibrate SW point", true), [](TCalibrateDlg &d) {
        TypeInto(d, "Edit1", QStringLiteral("old east"));
        TypeInto(d, "Edit2", QStringLiteral("old north"));
        // Focus is left on OK, so the next showing starts from OK and must move focus to Edit1
        // itself.
        Child(d, "OKBtn")->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(Child(d, "OKBtn"), Qt::LeftButton);
    });

    QString shownCaption;
    QString focusedName;
    // Each captured value starts opposite to or unlike what is expected, so the checks fail if the
    // lambda never runs.
    bool groupEnabled = !unitsEnabled;
    QString shownEast = QStringLiteral("?");
    QString shownNorth = QStringLiteral("?");
    QString pixelX;
    QString pixelY;
    // keepTexts is false, so the texts left behind must be cleared. The pixel texts "271" and "1"
    // must replace the defaults.
    const Showing showing = Show(dialog, Request(caption.toStdString(), unitsEnabled, false, "271", "1"),
                                 [&](TCalibrateDlg &d) {
        shownCaption = d.windowTitle();
        focusedName = Focused(d) ? Focused(d)->objectName() : QString();
        groupEnabled = Child(d, "RadioGroup1")->isEnabled();
        shownEast = Child<QLineEdit>(d, "Edit1")->text();
        shownNorth = Child<QLineEdit>(d, "Edit2")->text();
        pixelX = Text(d, "Label6");
        pixelY = Text(d, "Label7");
        // Typing into whatever has focus only works if Edit1 was focused on opening. Tab then
        // reaches Edit2 by the tab order checked above.
        QTest::keyClicks(Focused(d), QStringLiteral("-4.5"));
        QTest::keyClick(Focused(d), Qt::Key_Tab);
        QTest::keyClicks(Focused(d), QStringLiteral("52"));
        PressEnter(d);
    });

    QVERIFY(!showing.LeftOpen);
    QCOMPARE(shownCaption, caption);
    QCOMPARE(focusedName, QStringLiteral("Edit1"));
    QCOMPARE(groupEnabled, unitsEnabled);
    QCOMPARE(shownEast, QString());
    QCOMPARE(shownNorth, QString());
    QCOMPARE(pixelX, QStringLiteral("271"));
    QCOMPARE(pixelY, QStringLiteral("1"));
    // The pixel label must widen to fit "271", not keep the width it had for the earlier text.
    QVERIFY(Child(dialog, "Label6")->width() >= Child(dialog, "Label6")->sizeHint().width());
    QVERIFY(showing.Answer.Accepted);
    QCOMPARE(showing.Answer.EastingText, std::string("-4.5"));
    QCOMPARE(showing.Answer.NorthingText, std::string("52"));
    // No unit was clicked in either showing, so the first showing's Km still holds.
    QVERIFY(!showing.Answer.Degrees);
}

void TestCalibrateDlg::waysOfClosing_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Enter") << "Enter" << true;
    QTest::newRow("OK button") << "OK" << true;
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("Cancel button") << "Cancel" << false;
    QTest::newRow("close box") << "close" << false;
}

void TestCalibrateDlg::waysOfClosing()
{
    QFETCH(QString, way);
    QFETCH(bool, accepted);

    TCalibrateDlg dialog;
    // The same texts are typed before every way of closing, so the answer can be checked whether
    // the dialog is accepted or not.
    const Showing showing = Show(dialog, Request("Calibrate SW point", true), [&](TCalibrateDlg &d) {
        TypeInto(d, "Edit1", QStringLiteral("200"));
        TypeInto(d, "Edit2", QStringLiteral("300"));
        if (way == QLatin1String("Enter"))
            PressEnter(d);
        else if (way == QLatin1String("OK"))
            QTest::mouseClick(Child(d, "OKBtn"), Qt::LeftButton);
        else if (way == QLatin1String("Escape"))
            QTest::keyClick(Focused(d), Qt::Key_Escape);
        else if (way == QLatin1String("Cancel"))
            QTest::mouseClick(Child(d, "CancelBtn"), Qt::LeftButton);
        else
            d.close();
    });

    QVERIFY(!showing.LeftOpen);
    QCOMPARE(showing.Answer.Accepted, accepted);
    // The typed texts come back even when the dialog is cancelled or closed; only Accepted
    // differs.
    QCOMPARE(showing.Answer.EastingText, std::string("200"));
    QCOMPARE(showing.Answer.NorthingText, std::string("300"));
}

void TestCalibrateDlg::unitsChoiceCarriesOver()
{
    // One dialog object serves all three showings: the units choice and the labels persist in it
    // between them.
    TCalibrateDlg dialog;

    // SW: the user picks degrees.
    Showing sw = Show(dialog, Request("Calibrate SW point", true), [](TCalibrateDlg &d) {
        QTest::mouseClick(Child(d, "RadioGroup1Degrees"), Qt::LeftButton);
        TypeInto(d, "Edit1", QStringLiteral("-4.5"));
        TypeInto(d, "Edit2", QStringLiteral("52"));
        PressEnter(d);
    });
    QVERIFY(sw.Answer.Accepted);
    QVERIFY(sw.Answer.Degrees);
    // The labels are read after the dialog has closed; the choice alone renamed them.
    QCOMPARE(Text(dialog, "Label3"), QStringLiteral("Longitude"));
    QCOMPARE(Text(dialog, "Label4"), QStringLiteral("Latitude"));

    // NE: the choice is shown but cannot be changed; a click on "Km" does nothing.
    Showing ne = Show(dialog, Request("Calibrate NE point", false), [](TCalibrateDlg &d) {
        // The group is disabled for NE, so this click cannot change the choice made at SW.
        QTest::mouseClick(Child(d, "RadioGroup1Km"), Qt::LeftButton);
        TypeInto(d, "Edit1", QStringLiteral("-3.5"));
        TypeInto(d, "Edit2", QStringLiteral("52.5"));
        PressEnter(d);
    });
    QVERIFY(ne.Answer.Accepted);
    QVERIFY(ne.Answer.Degrees);
    QCOMPARE(Text(dialog, "Label3"), QStringLiteral("Longitude"));
    QCOMPARE(Text(dialog, "Label4"), QStringLiteral("Latitude"));

    // The SW dialog of the next calibration opens with degrees still chosen; "Km" brings the
    // grid labels back.
    bool degreesAtOpening = false;
    QString rowAtOpening;
    Showing again = Show(dialog, Request("Calibrate SW point", true), [&](TCalibrateDlg &d) {
        degreesAtOpening = Child<QRadioButton>(d, "RadioGroup1Degrees")->isChecked();
        rowAtOpening = Text(d, "Label3");
        QTest::mouseClick(Child(d, "RadioGroup1Km"), Qt::LeftButton);
        PressEnter(d);
    });
    QVERIFY(degreesAtOpening);
    QCOMPARE(rowAtOpening, QStringLiteral("Longitude"));
    QVERIFY(!again.Answer.Degrees);
    QCOMPARE(Text(dialog, "Label3"), QStringLiteral("Easting"));
    QCOMPARE(Text(dialog, "Label4"), QStringLiteral("Northing"));
}

void TestCalibrateDlg::labelsFollowOnlyUserClicks()
{
    TCalibrateDlg dialog;
    auto *km = Child<QRadioButton>(dialog, "RadioGroup1Km");
    auto *degrees = Child<QRadioButton>(dialog, "RadioGroup1Degrees");

    // The program itself never picks a unit, and if something did, the labels would not move.
    degrees->setChecked(true);
    QCOMPARE(Text(dialog, "Label3"), QStringLiteral("Easting"));
    // Km is checked again before the showing, so the arrow key below has a choice to move away
    // from.
    km->setChecked(true);

    // The keyboard counts as the user: an arrow key moves the choice and the labels follow.
    Show(dialog, Request("Calibrate SW point", true), [&](TCalibrateDlg &d) {
        km->setFocus(Qt::TabFocusReason);
        // In an exclusive group, Right moves the check to the next button, Degrees. This counts as
        // a user action, so the labels change.
        QTest::keyClick(km, Qt::Key_Right);
        PressEnter(d);
    });
    QVERIFY(degrees->isChecked());
    QCOMPARE(Text(dialog, "Label3"), QStringLiteral("Longitude"));
    QCOMPARE(Text(dialog, "Label4"), QStringLiteral("Latitude"));
    // The label must widen to fit "Longitude", which is longer than "Easting".
    QVERIFY(Child(dialog, "Label3")->width() >= Child(dialog, "Label3")->sizeHint().width());
}

void TestCalibrateDlg::retryKeepsTypedTexts()
{
    TCalibrateDlg dialog;
    Show(dialog, Request("Calibrate NE point", false), [](TCalibrateDlg &d) {
        // "1,5" is accepted by the dialog as typed; only the caller rejects it, and it then shows
        // the dialog again.
        TypeInto(d, "Edit1", QStringLiteral("1,5"));
        TypeInto(d, "Edit2", QStringLiteral("316"));
        PressEnter(d);
    });

    // Shown again after "Invalid map co-ordinate": nothing is reset, the pixel is shown anew.
    QString east;
    QString north;
    QString caption;
    // Starts true, opposite to what is expected, so a lambda that never runs cannot pass.
    bool groupEnabled = true;
    bool selected = true;
    QString pixelX;
    // keepTexts is true. The asserts below show that the caption "ignored" and the enabled units
    // are not applied, while the new pixel text "99" is.
    const Showing retry = Show(dialog, Request("ignored", true, true, "99", "7"), [&](TCalibrateDlg &d) {
        auto *edit1 = Child<QLineEdit>(d, "Edit1");
        east = edit1->text();
        north = Child<QLineEdit>(d, "Edit2")->text();
        caption = d.windowTitle();
        groupEnabled = Child(d, "RadioGroup1")->isEnabled();
        pixelX = Text(d, "Label6");
        // Tabbing round into Edit1 leaves its text unselected, ready to be corrected.
        edit1->clearFocus();
        Child(d, "CancelBtn")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Child(d, "CancelBtn"), Qt::Key_Tab);
        // Counts as selected when focus landed elsewhere as well, so both faults fail the check
        // below.
        selected = Focused(d) != edit1 || edit1->hasSelectedText();
        // Three backspaces remove the three characters of "1,5" from the end. This works only with
        // the cursor at the end and nothing selected, leaving "216" in place of "1,5".
        QTest::keyClick(edit1, Qt::Key_Backspace);
        QTest::keyClick(edit1, Qt::Key_Backspace);
        QTest::keyClick(edit1, Qt::Key_Backspace);
        QTest::keyClicks(edit1, QStringLiteral("216"));
        PressEnter(d);
    });

    QCOMPARE(east, QStringLiteral("1,5"));
    QCOMPARE(north, QStringLiteral("316"));
    QCOMPARE(caption, QStringLiteral("Calibrate NE point"));
    QVERIFY(!groupEnabled);
    QCOMPARE(pixelX, QStringLiteral("99"));
    QVERIFY(!selected);
    QVERIFY(retry.Answer.Accepted);
    QCOMPARE(retry.Answer.EastingText, std::string("216"));
    // Edit2 was not touched, so its kept text comes back unchanged.
    QCOMPARE(retry.Answer.NorthingText, std::string("316"));
}

// The row below the documented controls: it shows the system the request names, follows the
// user's choice in the chooser, gives way to an unknown grid when the units no longer suit the
// system, and is offered only where the units are.
void TestCalibrateDlg::coordinateSystemBesideTheUnits()
{
    TCalibrateDlg dialog;
    CoordinateRequest sw = Request("Calibrate SW point", true);
    // A request that names a system; the first showing must keep it and report no change.
    sw.CoordinateSystem = "EPSG:27700";
    QString shown;
    Showing kept = Show(dialog, sw, [&](TCalibrateDlg &d) {
        // The full name of the system is read from the tooltip.
        shown = Child<QLabel>(d, "CoordinateSystemName")->toolTip();
        PressEnter(d);
    });
    QCOMPARE(shown, QStringLiteral("EPSG:27700 OSGB36 / British National Grid"));
    QVERIFY(!kept.Answer.CoordinateSystemChanged);
    QCOMPARE(kept.Answer.CoordinateSystem, std::optional<std::string>("EPSG:27700"));

    // Degrees do not go with a grid: the system is dropped, and the row says so.
    Showing switched = Show(dialog, sw, [&](TCalibrateDlg &d) {
        auto *km = Child<QRadioButton>(d, "RadioGroup1Km");
        km->setFocus(Qt::TabFocusReason);
        QTest::keyClick(km, Qt::Key_Right);
        // After the switch to degrees, the row's text itself must read "Unknown grid".
        shown = Child<QLabel>(d, "CoordinateSystemName")->text();
        PressEnter(d);
    });
    QCOMPARE(shown, QStringLiteral("Unknown grid"));
    QVERIFY(switched.Answer.Degrees);
    QVERIFY(switched.Answer.CoordinateSystemChanged);
    QVERIFY(!switched.Answer.CoordinateSystem);

    // Choose... opens the chooser for the units shown; what is picked there is the answer's.
    Child<QRadioButton>(dialog, "RadioGroup1Km")->setChecked(true);
    // This request names no system, so any system in the answer came from the chooser.
    CoordinateRequest unknown = Request("Calibrate SW point", true);
    Showing chosen = Show(dialog, unknown, [&](TCalibrateDlg &d) {
        // Queued before the click, so it fires once the chooser's modal loop is running.
        // activeModalWidget is then the chooser. Without a chooser or its search edit it returns
        // without acting, and the checks below fail.
        QTimer::singleShot(0, &d, [] {
            QWidget *chooser = QApplication::activeModalWidget();
            if (!chooser || !QTest::qWaitForWindowExposed(chooser))
                return;
            auto *search = chooser->findChild<QLineEdit *>("SearchEdit");
            if (!search)
                return;
            search->setFocus(Qt::MouseFocusReason);
            // Types the code into the search and chooses with Return.
            QTest::keyClicks(search, QStringLiteral("27700"));
            QTest::keyClick(search, Qt::Key_Return);
        });
        // The tooltip is read once the click has returned, after the chooser's pick reached the
        // row.
        QTest::mouseClick(Child<QPushButton>(d, "CoordinateSystemBtn"), Qt::LeftButton);
        shown = Child<QLabel>(d, "CoordinateSystemName")->toolTip();
        PressEnter(d);
    });
    QVERIFY(!chosen.LeftOpen);
    QCOMPARE(shown, QStringLiteral("EPSG:27700 OSGB36 / British National Grid"));
    QVERIFY(chosen.Answer.CoordinateSystemChanged);
    QCOMPARE(chosen.Answer.CoordinateSystem, std::optional<std::string>("EPSG:27700"));

    // Starts true so that the check fails if the lambda never runs.
    bool offered = true;
    Show(dialog, Request("Calibrate NE point", false), [&](TCalibrateDlg &d) {
        offered = Child<QPushButton>(d, "CoordinateSystemBtn")->isEnabled();
        PressEnter(d);
    });
    QVERIFY(!offered);
}

// QTEST_MAIN creates a QApplication, which widgets, focus and modal loops require.
QTEST_MAIN(TestCalibrateDlg)
#include "tst_calibratedlg.moc"
