/*
 * Builds the program icon from the embedded PNG files, one for each size.
 */
#include "help/ProgramIcon.h"

#include <QString>

void LoadProgramResources()
{
    Q_INIT_RESOURCE(qorn);
}

QIcon ProgramIcon()
{
    LoadProgramResources();
    QIcon icon;
    // Each file is added under its own size, so 48 gives 48x48.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/qorn-digitizer-%1.png").arg(size), QSize(size, size));
    return icon;
}
