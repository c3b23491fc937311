#include "companion/CompanionFile.h"

std::string CompanionPathFor(const std::string &boundaryFilePath)
{
    return boundaryFilePath + ".gpkg";
}
