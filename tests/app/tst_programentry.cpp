// The program as started from a shell: whatever stands on the command line, Qt's own options
// included, is ignored, while the platform still follows QT_QPA_PLATFORM. The one exception,
// "qorn-digitizer convert ...", is tested with the conversion (tests/conversion).

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestProgramEntry : public QObject {
    Q_OBJECT
private slots:
    void commandLineIsIgnored_data();
    void commandLineIsIgnored();
};

void TestProgramEntry::commandLineIsIgnored_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each of these changes or stops a Qt program that hands its arguments to QApplication.
    QTest::newRow("unknown platform") << QStringList{"-platform", "no-such-platform", "map.bmp"};
    QTest::newRow("platform plugin path")
        << QStringList{"-reverse", "-platformpluginpath", "/nowhere", "-platform", "xcb"};
    // Only "convert" as the first word is a command; the rest is the window's, as ever.
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("convert not first") << QStringList{"map.bmp", "convert", "out.gpkg", "in.bdy"};
}

void TestProgramEntry::commandLineIsIgnored()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir work;
    QVERIFY(work.isValid());

    QProcess program;
    program.setWorkingDirectory(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", work.filePath("config"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QORN_BUILD_DIR "/qorn-digitizer"), arguments);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    // Started on the offscreen platform, the program creates its journal and keeps running.
    const QString journal = work.filePath("digtemp.$$$");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(journal) || program.state() == QProcess::NotRunning,
                             20000);
    QVERIFY2(!program.waitForFinished(1000), program.readAllStandardError().constData());
    QVERIFY(QFileInfo::exists(journal));
    program.kill();
    program.waitForFinished();
    const QByteArray messages = program.readAllStandardError();
    QVERIFY2(!messages.contains("no-such") && !messages.contains("xcb"), messages.constData());
}

QTEST_GUILESS_MAIN(TestProgramEntry)
#include "tst_programentry.moc"
