// The child of the editing kill test: in the folder it is given, opens and calibrates the sheet
// and runs a session of clicks and edits (EditingScript.h), reporting each completed step with
// one byte on a descriptor, then waits to be killed. Arguments: folder, seed, number of steps,
// bitmap, report descriptor.

#include "EditingScript.h"

#include <QCoreApplication>

#include <cstdlib>
#include <exception>

#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc != 6)
        return 2;
    QCoreApplication application(argc, argv);
    const int report = std::atoi(argv[5]);
    if (::chdir(argv[1]) != 0)
        return 2;
    const auto steps
        = EditingScript::Steps(std::uint32_t(std::strtoul(argv[2], nullptr, 10)), std::atoi(argv[3]), false);
    EditingScript::Document doc;
    const auto reportDone = [report](char done) { return ::write(report, &done, 1) == 1; };
    try {
        EditingScript::Begin(doc, argv[4]);
        if (!reportDone('B'))
            return 2;
        for (const EditingScript::Step &step : steps) {
            EditingScript::Run(doc, step);
            if (!reportDone('.'))
                return 2;
        }
    } catch (const std::exception &) {
        reportDone('E');
        return 3;
    }
    for (;;)
        ::pause();
}
