/*
 * Derives a companion's name from its boundary file's name and recognises such names.
 */
#include "companion/CompanionFile.h"

#include "files/FileNames.h"

std::string CompanionPathFor(const std::string &boundaryFilePath)
{
    return boundaryFilePath + ".gpkg";
}

bool IsCompanionPath(const std::string &path)
{
    return EndsInAnyCase(path, ".bdy.gpkg");
}
