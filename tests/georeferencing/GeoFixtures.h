#pragma once
// Small pictures for the georeferencing tests, made with GDAL in a test's temporary folder:
// pixels that differ from place to place (so a shifted, flipped or re-encoded copy shows), and
// whatever georeferencing each case needs.

#include "crs/CoordinateSystem.h"
#include "crs/GdalLibrary.h"
#include "georeferencing/GdalDataset.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace GeoFixtures {

inline std::string Path(const QString &path)
{
    return path.toStdString();
}

// The path of `name` in `folder`, as the program's functions take it.
inline std::string In(const QDir &folder, const QString &name)
{
    return folder.filePath(name).toStdString();
}

// A picture in memory: `bands` bands of bytes below `levels`, with a pattern that is different
// in every row and column (a pseudo-random one from a fixed seed), and a palette when asked.
inline GdalDataset MemoryPicture(int width, int height, int bands, int levels,
                                 const std::vector<std::array<short, 3>> &palette = {})
{
    EnsureGdal();
    GdalDataset dataset(GDALCreate(GDALGetDriverByName("MEM"), "", width, height, bands, GDT_Byte, nullptr));
    std::uint32_t state = 12345;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int band = 1; band <= bands; ++band) {
        GDALRasterBandH handle = GDALGetRasterBand(dataset.get(), band);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                const unsigned value = (state >> 24) % static_cast<unsigned>(levels);
                row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
            }
            if (GDALRasterIO(handle, GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_Byte, 0, 0) != CE_None)
                qFatal("cannot fill a picture in memory");
        }
    }
    if (!palette.empty()) {
        GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
        for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
            const GDALColorEntry entry {palette[i][0], palette[i][1], palette[i][2], 255};
            GDALSetColorEntry(table, i, &entry);
        }
        GDALSetRasterColorTable(GDALGetRasterBand(dataset.get(), 1), table);
        GDALDestroyColorTable(table);
    }
    return dataset;
}

inline void Georeference(GDALDatasetH dataset, const std::optional<std::array<double, 6>> &geoTransform,
                         const std::optional<CoordinateSystem> &crs)
{
    if (geoTransform) {
        std::array<double, 6> gt = *geoTransform;
        GDALSetGeoTransform(dataset, gt.data());
    }
    if (crs) {
        auto *reference = const_cast<OGRSpatialReference *>(&crs->Reference()); // GDAL copies it
        GDALSetSpatialRef(dataset, OGRSpatialReference::ToHandle(reference));
    }
}

// Writes `dataset` as `path` with a GDAL driver ("GTiff", "PNG", "JPEG", "BMP").
inline void Save(GDALDatasetH dataset, const char *driver, const QString &path,
                 const QStringList &options = {})
{
    CPLStringList list;
    for (const QString &option : options)
        list.AddString(option.toUtf8().constData());
    GdalDataset written(GDALCreateCopy(GDALGetDriverByName(driver), path.toUtf8().constData(), dataset,
                                       FALSE, list.List(), nullptr, nullptr));
    if (!written)
        qFatal("cannot write the fixture %s: %s", qPrintable(path), TakeGdalMessage().c_str());
}

inline void WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline GdalDataset Open(const QString &path)
{
    EnsureGdal();
    return GdalDataset(GDALOpenEx(path.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                  nullptr, nullptr));
}

// A geotransform of a scan at `metresPerPixel` with its top-left corner at (east, north),
// turned `degrees` anticlockwise, each row of pixels set `shear` of a column step further on
// than the one above it, and north at the top, or at the bottom when `mirrored`.
inline std::array<double, 6> Turned(double east, double north, double metresPerPixel, double degrees,
                                    double shear = 0, bool mirrored = false)
{
    const double turn = degrees * M_PI / 180;
    const double c = std::cos(turn) * metresPerPixel;
    const double s = std::sin(turn) * metresPerPixel;
    const double flip = mirrored ? -1 : 1;
    // A step along a row goes (c, s); a step down a column (s, -c), plus the shear along the row.
    return {east, c, flip * s + shear * c, north, s, -flip * c + shear * s};
}

// How far apart, in pixels of `gt`, two map positions (in the units of `gt`) are.
inline double PixelsApart(const std::array<double, 6> &gt, double x1, double y1, double x2, double y2)
{
    std::array<double, 6> inverse {};
    std::array<double, 6> forward = gt;
    if (!GDALInvGeoTransform(forward.data(), inverse.data()))
        qFatal("a fixture's geotransform has no inverse");
    double c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    GDALApplyGeoTransform(inverse.data(), x1, y1, &c1, &r1);
    GDALApplyGeoTransform(inverse.data(), x2, y2, &c2, &r2);
    return std::hypot(c1 - c2, r1 - r2);
}

} // namespace GeoFixtures
