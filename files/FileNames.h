#pragma once
// The last part of a path, as messages name a file: "DIGITIZE.INI", "sheet.bmp".

#include <string>

inline std::string FileNameOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
