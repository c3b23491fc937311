/*
 * Builds the English sentences recovery shows. PointsText describes a session's point counts, and
 * RecoverQuestion builds the start-up question around it. The other functions phrase the kept
 * journal copy, a map that can no longer be opened and a map holding another picture. Each
 * function only joins strings, with Count choosing the singular or plural noun.
 */
#include "recovery/RecoveryTexts.h"

#include "recovery/KeptSessions.h"

namespace {

std::string Count(std::int64_t count, const std::string &one, const std::string &many)
{
    // Singular only for exactly 1: Count(1, "point", "points") gives "1 point", while 0 and 2 give
    // "0 points" and "2 points".
    return count == 1 ? "1 " + one : std::to_string(count) + " " + many;
}

std::string Size(const PictureIdentity &picture)
{
    return std::to_string(picture.Width) + " x " + std::to_string(picture.Height);
}

} // namespace

std::string PointsText(const SessionPoints &points)
{
    std::string text;
    // The all-unsaved case is tested before the none-unsaved case. For 26 points with 3 not saved,
    // the last branch gives "26 points, 3 of them not saved".
    if (points.NotSaved == points.Points)
        text = points.Points == 1 ? "1 point that was not saved"
                                  : std::to_string(points.Points) + " points that were not saved";
    else if (points.NotSaved == 0)
        text = points.Points == 1 ? "1 point, saved" : std::to_string(points.Points) + " points, all of them saved";
    else
        text = Count(points.Points, "point", "points") + ", " + std::to_string(points.NotSaved) + " of them not saved";
    if (points.UndoneSaved > 0)
        text += ", and " + Count(points.UndoneSaved, "saved point", "saved points") + " removed by Undo";
    return text;
}

std::string FullMapPath(const std::string &workDir, const std::string &path)
{
    // Empty and absolute paths pass through unchanged; a relative path is appended to workDir as
    // is, so workDir must end in '/': "/work/" with "maps/a.bmp" gives "/work/maps/a.bmp".
    return path.empty() || path.front() == '/' ? path : workDir + path;
}

std::string RecoverQuestion(const SessionPoints &points, const std::string &mapPath, std::int64_t setAside, int kept,
                            bool pictureKnown, bool editsUnsaved)
{
    std::string text = "The last session ended with " + PointsText(points) + " (" + mapPath + ").";
    // Said only when every point is saved, since otherwise PointsText already reports unsaved
    // points.
    if (editsUnsaved && points.AllSaved())
        text += " Its points were changed since the last Save.";
    if (setAside > 0)
        text += " After them the journal holds " + Count(setAside, "damaged record", "damaged records")
              + ", which cannot be recovered; the whole journal is kept in " + KeptJournalName(kept) + ".";
    if (!pictureKnown)
        text += " Its recovery record, from an earlier version of the program, cannot tell whether the map has"
                " changed since.";
    return text + " Recover them?";
}

std::string KeptAsideText(int kept)
{
    return "The points of the last session are kept in " + KeptJournalName(kept) + ".";
}

std::string CannotOpenText(const std::string &mapPath, const std::string &reason, const std::string &keptText)
{
    return mapPath + " can no longer be opened (" + reason + "). " + keptText;
}

std::string WrongPictureQuestion(const std::string &mapPath, const PictureIdentity &found,
                                 const PictureIdentity &expected)
{
    // Equal sizes mean only the pixels differ, so the text says so; otherwise it names both sizes.
    const std::string how = found.Width == expected.Width && found.Height == expected.Height
                                ? "it has their picture's size, " + Size(found) + " pixels, but other pixels"
                                : "it is " + Size(found) + " pixels, and theirs was " + Size(expected);
    return mapPath + " is not the picture the session's points were digitized on: " + how
         + ". Choose their picture?";
}
