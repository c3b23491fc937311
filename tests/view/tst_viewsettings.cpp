// The view settings in DIGITIZE.INI: what reads as the user meant, what falls back to the
// default, and a write that touches nothing but its own two keys.

#include "settings/IniFile.h"
#include "support/FileBytes.h"
#include "view/ViewSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using FileBytes::Get;
using FileBytes::Put;

} // namespace

// Three data-driven tests; each row works in its own temporary folder, so no row sees another
// row's DIGITIZE.INI.
class TestViewSettings : public QObject {
    Q_OBJECT

private slots:
    // Columns give whether the file is written at all, its bytes, and the Magnifier and
    // MagnifierFactor expected back; whenever a value is missing or refused, the expected pair
    // falls back to false and 8.
    void read_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("magnifier");
        QTest::addColumn<int>("factor");
        // With exists false nothing is written, so the reader meets a path with no file; the next
        // row writes zero bytes instead.
        QTest::newRow("no file") << false << QByteArray() << false << 8;
        QTest::newRow("empty file") << true << QByteArray() << false << 8;
        QTest::newRow("no View section") << true << QByteArray("[Settings]\nDigPenSize=5\n") << false << 8;
        QTest::newRow("section without keys") << true << QByteArray("[View]\n") << false << 8;
        // The right key names under [Settings] are not read: only the [View] section counts.
        QTest::newRow("keys in another section")
            << true << QByteArray("[Settings]\nMagnifier=1\nMagnifierFactor=4\n") << false << 8;
        QTest::newRow("shown") << true << QByteArray("[View]\nMagnifier=1\nMagnifierFactor=12\n") << true << 12;
        QTest::newRow("hidden") << true << QByteArray("[View]\nMagnifier=0\nMagnifierFactor=4\n") << false << 4;
        QTest::newRow("factor 6") << true << QByteArray("[View]\nMagnifierFactor=6\n") << false << 6;
        QTest::newRow("factor 16") << true << QByteArray("[View]\nMagnifierFactor=16\n") << false << 16;
        // Section and key names alike are matched without regard to case.
        QTest::newRow("names ignore case") << true << QByteArray("[view]\nMAGNIFIER=1\nmagnifierfactor=16\n") << true << 16;
        QTest::newRow("only the factor") << true << QByteArray("[View]\nMagnifierFactor=4\n") << false << 4;
        QTest::newRow("only shown") << true << QByteArray("[View]\nMagnifier=1\n") << true << 8;
        // Each key falls back on its own: a bad one does not spoil the other.
        QTest::newRow("shown 2") << true << QByteArray("[View]\nMagnifier=2\nMagnifierFactor=4\n") << false << 4;
        // Magnifier takes only 0 or 1: 2, -1, a word or an empty value each read as false.
        QTest::newRow("shown -1") << true << QByteArray("[View]\nMagnifier=-1\n") << false << 8;
        QTest::newRow("shown as a word") << true << QByteArray("[View]\nMagnifier=yes\n") << false << 8;
        QTest::newRow("shown empty") << true << QByteArray("[View]\nMagnifier=\n") << false << 8;
        // 5 is refused as a factor and falls back to 8, while Magnifier=1 on the line before still
        // reads as shown.
        QTest::newRow("factor not offered") << true << QByteArray("[View]\nMagnifier=1\nMagnifierFactor=5\n") << true << 8;
        QTest::newRow("factor 0") << true << QByteArray("[View]\nMagnifierFactor=0\n") << false << 8;
        QTest::newRow("factor negative") << true << QByteArray("[View]\nMagnifierFactor=-4\n") << false << 8;
        QTest::newRow("factor too large") << true << QByteArray("[View]\nMagnifierFactor=32\n") << false << 8;
        // Only whole-number text is taken: 12.0 is refused although 12 itself is accepted.
        QTest::newRow("factor with a fraction") << true << QByteArray("[View]\nMagnifierFactor=12.0\n") << false << 8;
        QTest::newRow("factor as a word") << true << QByteArray("[View]\nMagnifierFactor=twelve\n") << false << 8;
    }
    void read()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, contents);
        QFETCH(bool, magnifier);
        QFETCH(int, factor);
        // QTemporaryDir deletes the folder when it goes out of scope at the end of the row.
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        if (exists)
            QVERIFY(Put(path, contents));
        const ViewSettings settings = ReadViewSettings(IniFile(path.toStdString()));
        QCOMPARE(settings.Magnifier, magnifier);
        QCOMPARE(settings.MagnifierFactor, factor);
    }

    // Every pairing of shown and hidden with the factors 4, 6, 8, 12 and 16, making ten rows.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("magnifier");
        QTest::addColumn<int>("factor");
        for (const int factor : {4, 6, 8, 12, 16}) {
            QTest::addRow("shown at %d", factor) << true << factor;
            QTest::addRow("hidden at %d", factor) << false << factor;
        }
    }
    void roundTrip()
    {
        QFETCH(bool, magnifier);
        QFETCH(int, factor);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Over settings that differ in both keys, so a key left unwritten shows.
        const QString path = folder.filePath("DIGITIZE.INI");
        // Each starting value is the opposite of the one to be written: for shown at 12 the file
        // starts with Magnifier=0 and MagnifierFactor=8, and for factor 8 it starts with 4.
        QVERIFY(Put(path, QByteArray("[View]\nMagnifier=") + (magnifier ? "0" : "1") + "\nMagnifierFactor="
                              + (factor == 8 ? "4" : "8") + "\n"));
        IniFile file(path.toStdString());
        WriteViewSettings(file, ViewSettings{magnifier, factor});
        // The read goes through the same IniFile object the write used, so this checks the pair as
        // that object holds it.
        const ViewSettings read = ReadViewSettings(file);
        QCOMPARE(read.Magnifier, magnifier);
        QCOMPARE(read.MagnifierFactor, factor);
    }

    // Rows give the file before the write and the exact bytes expected after it, so any change
    // beyond the two values fails the comparison.
    void writeKeepsOtherLines_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("magnifier");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QByteArray>("after");
        // Without a file, the write creates one holding only the [View] section, with LF line
        // ends.
        QTest::newRow("no file") << false << QByteArray() << true << 12
                                 << QByteArray("[View]\nMagnifier=1\nMagnifierFactor=12\n");
        // A missing [View] section is appended after the last section, set off by one blank line.
        QTest::newRow("section added after the others")
            << true << QByteArray("; pen\n[Settings]\nDigPenSize=5\n") << false << 4
            << QByteArray("; pen\n[Settings]\nDigPenSize=5\n\n[View]\nMagnifier=0\nMagnifierFactor=4\n");
        // The user's spacing, line ends, comments, other sections and a same-named key elsewhere
        // all stay; only the two values change, and the missing key joins the section's end.
        QTest::newRow("values changed in place")
            << true
            << QByteArray("; QORN Digitizer\r\n[Settings]\r\nDigPenSize=5\r\n\r\n[ View ]\r\n; at start\r\n"
                          "Magnifier = 0 \r\nZoom=200\r\n\r\n[Other]\r\nMagnifierFactor=99\r\n")
            << true << 16
            << QByteArray("; QORN Digitizer\r\n[Settings]\r\nDigPenSize=5\r\n\r\n[ View ]\r\n; at start\r\n"
                          "Magnifier = 1\r\nZoom=200\r\nMagnifierFactor=16\r\n\r\n[Other]\r\nMagnifierFactor=99\r\n");
        // Keys keep their order inside the section, and a [View] section that comes first stays
        // first.
        QTest::newRow("View before Settings")
            << true << QByteArray("[View]\nMagnifierFactor=6\nMagnifier=1\n[Settings]\nDigPenSize=7\n") << false << 8
            << QByteArray("[View]\nMagnifierFactor=8\nMagnifier=0\n[Settings]\nDigPenSize=7\n");
    }
    // Compares the bytes on disk, so the write must already have reached the file by the time
    // WriteViewSettings returns.
    void writeKeepsOtherLines()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(bool, magnifier);
        QFETCH(int, factor);
        QFETCH(QByteArray, after);
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("DIGITIZE.INI");
        if (exists)
            QVERIFY(Put(path, before));
        IniFile file(path.toStdString());
        // The pen size is read before and after the write through the same IniFile object; with no
        // file, both reads give whatever ReadPenSize falls back to.
        const std::uint8_t penSize = ReadPenSize(file);
        WriteViewSettings(file, ViewSettings{magnifier, factor});
        QCOMPARE(Get(path), after);
        QCOMPARE(ReadPenSize(file), penSize);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestViewSettings)
#include "tst_viewsettings.moc"
