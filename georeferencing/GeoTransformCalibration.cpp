#include "georeferencing/GeoTransformCalibration.h"

#include "errors/Errors.h"

#include <cmath>

namespace {

constexpr long double MetresPerKilometre = 1000;
// A slope this steep is 0.00006 degrees from a quarter turn; beyond it a stored slope's rounding
// moves pixels far from the top of the tallest picture.
constexpr long double QuarterTurnSlope = 1e6;

// The map position, in calibration units, of the centre of pixel (x, upright y).
struct MapPoint {
    long double Easting;
    long double Northing;
};

double StoredFigure(long double value)
{
    const double stored = static_cast<double>(value);
    if (!std::isfinite(stored))
        throw DigitizerError("The picture's georeferencing gives figures too large for a calibration");
    return stored;
}

// ComputeCalibration's edge sums, with its rule that a zero sum counts as 1.
std::int32_t EdgeSum(std::int32_t pixels)
{
    const std::int64_t sum = 2 * (std::int64_t {pixels} - 1);
    return sum == 0 ? 1 : static_cast<std::int32_t>(sum);
}

} // namespace

GeoreferencedCalibration CalibrationFromGeoTransform(const PictureGeoreference &georeference,
                                                     std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        throw DigitizerError("A picture without pixels cannot be calibrated");
    const std::array<double, 6> &gt = georeference.GeoTransform;
    for (const double value : gt)
        if (!std::isfinite(value))
            throw DigitizerError("The picture's georeferencing holds a figure that is not a number");

    GeoreferencedCalibration calibration;
    calibration.DegreeUnits = georeference.Crs && georeference.Crs->IsGeographic();
    const long double toMapUnits =
        georeference.Crs ? 1.0L / georeference.Crs->FromMapUnits() : 1.0L / MetresPerKilometre;

    // The map's rates of change along a row (X) and up a column (upright y, against GDAL's row).
    const long double eastAlongRow = gt[1] * toMapUnits;
    const long double eastUpColumn = -gt[2] * toMapUnits;
    const long double northAlongRow = gt[4] * toMapUnits;
    const long double northUpColumn = -gt[5] * toMapUnits;
    // Within a hair of a quarter turn the slopes grow so large that PixelToMap's sums lose the
    // column itself: that is a quarter turn too.
    const auto steep = [](long double across, long double along) {
        return along == 0 || fabsl(across) > QuarterTurnSlope * fabsl(along);
    };
    if (steep(eastUpColumn, eastAlongRow) || steep(northAlongRow, northUpColumn))
        throw DigitizerError("The picture's georeferencing turns it a quarter turn, with its rows "
                             "running north-south, which a calibration cannot hold");
    if (eastAlongRow * northUpColumn - eastUpColumn * northAlongRow == 0)
        throw DigitizerError("The picture's georeferencing flattens it onto a line");

    // PixelToMap, upright: E = E0 + (X - SW.X - (y - SW.Y) dXdY) XScale, likewise N; so the
    // scales are the rates along the picture's own axes and the slopes their cross terms.
    calibration.Upright = true;
    calibration.XScale = StoredFigure(eastAlongRow);
    calibration.YScale = StoredFigure(northUpColumn);
    // A square scan leans neither way: + 0 keeps the statistics from showing "-0.000000".
    calibration.dXdY = StoredFigure(-eastUpColumn / eastAlongRow + 0.0L);
    calibration.dYdX = StoredFigure(-northAlongRow / northUpColumn + 0.0L);
    if ((calibration.dXdY < -1 && calibration.dYdX < -1) || (calibration.dXdY > 1 && calibration.dYdX > 1))
        throw DigitizerError("The picture's georeferencing leans both its edges more than 45 degrees "
                             "the same way, which calibration refuses as poor");

    calibration.SWPixel = {0, 1};
    calibration.SEPixel = {width - 1, 1};
    calibration.NWPixel = {0, height};
    calibration.NEPixel = {width - 1, height};
    calibration.WidthSum = EdgeSum(width);
    calibration.HeightSum = EdgeSum(height);

    const auto mapAt = [&](const PixelPosition &pixel) {
        // The pixel's centre in GDAL's terms: column X + 0.5, row (height - y) + 0.5.
        const long double column = pixel.X + 0.5L;
        const long double row = static_cast<long double>(height) - pixel.Y + 0.5L;
        return MapPoint {(gt[0] + column * gt[1] + row * gt[2]) * toMapUnits,
                         (gt[3] + column * gt[4] + row * gt[5]) * toMapUnits};
    };
    const MapPoint sw = mapAt(calibration.SWPixel);
    const MapPoint ne = mapAt(calibration.NEPixel);
    calibration.E0 = StoredFigure(sw.Easting);
    calibration.N0 = StoredFigure(sw.Northing);
    calibration.E1 = StoredFigure(ne.Easting);
    calibration.N1 = StoredFigure(ne.Northing);
    return calibration;
}

std::array<double, 6> GeoTransformOfCalibration(const CalibrationFigures &figures,
                                                std::int32_t imageHeight, double toCrsUnits)
{
    // PixelToMap with sign s = +1 upright, -1 not:
    //   E = E0 + s XScale (X - SW.X) - s XScale dXdY (y - SW.Y)
    //   N = N0 + s YScale (y - SW.Y) - s YScale dYdX (X - SW.X)
    // with y = height - screen row; the centre of the pixel at (X, row) is GDAL's
    // (X + 0.5, row + 0.5), so X = column - 0.5 and y = height + 0.5 - row.
    const long double sign = figures.Upright ? 1 : -1;
    const long double xScale = sign * figures.XScale;
    const long double yScale = sign * figures.YScale;
    // X - SW.X at column 0, and y - SW.Y at row 0.
    const long double left = -0.5L - figures.SWPixel.X;
    const long double top = imageHeight + 0.5L - static_cast<long double>(figures.SWPixel.Y);
    const long double units = toCrsUnits;

    const long double eastAlongRow = xScale;
    const long double eastDownColumn = xScale * figures.dXdY;
    const long double northAlongRow = -yScale * figures.dYdX;
    const long double northDownColumn = -yScale;
    const long double east = figures.E0 + xScale * left - xScale * figures.dXdY * top;
    const long double north = figures.N0 + yScale * top - yScale * figures.dYdX * left;

    return {StoreChecked(east * units),          StoreChecked(eastAlongRow * units),
            StoreChecked(eastDownColumn * units), StoreChecked(north * units),
            StoreChecked(northAlongRow * units),  StoreChecked(northDownColumn * units)};
}
