#pragma once
// The program's icon, a map sheet under a cross-hair, drawn at the sizes a desktop asks for.
// It lives in the program's embedded resources (resources/qorn.qrc) under :/icons/.

#include <QIcon>

// Makes the embedded resources available. They are linked from a static library, so nothing
// would pull them into the program unless someone asks for them by name; call before reading
// any :/icons/ path. Calling it again does no harm.
void LoadProgramResources();

// The icon with every drawn size: for the windows' title bars and the task bar.
QIcon ProgramIcon();
