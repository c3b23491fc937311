#pragma once
// The words recovery uses for a session's points and its map, in the start-up question and the
// messages around it.

#include "recovery/UnsavedPoints.h"

#include <string>

// "24 points that were not saved", "26 points, 3 of them not saved", "3 points, all of them
// saved, and 1 saved point removed by Undo".
std::string PointsText(const SessionPoints &points);

// The map as the user finds it: the path with its folder, taken from the work folder (ending in
// '/') when it is relative.
std::string FullMapPath(const std::string &workDir, const std::string &path);

// "The last session ended with <points> (<map>). Recover them?"
std::string RecoverQuestion(const SessionPoints &points, const std::string &mapPath);
