#include "recovery/RecoveryTexts.h"

namespace {

std::string Count(std::int64_t count, const std::string &one, const std::string &many)
{
    return count == 1 ? "1 " + one : std::to_string(count) + " " + many;
}

} // namespace

std::string PointsText(const SessionPoints &points)
{
    std::string text;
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
    return path.empty() || path.front() == '/' ? path : workDir + path;
}

std::string RecoverQuestion(const SessionPoints &points, const std::string &mapPath)
{
    return "The last session ended with " + PointsText(points) + " (" + mapPath + "). Recover them?";
}
