// QORN Digitizer: entry point. The command line is not read, but for one command:
// "qorn-digitizer convert ...", which converts boundary files without a window and exits.

#include "app/Digitu.h"
#include "app/WidgetPrompts.h"
#include "calibration/Calib.h"
#include "calibration/Calistat.h"
#include "conversion/ConvertCommand.h"
#include "help/About.h"
#include "help/ApplicationHelp.h"
#include "help/HelpWindow.h"
#include "help/HtmlHelp.h"
#include "help/ProgramIcon.h"
#include "help/UseHTMLHelp.h"

#include <QApplication>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    // A file-size limit would otherwise end the program with SIGXFSZ at the write that
    // crosses it; ignored, the write fails with EFBIG and the user reads "Disk full".
    std::signal(SIGXFSZ, SIG_IGN);

    // Needs no display, so no QApplication: it runs where no window could open.
    if (argc >= 2 && std::strcmp(argv[1], "convert") == 0)
        return RunConvertCommand(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);

    // Qt sees only the program's name: its own options (-reverse, -style, -stylesheet...) would
    // otherwise act on the command line, which the program does not read. The platform is
    // still chosen through QT_QPA_PLATFORM.
    char fallbackName[] = "qorn-digitizer";
    int qtArgumentCount = 1;
    char *qtArguments[] = {argv[0] != nullptr ? argv[0] : fallbackName, nullptr};
    QApplication application(qtArgumentCount, qtArguments);
    QApplication::setApplicationName(QStringLiteral("qorn-digitizer"));
    QApplication::setDesktopFileName(QStringLiteral("org.qorn.digitizer"));
    QApplication::setWindowIcon(ProgramIcon());

    // Help requests reach the help window through the bridge from before the first window on.
    InstallHtmlHelpBridge();
    Application().HelpFile = "Digitize.qhc";

    int exitCode = 0;
    {
        HelpWindowBackend helpViewer; // finds Digitize.qhc in share/qorn-digitizer or beside the program
        RegisterHtmlHelpBackend(&helpViewer);

        WidgetPrompts prompts;
        TDigitizer Digitizer(prompts);
        TCalibrateDlg CalibrateDlg(&Digitizer);
        TCaliStatsDlg CaliStatsDlg(&Digitizer);
        TAboutBox AboutBox(&Digitizer);
        prompts.SetWindows(&Digitizer, &CalibrateDlg, &CaliStatsDlg, &AboutBox);

        Digitizer.showMaximized();
        exitCode = application.exec();

        RegisterHtmlHelpBackend(nullptr);
    }

    RemoveHtmlHelpBridge();
    return exitCode;
}
