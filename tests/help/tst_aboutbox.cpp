// The About box: its window definition (names, texts, fonts, layout), the OK button that
// closes it, and the program icon it shows.

#include "help/About.h"
#include "help/ProgramIcon.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

// Checks the About box that TAboutBox builds and the icon that ProgramIcon returns. Each slot
// makes a fresh box and finds its parts by object name through Child, so no state passes between
// slots. Each `_data` slot supplies rows to the slot of the same name, as QtTest expects. The
// checks cover texts, positions, fonts, the fixed modal stay-on-top window, the ways it closes,
// centring on the screen, and the icon at every listed size. The slots that show the box wait
// until it is exposed before they press keys or read its geometry.
class TestAboutBox : public QObject {
    Q_OBJECT

private:
    // findChild searches recursively, so labels that sit inside Panel1 are found as well; it
    // returns nullptr when no child of that type and name exists.
    template <typename T>
    static T *Child(const TAboutBox &box, const QString &name)
    {
        return box.findChild<T *>(name);
    }

private slots:
    void captionAndTexts_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("text");
        QTest::newRow("ProductName") << QStringLiteral("ProductName") << QStringLiteral("QORN Digitizer");
        QTest::newRow("Version") << QStringLiteral("Version") << QStringLiteral("Version 3.0 (32-bit)");
    }

    void captionAndTexts()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, text);
        TAboutBox box;
        QCOMPARE(box.objectName(), QStringLiteral("AboutBox"));
        QCOMPARE(box.windowTitle(), QStringLiteral("About QORN Digitizer"));
        auto *label = Child<QLabel>(box, objectName);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        // The texts must sit on Panel1 and not on the box itself, because the panel checks below
        // measure in Panel1's coordinates.
        QCOMPARE(label->parentWidget(), Child<QWidget>(box, QStringLiteral("Panel1")));
    }

    void versionTextIsTheVersionLabel()
    {
        TAboutBox box;
        QCOMPARE(box.VersionText(), QStringLiteral("Version 3.0 (32-bit)"));
        QCOMPARE(box.VersionText(), Child<QLabel>(box, QStringLiteral("Version"))->text());
    }

    void layout_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QSize>("size"); // empty: only the position is fixed
        QTest::newRow("Panel1") << QStringLiteral("Panel1") << QPoint(8, 8) << QSize(281, 169);
        QTest::newRow("ProgramIcon") << QStringLiteral("ProgramIcon") << QPoint(34, 27) << QSize(37, 38);
        QTest::newRow("ProductName") << QStringLiteral("ProductName") << QPoint(88, 22) << QSize();
        QTest::newRow("Version") << QStringLiteral("Version") << QPoint(88, 53) << QSize();
        QTest::newRow("OKButton") << QStringLiteral("OKButton") << QPoint(111, 186) << QSize(77, 27);
    }

    void layout()
    {
        QFETCH(QString, objectName);
        QFETCH(QPoint, position);
        QFETCH(QSize, size);
        TAboutBox box;
        auto *widget = Child<QWidget>(box, objectName);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->pos(), position);
        // A default QSize is (-1,-1) and so invalid, which is why only the Panel1, ProgramIcon and
        // OKButton rows check a size.
        if (size.isValid())
            QCOMPARE(widget->size(), size);
    }

    void fixedClientSizeAndStaysOnTop()
    {
        TAboutBox box;
        // The size, minimum and maximum are all equal, so the box cannot be resized. For example,
        // the panel spans x 8 to 288 and the 77-wide OK button at 111 has its middle at about 149,
        // the middle of the 298-wide box.
        QCOMPARE(box.size(), QSize(298, 225));
        QCOMPARE(box.minimumSize(), QSize(298, 225));
        QCOMPARE(box.maximumSize(), QSize(298, 225));
        QVERIFY(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(box.isModal());
    }

    void panelIsBevelled()
    {
        TAboutBox box;
        auto *panel = Child<QFrame>(box, QStringLiteral("Panel1"));
        QVERIFY(panel != nullptr);
        // An etched frame: a lowered outer and a raised inner bevel.
        QCOMPARE(panel->frameShape(), QFrame::Box);
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    }

    void fonts_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("ProductName") << QStringLiteral("ProductName") << 19;
        QTest::newRow("Version") << QStringLiteral("Version") << 12;
    }

    void fonts()
    {
        QFETCH(QString, objectName);
        QFETCH(int, pixelSize);
        TAboutBox box;
        const QFont font = Child<QLabel>(box, objectName)->font();
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pixelSize(), pixelSize);
    }

    // Four notice lines in Arial under the version, each readable in full inside the panel.
    void noticeLines()
    {
        TAboutBox box;
        auto *panel = Child<QWidget>(box, QStringLiteral("Panel1"));
        auto *version = Child<QLabel>(box, QStringLiteral("Version"));
        QList<QLabel *> notices;
        // Only labels whose top lies below the Version label's bottom count as notices.
        // ProgramIcon's top at 27 is above Version's bottom, which is at least 53, so the icon is
        // left out.
        for (QLabel *label : panel->findChildren<QLabel *>()) {
            if (label->geometry().top() > version->geometry().bottom())
                notices.append(label);
        }
        QCOMPARE(notices.size(), 4);
        for (const QLabel *notice : notices) {
            QVERIFY2(!notice->text().trimmed().isEmpty(), qPrintable(notice->objectName()));
            QCOMPARE(notice->font().family(), QStringLiteral("Arial"));
            // The notice's geometry is relative to its parent, and panel->rect() starts at 0,0, so
            // the two are compared in the same coordinates.
            QVERIFY(panel->rect().contains(notice->geometry()));
            const QFontMetrics metrics(notice->font());
            // The whole text must fit in the label's width on one line, or its end would be cut
            // off.
            QVERIFY2(metrics.horizontalAdvance(notice->text()) <= notice->width(),
                     qPrintable(notice->text()));
            QVERIFY2(metrics.height() <= notice->height(), qPrintable(notice->text()));
        }
    }

    void titleTextsFitTheirLabels_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::newRow("ProductName") << QStringLiteral("ProductName");
        QTest::newRow("Version") << QStringLiteral("Version");
    }

    void titleTextsFitTheirLabels()
    {
        QFETCH(QString, objectName);
        TAboutBox box;
        const QLabel *label = Child<QLabel>(box, objectName);
        const QFontMetrics metrics(label->font());
        QVERIFY(metrics.horizontalAdvance(label->text()) <= label->width());
        QVERIFY(metrics.height() <= label->height());
        // right() is x + width - 1, so the strict comparison keeps the label's last pixel column
        // inside the panel.
        QVERIFY(label->geometry().right() < Child<QWidget>(box, QStringLiteral("Panel1"))->width());
    }

    void okButtonIsTheBoldDefault()
    {
        TAboutBox box;
        auto *ok = Child<QPushButton>(box, QStringLiteral("OKButton"));
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QVERIFY(ok->font().bold());
        // The box must show an icon on the button, not only the text.
        QVERIFY(!ok->icon().isNull());
    }

    void programIconShowsTheIcon()
    {
        TAboutBox box;
        auto *icon = Child<QLabel>(box, QStringLiteral("ProgramIcon"));
        QVERIFY(icon != nullptr);
        QVERIFY(icon->hasScaledContents());
        const QPixmap pixmap = icon->pixmap();
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), QSize(32, 32));
    }

    void closes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK clicked") << QStringLiteral("click");
        QTest::newRow("Enter") << QStringLiteral("enter");
        QTest::newRow("close button") << QStringLiteral("close");
    }

    void closes()
    {
        QFETCH(QString, how);
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Return closes the box only through the default button checked in
        // okButtonIsTheBoldDefault.
        if (how == QLatin1String("click"))
            QTest::mouseClick(Child<QPushButton>(box, QStringLiteral("OKButton")), Qt::LeftButton);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(&box, Qt::Key_Return);
        else
            box.close();
        // The box must be hidden whichever of the three paths was taken.
        QVERIFY(!box.isVisible());
        // Only the OK paths must leave the box Accepted; the result after close() is not checked.
        if (how != QLatin1String("close"))
            QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void centredOnTheScreenEvenOverAParent()
    {
        QWidget parent;
        parent.setGeometry(0, 0, 200, 150);
        parent.show();
        TAboutBox box(&parent);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The parent covers 0,0 to 200,150, so a box centred on the parent would have its middle
        // near 100,75, far from the middle of the screen's available area. The tolerance of 2
        // allows for rounding when a size is odd.
        const QPoint screenCentre = box.screen()->availableGeometry().center();
        const QPoint boxCentre = box.frameGeometry().center();
        QVERIFY2((boxCentre - screenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(boxCentre.x()).arg(boxCentre.y())));
        box.close();
    }

    void programIconHasEverySize_data()
    {
        QTest::addColumn<int>("size");
        // Each size becomes its own row, named by its number, for example "16".
        for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void programIconHasEverySize()
    {
        QFETCH(int, size);
        const QIcon icon = ProgramIcon();
        QVERIFY(icon.availableSizes().contains(QSize(size, size)));
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        QCOMPARE(pixmap.size(), QSize(size, size));
        // Drawn, not blank: the sheet's corner is transparent, its middle is not.
        const QImage image = pixmap.toImage();
        // For size 16 this samples the corner (0,0) and the middle (8,8): a blank or fully opaque
        // pixmap would fail one of the two checks.
        QVERIFY(qAlpha(image.pixel(0, 0)) < 128);
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 128);
    }
};

// QTEST_MAIN creates a full GUI application, which the shown windows, key presses and screen
// queries need.
QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
