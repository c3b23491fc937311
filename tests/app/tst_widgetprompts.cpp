// The real message boxes and file dialogs behind the prompts: texts shown exactly as given,
// captions, buttons and answers, and the file dialogs' filters.

#include "app/WidgetPrompts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs `act` on the next modal window to open, once it is on screen.
void WhenModalOpens(std::function<void(QWidget *)> act)
{
    // Acts once the same dialog is seen on two polls running: by then its own event loop runs
    // them. Acting while it is being shown (a loaded machine can run a poll then) would end it
    // before its loop begins, and the loop would then wait for ever.
    auto *poll = new QTimer;
    auto seen = std::make_shared<QPointer<QWidget>>();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, seen] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            *seen = nullptr;
            return;
        }
        if (*seen != modal) {
            *seen = modal;
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start(10);
}

QStringList ButtonTexts(const QMessageBox &box)
{
    QStringList texts;
    for (QAbstractButton *button : box.buttons())
        texts << button->text();
    texts.sort();
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(MessageKind)
Q_DECLARE_METATYPE(std::optional<std::size_t>)
Q_DECLARE_METATYPE(std::optional<FollowSettings>)

class TestWidgetPrompts : public QObject {
    Q_OBJECT
private slots:
    void messageBoxesShowTextAsGiven_data();
    void messageBoxesShowTextAsGiven();
    void errorBoxShowsTextAsGiven();
    void longWorkShowsAfterAMoment();
    void fileDialogsShowTheirDescription_data();
    void fileDialogsShowTheirDescription();
    void openDialogOffersTheKindChosenLast();
    void keptSessionsListedAndChosen_data();
    void keptSessionsListedAndChosen();
    void followSettingsShownAndChosen_data();
    void followSettingsShownAndChosen();
};

void TestWidgetPrompts::messageBoxesShowTextAsGiven_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<unsigned>("buttons");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("buttonTexts");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<ModalResult>("answer");

    QTest::newRow("information with markup-like text")
        << "Now click on the <b>SW</b> corner" << MessageKind::Information
        << unsigned(ButtonOK | ButtonCancel) << "Information" << QStringList{"Cancel", "OK"} << 1
        << ModalResult::Cancel;
    QTest::newRow("error naming a folder with an ampersand entity")
        << "The point journal /home/a&amp;b/<i>x</i>/digtemp.$$$ is in use" << MessageKind::Error
        << unsigned(ButtonOK) << "Error" << QStringList{"OK"} << 0 << ModalResult::OK;
    QTest::newRow("confirmation") << "Save digitized data?" << MessageKind::Confirmation
                                  << unsigned(ButtonYes | ButtonNo) << "Confirm"
                                  << QStringList{"&No", "&Yes"} << 0 << ModalResult::Yes;
}

void TestWidgetPrompts::messageBoxesShowTextAsGiven()
{
    QFETCH(QString, text);
    QFETCH(MessageKind, kind);
    QFETCH(unsigned, buttons);
    QFETCH(QString, caption);
    QFETCH(QStringList, buttonTexts);
    QFETCH(int, clicked);
    QFETCH(ModalResult, answer);

    WidgetPrompts prompts;
    QString shownText, shownCaption;
    QStringList shownButtons;
    Qt::TextFormat format = Qt::AutoText;
    WhenModalOpens([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box != nullptr);
        shownText = box->text();
        shownCaption = box->windowTitle();
        shownButtons = ButtonTexts(*box);
        format = box->textFormat();
        // Buttons in the order the box was asked for: Yes, No, OK, Cancel.
        QList<QAbstractButton *> ordered = box->buttons();
        std::sort(ordered.begin(), ordered.end(), [&](QAbstractButton *a, QAbstractButton *b) {
            const QStringList order{"&Yes", "&No", "OK", "Cancel"};
            return order.indexOf(a->text()) < order.indexOf(b->text());
        });
        ordered.at(clicked)->click();
    });
    const ModalResult result = prompts.MessageDlg(text.toStdString(), kind, buttons);

    QCOMPARE(result, answer);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shownText, text);
    QCOMPARE(shownCaption, caption);
    QCOMPARE(shownButtons, buttonTexts);
}

void TestWidgetPrompts::errorBoxShowsTextAsGiven()
{
    WidgetPrompts prompts;
    const QString text = "Unknown picture file extension (.<b>).";
    QString shownText, shownCaption;
    Qt::TextFormat format = Qt::AutoText;
    WhenModalOpens([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box != nullptr);
        shownText = box->text();
        shownCaption = box->windowTitle();
        format = box->textFormat();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(ButtonTexts(*box), QStringList{"OK"});
        box->buttons().constFirst()->click();
    });
    prompts.ShowErrorBox(text.toStdString());

    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shownText, text);
    QCOMPARE(shownCaption, QStringLiteral("QORN Digitizer"));
}

QProgressDialog *ShownProgress()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QProgressDialog *>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Quick work shows nothing; work that lasts shows a wait cursor and its progress, and both go
// when it ends.
void TestWidgetPrompts::longWorkShowsAfterAMoment()
{
    WidgetPrompts prompts;
    prompts.BeginBusy("Opening sheet.bmp");
    prompts.Progress(0.1);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(ShownProgress(), nullptr);

    QThread::msleep(WidgetPrompts::BusyDelayMilliseconds + 50);
    prompts.Progress(0.5);
    QVERIFY(QApplication::overrideCursor() != nullptr);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QProgressDialog *dialog = ShownProgress();
    QVERIFY(dialog != nullptr);
    QCOMPARE(dialog->labelText(), QStringLiteral("Opening sheet.bmp..."));
    QCOMPARE(dialog->value(), 500);
    QVERIFY(dialog->isModal());
    prompts.Progress(1.0);
    QCOMPARE(dialog->value(), 1000);

    prompts.EndBusy();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(ShownProgress(), nullptr);
}

void TestWidgetPrompts::fileDialogsShowTheirDescription_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("listed");
    // The documented bitmap filter first and chosen at the start, then the scans of every kind
    // Open reads, then each kind alone, then the boundary files saved with their companions.
    const QStringList open{"Windows Bitmap (BMP)", "Scanned maps", "Tagged Image File (TIFF)",
                           "Portable Network Graphics (PNG)", "JPEG picture (JPEG)",
                           "QORN Boundary with its companion"};
    QTest::newRow("Open, bitmaps") << true << open << -1 << QStringList{"MAP.BMP", "map.bmp"};
    QTest::newRow("Open, scanned maps")
        << true << open << 1
        << QStringList{"MAP.BMP", "map.bmp", "photo.JPG", "photo.jpeg", "scan.TIF", "scan.tiff", "sheet.png"};
    QTest::newRow("Open, TIFF") << true << open << 2 << QStringList{"scan.TIF", "scan.tiff"};
    QTest::newRow("Open, PNG") << true << open << 3 << QStringList{"sheet.png"};
    QTest::newRow("Open, JPEG") << true << open << 4 << QStringList{"photo.JPG", "photo.jpeg"};
    QTest::newRow("Save As") << false << QStringList{"QORN Boundary (BDY)"} << -1 << QStringList{"out.BDY", "out.bdy"};
}

// Each filter reads as its description alone, and its pattern still chooses the files listed:
// upper and lower case alike, nothing else (not even a file named like the description).
void TestWidgetPrompts::fileDialogsShowTheirDescription()
{
    QFETCH(bool, open);
    QFETCH(QStringList, descriptions);
    QFETCH(int, chosen);
    QFETCH(QStringList, listed);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char *name : {"MAP.BMP", "map.bmp", "scan.TIF", "scan.tiff", "sheet.png", "photo.JPG",
                                "photo.jpeg", "out.BDY", "out.bdy", "BMP", "BDY", "TIFF", "notes.txt",
                                "scan.gif"}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    WidgetPrompts prompts;
    QStringList filterItems, shownFiles;
    WhenModalOpens([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog != nullptr);
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        for (int i = 0; i < types->count(); ++i)
            filterItems << types->itemText(i);
        if (chosen >= 0)
            dialog->selectNameFilter(dialog->nameFilters().at(chosen));
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QVERIFY(list != nullptr);
        // The folder is read in the background.
        QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) > 0);
        QTest::qWait(200);
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            shownFiles << list->model()->index(row, 0, list->rootIndex()).data().toString();
        shownFiles.sort();
        dialog->reject();
    });
    const std::string start = folder.filePath("start").toStdString();
    const auto answer = open ? prompts.ExecuteOpenDialog(start) : prompts.ExecuteSaveDialog(start);

    QVERIFY(!answer.has_value());
    QCOMPARE(filterItems, descriptions);
    QCOMPARE(shownFiles, listed);
}

// The file type chosen in one Open dialog is the one the next offers, whether that dialog was
// accepted or cancelled; a new session starts from bitmaps again.
void TestWidgetPrompts::openDialogOffersTheKindChosenLast()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString scan = folder.filePath("sheet.png");
    QFile file(scan);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::string start = folder.filePath("start").toStdString();

    // Shows the dialog, notes the file type it starts with, then lets `act` end it.
    const auto offered = [&](WidgetPrompts &prompts, const std::function<void(QFileDialog &)> &act) {
        QString first;
        WhenModalOpens([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog != nullptr);
            first = dialog->selectedNameFilter();
            act(*dialog);
        });
        prompts.ExecuteOpenDialog(start);
        return first; // its description: the dialog hides the patterns
    };
    const auto choose = [scan](const QString &kind, bool accept) {
        return [kind, accept, scan](QFileDialog &dialog) {
            for (const QString &filter : dialog.nameFilters()) {
                if (filter.startsWith(kind))
                    dialog.selectNameFilter(filter);
            }
            if (accept) {
                // Typed in as a user would, just before accepting: the dialog puts its first
                // name back once it has read the folder, and on a loaded machine that may come
                // after a selectFile.
                auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name != nullptr);
                name->setText(scan);
                QMetaObject::invokeMethod(&dialog, "accept");
            } else {
                dialog.reject();
            }
        };
    };

    WidgetPrompts session;
    QCOMPARE(offered(session, choose("Portable Network Graphics", true)), QStringLiteral("Windows Bitmap (BMP)"));
    QCOMPARE(offered(session, choose("Tagged Image File", false)), QStringLiteral("Portable Network Graphics (PNG)"));
    QCOMPARE(offered(session, [](QFileDialog &dialog) { dialog.reject(); }), QStringLiteral("Tagged Image File (TIFF)"));

    WidgetPrompts nextSession;
    QCOMPARE(offered(nextSession, [](QFileDialog &dialog) { dialog.reject(); }), QStringLiteral("Windows Bitmap (BMP)"));
}

void TestWidgetPrompts::keptSessionsListedAndChosen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::optional<std::size_t>>("chosen");
    QTest::newRow("the first, as it is offered") << "Recover" << std::optional<std::size_t>(0);
    QTest::newRow("the second, clicked") << "second" << std::optional<std::size_t>(1);
    QTest::newRow("the third, activated with Return") << "activate third" << std::optional<std::size_t>(2);
    QTest::newRow("cancelled") << "Cancel" << std::optional<std::size_t>();
}

// The Recover Kept Session dialog lists each kept session with its copy's name, when it ended,
// its map and its points, as given and in that order, and answers with the one chosen.
void TestWidgetPrompts::keptSessionsListedAndChosen()
{
    QFETCH(QString, how);
    QFETCH(std::optional<std::size_t>, chosen);

    const std::vector<KeptSessionRow> sessions{
        {"digtemp.$$$.3", "2026-12-15 14:30", "/home/ann/maps/a&b <1>.tif", "26 points, 3 of them not saved"},
        {"digtemp.$$$.2", "2026-12-14 09:05", "unknown: its recovery record is missing or damaged", "5 points that were not saved"},
        {"digtemp.$$$.1", "2026-12-01 17:45", "/home/ann/maps/map.bmp", "1 point that was not saved"}};
    WidgetPrompts prompts;
    QStringList shown;
    QString title, recoverText;
    WhenModalOpens([&](QWidget *modal) {
        title = modal->windowTitle();
        auto *list = modal->findChild<QTreeWidget *>(QStringLiteral("KeptSessions"));
        auto *buttons = modal->findChild<QDialogButtonBox *>();
        QVERIFY(list != nullptr && buttons != nullptr);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QStringList columns;
            for (int column = 0; column < list->columnCount(); ++column)
                columns << list->topLevelItem(row)->text(column);
            shown << columns.join(" | ");
        }
        recoverText = buttons->button(QDialogButtonBox::Ok)->text();
        if (how == "Cancel") {
            buttons->button(QDialogButtonBox::Cancel)->click();
        } else if (how == "second") {
            list->setCurrentItem(list->topLevelItem(1));
            buttons->button(QDialogButtonBox::Ok)->click();
        } else if (how == "activate third") {
            list->setCurrentItem(list->topLevelItem(2));
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Return);
        } else {
            buttons->button(QDialogButtonBox::Ok)->click();
        }
        // A dialog the answer did not close fails the test rather than waiting for ever.
        QTimer::singleShot(0, modal, [modal] { modal->close(); });
    });
    QCOMPARE(prompts.ExecuteKeptSessionsDlg(sessions), chosen);
    QCOMPARE(title, QStringLiteral("Recover Kept Session"));
    QCOMPARE(recoverText, QStringLiteral("&Recover"));
    QCOMPARE(shown, (QStringList{
        "digtemp.$$$.3 | 2026-12-15 14:30 | /home/ann/maps/a&b <1>.tif | 26 points, 3 of them not saved",
        "digtemp.$$$.2 | 2026-12-14 09:05 | unknown: its recovery record is missing or damaged | 5 points that were not saved",
        "digtemp.$$$.1 | 2026-12-01 17:45 | /home/ann/maps/map.bmp | 1 point that was not saved"}));
}

void TestWidgetPrompts::followSettingsShownAndChosen_data()
{
    QTest::addColumn<QString>("tolerance"); // typed over the value shown, empty for none
    QTest::addColumn<QString>("gap");
    QTest::addColumn<QString>("button");
    QTest::addColumn<std::optional<FollowSettings>>("chosen");
    QTest::newRow("as shown") << "" << "" << "OK" << std::optional<FollowSettings>(FollowSettings{1.5, 20});
    QTest::newRow("both changed") << "0.3" << "0" << "OK" << std::optional<FollowSettings>(FollowSettings{0.3, 0});
    QTest::newRow("largest") << "5" << "50" << "OK" << std::optional<FollowSettings>(FollowSettings{5, 50});
    QTest::newRow("typed beyond the largest: refused") << "7" << "51" << "OK" << std::optional<FollowSettings>(FollowSettings{1.5, 5});
    QTest::newRow("cancelled") << "2" << "5" << "Cancel" << std::optional<FollowSettings>();
}

// The Follow Lines Settings dialog shows the two values it is given under their labels, takes
// only values within the ranges the settings file keeps, and answers with what OK accepts.
void TestWidgetPrompts::followSettingsShownAndChosen()
{
    QFETCH(QString, tolerance);
    QFETCH(QString, gap);
    QFETCH(QString, button);
    QFETCH(std::optional<FollowSettings>, chosen);
    WidgetPrompts prompts;
    QString title;
    QStringList labels;
    double shownTolerance = 0;
    int shownGap = 0;
    QString ranges;
    WhenModalOpens([&](QWidget *modal) {
        title = modal->windowTitle();
        for (const QLabel *label : modal->findChildren<QLabel *>())
            labels << label->text();
        auto *toleranceBox = modal->findChild<QDoubleSpinBox *>(QStringLiteral("Tolerance"));
        auto *gapBox = modal->findChild<QSpinBox *>(QStringLiteral("MaximumGap"));
        auto *buttons = modal->findChild<QDialogButtonBox *>();
        QVERIFY(toleranceBox != nullptr && gapBox != nullptr && buttons != nullptr);
        shownTolerance = toleranceBox->value();
        shownGap = gapBox->value();
        ranges = QString("%1 to %2 by %3, %4 to %5").arg(toleranceBox->minimum()).arg(toleranceBox->maximum())
                     .arg(toleranceBox->singleStep()).arg(gapBox->minimum()).arg(gapBox->maximum());
        for (const auto &[box, text] : {std::pair<QAbstractSpinBox *, QString>{toleranceBox, tolerance}, {gapBox, gap}}) {
            if (text.isEmpty())
                continue;
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, text);
            box->interpretText();
        }
        buttons->button(button == "OK" ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        QTimer::singleShot(0, modal, [modal] { modal->close(); });
    });
    const std::optional<FollowSettings> answer = prompts.ExecuteFollowSettingsDlg({1.5, 20});
    QCOMPARE(title, QStringLiteral("Follow Lines Settings"));
    labels.sort();
    QCOMPARE(labels, (QStringList{"&Jump gaps up to (pixels)", "&Simplify within (pixels)"}));
    QCOMPARE(shownTolerance, 1.5);
    QCOMPARE(shownGap, 20);
    QCOMPARE(ranges, QStringLiteral("0.1 to 5 by 0.1, 0 to 50"));
    QCOMPARE(answer.has_value(), chosen.has_value());
    if (chosen) {
        QCOMPARE(answer->Tolerance, chosen->Tolerance);
        QCOMPARE(answer->MaximumGap, chosen->MaximumGap);
    }
}

QTEST_MAIN(TestWidgetPrompts)
#include "tst_widgetprompts.moc"
