/*
 * Records a CRS in GDAL's .aux.xml note by setting it on the picture opened read-only, so that
 * closing the dataset at the end of the inner block writes the note. Afterwards, the note's
 * existence is the only check made.
 */
#include "georeferencing/ScanSystemNote.h"

#include "crs/GdalLibrary.h"
#include "georeferencing/GdalDataset.h"

#include <gdal.h>
#include <ogr_spatialref.h>

#include <sys/stat.h>

std::optional<std::string> NoteSystemForGdal(const std::string &picturePath, const CoordinateSystem &crs)
{
    EnsureGdal();
    const std::string notePath = picturePath + ".aux.xml";
    {
        // Read-only, GDAL keeps what is set in its note, written when the picture is closed.
        GdalDataset dataset(GDALOpenEx(picturePath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr,
                                       nullptr));
        if (!dataset)
            return std::nullopt;
        const auto reference = OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference *>(&crs.Reference()));
        if (GDALSetSpatialRef(dataset.get(), reference) != CE_None)
            return std::nullopt;
    }
    // Runs after the dataset is closed, once the note has been written if it was.
    struct stat status {};
    if (::stat(notePath.c_str(), &status) != 0)
        return std::nullopt;
    return notePath;
}
