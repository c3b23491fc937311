#include "calibration/CalibrationModel.h"

#include "errors/Errors.h"

#include <cmath>
#include <limits>

namespace {

// Pixel positions are 32-bit, so a sum of two differences of them needs 34 bits. We add them
// exactly in 64 bits: a 32-bit sum would wrap silently for corners far outside any real
// image and turn the slopes into nonsense. The sums are stored as 32-bit fields; one that does
// not fit there cannot describe a calibration (no image has such corners, the widgets limit
// positions to 24 bits) and is refused like a poor one rather than stored wrapped.
std::int64_t Difference(std::int32_t to, std::int32_t from)
{
    return std::int64_t{to} - std::int64_t{from};
}

bool FitsInt32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min()
        && value <= std::numeric_limits<std::int32_t>::max();
}

// A poor slope pair: both edges lean beyond 45 degrees the same way. Strict, so exactly 1
// and 1 (or -1 and -1) still pass; slopes beyond 1 in opposite directions pass too.
bool IsPoor(double dXdY, double dYdX)
{
    return (dXdY < -1 && dYdX < -1) || (dXdY > 1 && dYdX > 1);
}

// cos(arctan t) for t >= 0, as 1 / sqrt(1 + t^2) without leaving extended precision.
long double CosArcTan(double t)
{
    const long double wide = t;
    return 1.0L / sqrtl(1.0L + wide * wide);
}

// Length in pixels of the edge from `from` to `to`. Each difference fits 33 bits, so it and
// its square are exact in extended precision up to the square's rounding.
long double EdgeLength(const PixelPosition &from, const PixelPosition &to)
{
    const long double dx = static_cast<long double>(Difference(to.X, from.X));
    const long double dy = static_cast<long double>(Difference(to.Y, from.Y));
    return sqrtl(dx * dx + dy * dy);
}

CalibrationOutcome Refuse(DigitizerState &state)
{
    state.Calibrating = false;
    state.Calibrated = false;
    return CalibrationOutcome::Poor;
}

} // namespace

CalibrationOutcome ComputeCalibration(DigitizerState &state)
{
    state.Calibrated = state.SWSet && state.NESet && state.NWSet && state.SESet;
    if (!state.Calibrated)
        return CalibrationOutcome::Incomplete;

    const PixelPosition &sw = state.SWPixel;
    const PixelPosition &ne = state.NEPixel;
    const PixelPosition &nw = state.NWPixel;
    const PixelPosition &se = state.SEPixel;

    std::int64_t widthSum = Difference(se.X, sw.X) + Difference(ne.X, nw.X);
    std::int64_t heightSum = Difference(nw.Y, sw.Y) + Difference(ne.Y, se.Y);
    if (!FitsInt32(widthSum) || !FitsInt32(heightSum))
        return Refuse(state);
    // A zero sum (edges that cancel) becomes 1 so the slopes never divide by zero.
    if (widthSum == 0)
        widthSum = 1;
    if (heightSum == 0)
        heightSum = 1;
    state.WidthSum = static_cast<std::int32_t>(widthSum);
    state.HeightSum = static_cast<std::int32_t>(heightSum);
    state.Upright = state.HeightSum > 0;

    const std::int64_t columnDrift = Difference(nw.X, sw.X) + Difference(ne.X, se.X);
    const std::int64_t rowDrift = Difference(se.Y, sw.Y) + Difference(ne.Y, nw.Y);
    state.dXdY = StoreChecked(static_cast<long double>(columnDrift) / state.HeightSum);
    state.dYdX = StoreChecked(static_cast<long double>(rowDrift) / state.WidthSum);

    if (IsPoor(state.dXdY, state.dYdX))
        return Refuse(state);

    // Corners that coincide leave an edge of no length: its scale would be a division by
    // zero, and a calibration marked complete with stale scales must not be accepted.
    const long double bottomEdge = EdgeLength(sw, se);
    const long double leftEdge = EdgeLength(sw, nw);
    if (bottomEdge == 0 || leftEdge == 0)
        return Refuse(state);

    const long double eastingSpan =
        static_cast<long double>(state.MapNE.E1) - static_cast<long double>(state.MapSW.E0);
    const long double northingSpan =
        static_cast<long double>(state.MapNE.N1) - static_cast<long double>(state.MapSW.N0);
    const long double xScale = eastingSpan / bottomEdge * CosArcTan(std::fabs(state.dXdY));
    const long double yScale = northingSpan / leftEdge * CosArcTan(std::fabs(state.dYdX));

    // Both scales are rounded before either is stored, so a scale that overflows the stored
    // range (or a typed value that is not a number) refuses the calibration with the old
    // scales intact, as a poor one does.
    const double storedXScale = static_cast<double>(xScale);
    const double storedYScale = static_cast<double>(yScale);
    if (!std::isfinite(storedXScale) || !std::isfinite(storedYScale))
        return Refuse(state);
    state.XScale = storedXScale;
    state.YScale = storedYScale;
    return CalibrationOutcome::Accepted;
}

void PixelToMap(const DigitizerState &state, std::int32_t imageHeight, std::int32_t x,
                std::int32_t y, double &mapX, double &mapY)
{
    // Exact in 64 bits; equal to the 32-bit result for every position inside an image.
    const long double uprightY = static_cast<long double>(Difference(imageHeight, y));
    const long double column = x;
    const long double swX = state.SWPixel.X;
    const long double swY = state.SWPixel.Y;

    // The X result is stored in full before the Y result is begun: a fault in Y leaves X set.
    mapX = StoreChecked((column - (swX + (uprightY - swY) * state.dXdY)) * state.XScale);
    mapX = state.Upright ? StoreChecked(static_cast<long double>(state.MapSW.E0) + mapX)
                         : StoreChecked(static_cast<long double>(state.MapSW.E0) - mapX);

    mapY = StoreChecked((uprightY - (swY + (column - swX) * state.dYdX)) * state.YScale);
    mapY = state.Upright ? StoreChecked(static_cast<long double>(state.MapSW.N0) + mapY)
                         : StoreChecked(static_cast<long double>(state.MapSW.N0) - mapY);
}

void InstallDerivedFigures(DigitizerState &state, const DerivedFigures &figures)
{
    state.WidthSum = figures.WidthSum;
    state.HeightSum = figures.HeightSum;
    state.Upright = figures.Upright;
    state.dXdY = figures.dXdY;
    state.dYdX = figures.dYdX;
    state.XScale = figures.XScale;
    state.YScale = figures.YScale;
    state.Calibrated = true;
}
