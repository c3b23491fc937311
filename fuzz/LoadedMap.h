#pragma once
// The picture the targets that run commands digitize on: a 64 x 48 grey bitmap in the fuzz
// folder, loaded once for the whole run (loading it per input would only measure Open), with
// its drawing surface as Open leaves it each time it is asked for.

#include "view/MapPicture.h"

#include <string>

MapPicture &LoadedMap();

// Where the bitmap lies, as the Open dialog would name it.
std::string LoadedMapPath();
