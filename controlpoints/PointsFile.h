#pragma once
// The georeferencer's .points file, so that control points travel to and from QGIS:
//   #CRS: <WKT>                                   (optional)
//   mapX,mapY,sourceX,sourceY,enable,dX,dY,residual
//   <one row per point>
// The older header without dX, dY and residual is read too (as is pixelX, pixelY for
// sourceX, sourceY); columns are found by their names. sourceY is the negative of the image
// row, as the georeferencer counts rows upwards from the top edge. The map co-ordinates are in
// the CRS's own units: the calibration's units times `toCrsUnits`
// (CoordinateSystem::FromMapUnits(), 1000 for kilometres to metres).

#include "controlpoints/ControlPoint.h"
#include "controlpoints/ControlPointFit.h"

#include <string>
#include <string_view>
#include <vector>

struct PointsFileContents {
    std::string CrsWkt; // empty: no #CRS line
    std::vector<ControlPoint> Points;
};

// The file's text. dX, dY and residual are the points' residuals in pixels when `residuals`
// (one per point) is given, else 0.
std::string PointsFileText(const PointsFileContents &contents, double toCrsUnits = 1,
                           const std::vector<PointResidual> *residuals = nullptr);
// Raises DigitizerError naming the line that cannot be read.
PointsFileContents ParsePointsFileText(std::string_view text, double toCrsUnits = 1);

// Written whole or not at all (ReplacingFile); InOutError as ReplacingFile raises it.
void WritePointsFile(const std::string &path, const PointsFileContents &contents,
                     double toCrsUnits = 1, const std::vector<PointResidual> *residuals = nullptr);
// InOutError or NotRegularFileError when the file cannot be read, DigitizerError as the parse.
PointsFileContents ReadPointsFile(const std::string &path, double toCrsUnits = 1);
