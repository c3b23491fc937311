#pragma once
// The words recovery uses for a session's points, its map and its kept copies, in the start-up
// question and the messages around it.

#include "picture/PictureIdentity.h"
#include "recovery/UnsavedPoints.h"

#include <cstdint>
#include <string>

// "24 points that were not saved", "26 points, 3 of them not saved", "3 points, all of them
// saved, and 1 saved point removed by Undo".
std::string PointsText(const SessionPoints &points);

// The map as the user finds it: the path with its folder, taken from the work folder (ending in
// '/') when it is relative.
std::string FullMapPath(const std::string &workDir, const std::string &path);

// "The last session ended with <points> (<map>). Recover them?", saying too how many damaged
// records follow them (the journal kept whole in generation `kept`), and when the record cannot
// tell whether the map has changed.
std::string RecoverQuestion(const SessionPoints &points, const std::string &mapPath, std::int64_t setAside, int kept,
                            bool pictureKnown,
                            bool editsUnsaved = false);

// "The points of the last session are kept in digtemp.$$$.<kept>."
std::string KeptAsideText(int kept);

// "<map> can no longer be opened (<reason>). " and what became of the points.
std::string CannotOpenText(const std::string &mapPath, const std::string &reason, const std::string &keptText);

// The picture under the map's name is another than the session's: says how, and asks whether
// to choose the session's picture.
std::string WrongPictureQuestion(const std::string &mapPath, const PictureIdentity &found,
                                 const PictureIdentity &expected);
