// QORN Digitizer: entry point. The command line is not read.

#include "app/Digitu.h"
#include "app/WidgetPrompts.h"
#include "calibration/Calib.h"
#include "calibration/Calistat.h"
#include "help/About.h"
#include "help/ApplicationHelp.h"
#include "help/UseHTMLHelp.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorn-digitizer"));
    QApplication::setDesktopFileName(QStringLiteral("qorn-digitizer"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/qorn-digitizer.svg")));

    InstallHtmlHelpBridge();
    Application().HelpFile = "Digitize.qhc";

    int exitCode = 0;
    {
        WidgetPrompts prompts;
        TDigitizer Digitizer(prompts);
        TCalibrateDlg CalibrateDlg(&Digitizer);
        TCaliStatsDlg CaliStatsDlg(&Digitizer);
        TAboutBox AboutBox(&Digitizer);
        prompts.SetWindows(&Digitizer, &CalibrateDlg, &CaliStatsDlg, &AboutBox);

        Digitizer.showMaximized();
        exitCode = application.exec();
    }

    RemoveHtmlHelpBridge();
    return exitCode;
}
