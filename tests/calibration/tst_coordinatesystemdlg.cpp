// The "Coordinate System" dialog as the user meets it: searching as one types, the recent
// systems first, the unknown grid, a definition of one's own, the kind the units want, and
// every way of closing it. The modal loop is driven from inside with a zero-delay timer.

#include "calibration/CoordinateSystemDlg.h"

#include "crs/CoordinateSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

#include "support/TestPrinters.h"

namespace {

QLineEdit *SearchEdit(const QWidget &dialog)
{
    // qFatal aborts the whole run, not just the current test, so a widget whose object name
    // changed stops everything at once.
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    if (!edit)
        qFatal("no SearchEdit");
    return edit;
}

QTreeWidget *CrsList(const QWidget &dialog)
{
    auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("CrsList"));
    if (!list)
        qFatal("no CrsList");
    return list;
}

QLabel *Note(const QWidget &dialog)
{
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("NoteLabel"));
    if (!label)
        qFatal("no NoteLabel");
    return label;
}

QPushButton *Button(const QWidget &dialog, QDialogButtonBox::StandardButton which)
{
    // This takes the first button box found and returns null if it lacks the standard button asked
    // for.
    return dialog.findChild<QDialogButtonBox *>()->button(which);
}

// The role data of one list row. Kind and Mark hold CrsListRow values, read as ints so they can be
// compared directly.
struct Row {
    int Kind;
    QString Definition;
    int Mark;
};

Row RowAt(const QWidget &dialog, int index)
{
    const QTreeWidgetItem *item = CrsList(dialog)->topLevelItem(index);
    // Past the end, Kind -1 makes a comparison fail with a readable value instead of dereferencing
    // null.
    if (!item)
        return {-1, {}, -1};
    return {item->data(0, CrsListRow::KindRole).toInt(), item->data(0, CrsListRow::DefinitionRole).toString(),
            item->data(0, CrsListRow::MarkRole).toInt()};
}

int RowCount(const QWidget &dialog) { return CrsList(dialog)->topLevelItemCount(); }

// Only System rows are collected, which skips the unknown grid and the trailing Note row.
QStringList ListedDefinitions(const QWidget &dialog)
{
    QStringList definitions;
    for (int i = 0; i < RowCount(dialog); ++i)
        if (RowAt(dialog, i).Kind == CrsListRow::System)
            definitions << RowAt(dialog, i).Definition;
    return definitions;
}

QString PickedDefinition(const QWidget &dialog)
{
    const QTreeWidgetItem *item = CrsList(dialog)->currentItem();
    // "(none)" keeps a failed comparison readable when nothing is current.
    return item ? item->data(0, CrsListRow::DefinitionRole).toString() : QStringLiteral("(none)");
}

int PickedIndex(const QWidget &dialog)
{
    return CrsList(dialog)->indexOfTopLevelItem(CrsList(dialog)->currentItem());
}

void Type(QWidget &dialog, const QString &text)
{
    QLineEdit *edit = SearchEdit(dialog);
    edit->setFocus(Qt::MouseFocusReason);
    // Selecting all first makes the typed keys replace the whole search. For empty text a single
    // Backspace clears the selection, since typing nothing would leave the old text in place.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

void Paste(QWidget &dialog, const QString &text)
{
    // The paste reaches the search as one edit of the whole text rather than one key at a time. It
    // overwrites the clipboard as a side effect.
    QApplication::clipboard()->setText(text);
    QLineEdit *edit = SearchEdit(dialog);
    edit->setFocus(Qt::MouseFocusReason);
    edit->selectAll();
    QTest::keySequence(edit, QKeySequence::Paste);
}

void ClickRow(QWidget &dialog, int index, bool twice = false)
{
    QTreeWidget *list = CrsList(dialog);
    // The click goes to the centre of the row's visible rectangle, so the row must already be
    // scrolled into view and laid out.
    const QPoint centre = list->visualItemRect(list->topLevelItem(index)).center();
    if (twice) {
        // A real double click arrives as a click followed by a double-click event, and the pair
        // reproduces that.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    } else {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    }
}

void ClickOk(QWidget &dialog) { QTest::mouseClick(Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton); }

// Shows the dialog modally and lets `user` act on it once it is on screen. Should the user's
// actions leave it open, it is cancelled so the test cannot hang, and that is reported.
struct Showing {
    CoordinateSystemChoice Choice;
    bool LeftOpen = false;
};

// singleShot(0) fires only once Execute has entered its modal loop, and Execute blocks until the
// dialog closes. So `showing` and `user` outlive the callback.
Showing Show(CoordinateSystemDlg &dialog, const std::function<void(CoordinateSystemDlg &)> &user)
{
    Showing showing;
    QTimer::singleShot(0, &dialog, [&] {
        if (!QTest::qWaitForWindowExposed(&dialog))
            qWarning("the dialog was not exposed");
        // A failed QCOMPARE inside user returns from user alone, so the check below still rejects
        // the dialog and Execute returns.
        user(dialog);
        if (dialog.isVisible()) {
            showing.LeftOpen = true;
            dialog.reject();
        }
    });
    showing.Choice = dialog.Execute();
    return showing;
}

// A projected UTM definition written out by hand, so it suits kilometres and is refused when
// degrees are wanted.
const QString OwnUtm = QStringLiteral("+proj=utm +zone=33 +datum=WGS84 +type=crs");

} // namespace

class TestCoordinateSystemDlg : public QObject {
    Q_OBJECT

private slots:
    void theDialog()
    {
        // The arguments are the degrees flag, the current definition (nullopt for an unknown grid)
        // and the recent definitions.
        CoordinateSystemDlg dialog(false, std::nullopt, {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Coordinate System"));
        QCOMPARE(CrsList(dialog)->columnCount(), 2);
        QCOMPARE(RowAt(dialog, 0).Kind, int(CrsListRow::UnknownGrid));
        QCOMPARE(CrsList(dialog)->topLevelItem(0)->text(0), QStringLiteral("Unknown grid (no coordinate system)"));
    }

    void aCodeTypedIsPickedAndReturned_data()
    {
        QTest::addColumn<QString>("typed");
        // All three spellings must lead to the same row, EPSG:27700.
        QTest::newRow("bare") << "27700";
        QTest::newRow("with authority") << "EPSG:27700";
        QTest::newRow("lower case, blank") << "epsg 27700";
    }
    void aCodeTypedIsPickedAndReturned()
    {
        QFETCH(QString, typed);
        CoordinateSystemDlg dialog(false, std::nullopt, {"EPSG:32633"});
        const Showing showing = Show(dialog, [&](CoordinateSystemDlg &shown) {
            Type(shown, typed);
            QCOMPARE(RowAt(shown, 0).Kind, int(CrsListRow::UnknownGrid));
            QCOMPARE(RowAt(shown, 1).Definition, QStringLiteral("EPSG:27700"));
            QVERIFY(CrsList(shown)->topLevelItem(1)->text(0).contains("British National Grid"));
            QVERIFY(!CrsList(shown)->topLevelItem(1)->text(1).isEmpty()); // the area of use
            // The found system is picked for the user, right after the unknown grid, so OK takes
            // it without a click.
            QCOMPARE(PickedIndex(shown), 1);
            // No recent one is mixed into a search.
            QVERIFY(!ListedDefinitions(shown).contains("EPSG:32633"));
            ClickOk(shown);
        });
        QVERIFY(!showing.LeftOpen);
        QVERIFY(showing.Choice.Accepted);
        QCOMPARE(showing.Choice.Definition, std::optional<std::string>("EPSG:27700"));
    }

    void theListFollowsTheTyping()
    {
        CoordinateSystemDlg dialog(false, std::nullopt, {});
        Type(dialog, "british");
        const QStringList british = ListedDefinitions(dialog);
        QVERIFY(british.contains("EPSG:27700"));
        // Each added word narrows the search, so the longer query gives a subset of the shorter
        // one.
        QTest::keyClicks(SearchEdit(dialog), " national");
        const QStringList narrowed = ListedDefinitions(dialog);
        QVERIFY(narrowed.contains("EPSG:27700"));
        QVERIFY(narrowed.size() < british.size());
        for (const QString &definition : narrowed)
            QVERIFY(british.contains(definition));
        // The arrow keys move through the list with the typing left in the search.
        Type(dialog, "utm 33n");
        QCOMPARE(PickedIndex(dialog), 1);
        // Down pressed in the search field moves the pick in the list while the text stays as
        // typed.
        QTest::keyClick(SearchEdit(dialog), Qt::Key_Down);
        QCOMPARE(PickedIndex(dialog), 2);
        QCOMPARE(SearchEdit(dialog)->text(), QStringLiteral("utm 33n"));
    }

    void anEmptySearchShowsTheRecentOnesFirst()
    {
        const std::vector<std::string> recent = {"EPSG:32633", "EPSG:4326", "EPSG:27700"};
        // The current EPSG:2154 is not among the recent ones. EPSG:4326 is geographic and so is
        // left out for kilometres.
        CoordinateSystemDlg dialog(false, std::string("EPSG:2154"), recent);
        // The current one, then the recent ones of the kind wanted, then the rest.
        QCOMPARE(RowAt(dialog, 0).Kind, int(CrsListRow::UnknownGrid));
        QCOMPARE(RowAt(dialog, 1).Definition, QStringLiteral("EPSG:2154"));
        QCOMPARE(RowAt(dialog, 1).Mark, int(CrsListRow::Current));
        QCOMPARE(RowAt(dialog, 2).Definition, QStringLiteral("EPSG:32633"));
        QCOMPARE(RowAt(dialog, 2).Mark, int(CrsListRow::Recent));
        QCOMPARE(RowAt(dialog, 3).Definition, QStringLiteral("EPSG:27700"));
        QCOMPARE(RowAt(dialog, 3).Mark, int(CrsListRow::Recent));
        QVERIFY(CrsList(dialog)->topLevelItem(3)->text(1).startsWith("Recent"));
        QCOMPARE(RowAt(dialog, 4).Mark, int(CrsListRow::Plain));
        const QStringList all = ListedDefinitions(dialog);
        // Recent and current systems are not listed again among the plain rows.
        QCOMPARE(all.count("EPSG:27700"), 1);
        QCOMPARE(all.count("EPSG:2154"), 1);
        QVERIFY(!all.contains("EPSG:4326"));
        QCOMPARE(PickedDefinition(dialog), QStringLiteral("EPSG:2154"));

        // Back to an empty search after one: the same again.
        Type(dialog, "zone");
        // A search drops the Current and Recent marks. Emptying it rebuilds the first order.
        QCOMPARE(RowAt(dialog, 1).Mark, int(CrsListRow::Plain));
        Type(dialog, "");
        QCOMPARE(RowAt(dialog, 2).Definition, QStringLiteral("EPSG:32633"));
        QCOMPARE(RowAt(dialog, 2).Mark, int(CrsListRow::Recent));
    }

    void theCurrentOneIsReturnedUnchanged_data()
    {
        QTest::addColumn<bool>("degrees");
        QTest::addColumn<QString>("current"); // empty: an unknown grid
        QTest::newRow("a system") << false << "EPSG:27700";
        QTest::newRow("an unknown grid") << false << "";
        QTest::newRow("degrees") << true << "EPSG:4326";
    }
    void theCurrentOneIsReturnedUnchanged()
    {
        QFETCH(bool, degrees);
        QFETCH(QString, current);
        // An empty cell stands for no current system, so the unknown grid has to come back as
        // nullopt.
        const std::optional<std::string> now =
            current.isEmpty() ? std::nullopt : std::optional<std::string>(current.toStdString());
        CoordinateSystemDlg dialog(degrees, now, {});
        const Showing showing = Show(dialog, [](CoordinateSystemDlg &shown) {
            // Return in the search accepts whatever is picked, which here is the current system or
            // the unknown grid.
            QTest::keyClick(SearchEdit(shown), Qt::Key_Return);
        });
        QVERIFY(!showing.LeftOpen);
        QVERIFY(showing.Choice.Accepted);
        QCOMPARE(showing.Choice.Definition, now);
    }

    void aCurrentOneOfTheOtherKindIsNotOffered()
    {
        // EPSG:27700 is projected while degrees are wanted, so it is neither listed nor picked.
        CoordinateSystemDlg dialog(true, std::string("EPSG:27700"), {"EPSG:4326"});
        QVERIFY(!ListedDefinitions(dialog).contains("EPSG:27700"));
        QCOMPARE(RowAt(dialog, 1).Definition, QStringLiteral("EPSG:4326"));
        // Nothing picked for the user, so OK waits for a choice.
        QCOMPARE(CrsList(dialog)->currentItem(), nullptr);
        QVERIFY(!Button(dialog, QDialogButtonBox::Ok)->isEnabled());
    }

    void theUnknownGridReturnsNone()
    {
        // Accepted with no definition tells the unknown grid apart from a cancel, even though a
        // current system was given.
        CoordinateSystemDlg dialog(false, std::string("EPSG:27700"), {"EPSG:32633"});
        const Showing showing = Show(dialog, [](CoordinateSystemDlg &shown) {
            Type(shown, "british grid");
            // The unknown grid stays at row 0 during a search and can be picked there.
            ClickRow(shown, 0);
            QCOMPARE(PickedIndex(shown), 0);
            ClickOk(shown);
        });
        QVERIFY(!showing.LeftOpen);
        QVERIFY(showing.Choice.Accepted);
        QCOMPARE(showing.Choice.Definition, std::nullopt);
    }

    void aDoubleClickPicksAndCloses()
    {
        CoordinateSystemDlg dialog(false, std::nullopt, {});
        const Showing showing = Show(dialog, [](CoordinateSystemDlg &shown) {
            Type(shown, "utm 33n");
            // Row 3 is checked to be an EPSG system first, so the double click lands on a real
            // choice.
            const QString third = RowAt(shown, 3).Definition;
            QVERIFY(third.startsWith("EPSG:"));
            ClickRow(shown, 3, true);
            QCOMPARE(PickedDefinition(shown), third);
        });
        QVERIFY(!showing.LeftOpen);
        QVERIFY(showing.Choice.Accepted);
        QVERIFY(showing.Choice.Definition);
        QVERIFY(QString::fromStdString(*showing.Choice.Definition).startsWith("EPSG:"));
    }

    void cancelling_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void cancelling()
    {
        QFETCH(int, how);
        CoordinateSystemDlg dialog(false, std::string("EPSG:2154"), {});
        const Showing showing = Show(dialog, [&](CoordinateSystemDlg &shown) {
            Type(shown, "27700");
            // 0, 1 and 2 stand for the Cancel button, Escape and closing the window. Each must
            // give no acceptance and no definition, even after typing a code the search finds.
            if (how == 0)
                QTest::mouseClick(Button(shown, QDialogButtonBox::Cancel), Qt::LeftButton);
            else if (how == 1)
                QTest::keyClick(SearchEdit(shown), Qt::Key_Escape);
            else
                shown.close();
        });
        QVERIFY(!showing.LeftOpen);
        QVERIFY(!showing.Choice.Accepted);
        QCOMPARE(showing.Choice.Definition, std::nullopt);
    }

    void aDefinitionOfOnesOwnIsOffered()
    {
        CoordinateSystemDlg dialog(false, std::nullopt, {});
        const Showing showing = Show(dialog, [](CoordinateSystemDlg &shown) {
            // A definition not in the catalogue is offered as a "Use …" row holding the text
            // exactly as pasted.
            Paste(shown, OwnUtm);
            QCOMPARE(SearchEdit(shown)->text(), OwnUtm);
            QCOMPARE(RowAt(shown, 1).Kind, int(CrsListRow::System));
            QCOMPARE(RowAt(shown, 1).Definition, OwnUtm);
            QCOMPARE(CrsList(shown)->topLevelItem(1)->text(0), QStringLiteral("Use ") + OwnUtm);
            QCOMPARE(PickedIndex(shown), 1);
            QTest::keyClick(SearchEdit(shown), Qt::Key_Return);
        });
        QVERIFY(!showing.LeftOpen);
        QVERIFY(showing.Choice.Accepted);
        QCOMPARE(showing.Choice.Definition, std::optional<std::string>(OwnUtm.toStdString()));
    }

    void aDefinitionOfTheOtherKindIsExplainedNotOffered()
    {
        CoordinateSystemDlg dialog(true, std::nullopt, {});
        const Showing showing = Show(dialog, [](CoordinateSystemDlg &shown) {
            // For degrees, the projected definition gets no row. The note explains why, and OK and
            // Return both do nothing.
            Paste(shown, OwnUtm);
            QCOMPARE(RowCount(shown), 1); // the unknown grid alone
            QVERIFY(Note(shown)->isVisible());
            QVERIFY(Note(shown)->text().startsWith("Degrees go with a geographic"));
            QVERIFY(!Button(shown, QDialogButtonBox::Ok)->isEnabled());
            QTest::keyClick(SearchEdit(shown), Qt::Key_Return);
            QVERIFY(shown.isVisible());
            // Back to a search that finds: the note goes.
            Type(shown, "4326");
            // The note hides again as soon as a search finds a system of the wanted kind.
            QVERIFY(!Note(shown)->isVisible());
            QCOMPARE(RowAt(shown, 1).Definition, QStringLiteral("EPSG:4326"));
            QTest::mouseClick(Button(shown, QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        QVERIFY(!showing.LeftOpen);
        QVERIFY(!showing.Choice.Accepted);
    }

    void theUnitsChooseTheKind_data()
    {
        QTest::addColumn<bool>("degrees");
        QTest::addColumn<QString>("own");     // found when typed
        QTest::addColumn<QString>("other");   // of the other kind: not listed when typed
        QTest::newRow("degrees") << true << "EPSG:4326" << "EPSG:27700";
        QTest::newRow("kilometres") << false << "EPSG:27700" << "EPSG:4326";
    }
    void theUnitsChooseTheKind()
    {
        QFETCH(bool, degrees);
        QFETCH(QString, own);
        QFETCH(QString, other);
        CoordinateSystemDlg dialog(degrees, std::nullopt, {});
        // The whole list as it first shows, read back through PROJ.
        const QStringList listed = ListedDefinitions(dialog);
        // More than 50 rows shows the whole browse list is present. Every tenth one is read back
        // through FromDefinition and checked against the units.
        QVERIFY(listed.size() > 50);
        for (int i = 0; i < listed.size(); i += 10) {
            const CoordinateSystem crs = CoordinateSystem::FromDefinition(listed[i].toStdString());
            QVERIFY2(!UnitsMismatch(crs, degrees), qPrintable(listed[i]));
        }
        Type(dialog, own);
        QCOMPARE(RowAt(dialog, 1).Definition, own);
        Type(dialog, other);
        QVERIFY(!ListedDefinitions(dialog).contains(other));
        // With nothing of the wanted kind found, nothing is picked and OK stays disabled.
        QVERIFY(!Button(dialog, QDialogButtonBox::Ok)->isEnabled());
    }

    void aLongListSaysThereIsMore()
    {
        CoordinateSystemDlg dialog(false, std::nullopt, {});
        const int rows = RowCount(dialog);
        // The browse list ends with a Note row carrying no item flags, so it cannot be selected.
        // There are at most 200 system rows above it.
        QCOMPARE(RowAt(dialog, rows - 1).Kind, int(CrsListRow::Note));
        QCOMPARE(CrsList(dialog)->topLevelItem(rows - 1)->flags(), Qt::NoItemFlags);
        QVERIFY(ListedDefinitions(dialog).size() <= 200);
        // It is not a choice: a double click on it neither picks it nor closes.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        CrsList(dialog)->scrollToBottom();
        const QString picked = PickedDefinition(dialog);
        ClickRow(dialog, rows - 1, true);
        QCOMPARE(PickedDefinition(dialog), picked);
        QVERIFY(dialog.isVisible());
        // The result stays Rejected because nothing was accepted.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.hide();
        Type(dialog, "british national grid");
        // A narrow search fits in full, so no Note row ends it.
        QVERIFY(RowAt(dialog, RowCount(dialog) - 1).Kind != CrsListRow::Note);
    }

    void thePromptsEntry()
    {
        QWidget owner;
        bool leftOpen = false;
        QTimer::singleShot(0, &owner, [&] {
            // ExecuteCoordinateSystemDlg builds its own dialog, which the test can reach only as
            // the active modal widget.
            auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!modal)
                qFatal("the dialog is not showing");
            // Wrapping the checks in a lambda means a failed QCOMPARE returns from it alone, so
            // the reject below still runs and the modal loop ends.
            [&] {
                Type(*modal, "4230");
                QCOMPARE(PickedDefinition(*modal), QStringLiteral("EPSG:4230"));
                ClickOk(*modal);
            }();
            if (modal->isVisible()) {
                leftOpen = true;
                modal->reject();
            }
        });
        // The degrees flag asks for a geographic system, and EPSG:4230 is found and returned.
        const CoordinateSystemChoice choice = ExecuteCoordinateSystemDlg(&owner, true, std::nullopt, {});
        QVERIFY(!leftOpen);
        QVERIFY(choice.Accepted);
        QCOMPARE(choice.Definition, std::optional<std::string>("EPSG:4230"));
    }
};

QTEST_MAIN(TestCoordinateSystemDlg)
#include "tst_coordinatesystemdlg.moc"
