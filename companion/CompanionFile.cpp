#include "companion/CompanionFile.h"

#include <cctype>
#include <string_view>

std::string CompanionPathFor(const std::string &boundaryFilePath)
{
    return boundaryFilePath + ".gpkg";
}

bool IsCompanionPath(const std::string &path)
{
    constexpr std::string_view Suffix = ".bdy.gpkg";
    if (path.size() < Suffix.size())
        return false;
    for (std::size_t i = 0; i < Suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - Suffix.size() + i])) != Suffix[i])
            return false;
    return true;
}
