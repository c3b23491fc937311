#pragma once
// Parts of a path: the name messages give a file ("DIGITIZE.INI", "sheet.bmp") and the folder
// that holds it.

#include <cctype>
#include <string>
#include <string_view>

inline std::string FileNameOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path without the extension of its file name ("maps/Scan" for "maps/Scan.tif"); a dot in a
// folder's name, or leading a file's (".profile"), begins none.
inline std::string WithoutExtension(const std::string &path)
{
    const std::string name = FileNameOf(path);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return path;
    return path.substr(0, path.size() - (name.size() - dot));
}

// Whether `path` ends in `suffix` (given in lower case), the path's letters in any case:
// ".bdy" names "Sheet.BDY" too.
inline bool EndsInAnyCase(const std::string &path, std::string_view suffix)
{
    if (path.size() < suffix.size())
        return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - suffix.size() + i])) != suffix[i])
            return false;
    return true;
}

// "." for a bare name, "/" for a name in the root.
inline std::string FolderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
