// The child of the killed-session test: runs a session's commands (SessionScript.h) in the
// folder it is given and reports each completed command with one byte on a descriptor, then
// waits to be killed. Arguments: folder, seed, number of commands, bitmap, boundary file,
// report descriptor, and "traced" for the session of TracedRunScript.h instead (seed and
// number unused): reported once its first point is journalled and again after the run.

#include "export/BoundarySave.h"

#include "SessionScript.h"
#include "TracedRunScript.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 7 && !(argc == 8 && std::string(argv[7]) == "traced"))
        return 2;
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);
    const int report = std::atoi(argv[6]);
    if (::chdir(argv[1]) != 0)
        return 2;
    BoundaryDate = SessionScript::FixedDay;
    const auto steps = SessionScript::Steps(std::uint32_t(std::strtoul(argv[2], nullptr, 10)), std::atoi(argv[3]));
    SessionScript::Document doc;
    LineFollowing following;
    const auto reportDone = [report] {
        const char done = '.';
        return ::write(report, &done, 1) == 1;
    };
    try {
        StartDocument(doc.Ctx);
        if (argc == 8) {
            TracedRunScript::Begin(doc, following, argv[4], argv[5]);
            if (!reportDone())
                return 2;
            TracedRunScript::PressRun(doc, following);
            if (!reportDone())
                return 2;
        } else {
            for (const SessionScript::Step &step : steps) {
                SessionScript::Run(doc, step, argv[4], argv[5]);
                if (!reportDone())
                    return 2;
            }
        }
    } catch (const std::exception &error) {
        const char failed = 'E';
        (void)!::write(report, &failed, 1);
        return 3;
    }
    for (;;)
        ::pause();
}
