#include "calibration/CalibrationCheck.h"

#include "app/text/FixedText.h"
#include "calibration/CalibrationModel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// Where `corner` (upright) lands on the map, against where the typed corners put it. The image
// height does not matter to the calibration: any height, with the row counted down from it,
// gives the same upright row.
std::optional<CornerMisfit> MisfitOf(const DigitizerState &state, const PixelPosition &corner,
                                     double expectedEast, double expectedNorth)
{
    const std::int32_t height = std::numeric_limits<std::int32_t>::max();
    const std::int64_t row = std::int64_t{height} - corner.Y;
    if (row < std::numeric_limits<std::int32_t>::min() || row > height)
        return std::nullopt;
    double east = 0;
    double north = 0;
    PixelToMap(state, height, corner.X, static_cast<std::int32_t>(row), east, north);
    CornerMisfit misfit;
    misfit.East = east - expectedEast;
    misfit.North = north - expectedNorth;
    // Map units per pixel along each axis are the scales; an axis without extent tells nothing.
    const double across = state.XScale != 0 ? misfit.East / state.XScale : 0;
    const double along = state.YScale != 0 ? misfit.North / state.YScale : 0;
    misfit.Pixels = std::hypot(across, along);
    if (!std::isfinite(misfit.East) || !std::isfinite(misfit.North) || !std::isfinite(misfit.Pixels))
        return std::nullopt;
    return misfit;
}

double RootMeanSquare(double a, double b)
{
    return std::sqrt((a * a + b * b) / 2);
}

std::string PixelsText(double pixels)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", pixels);
    return text;
}

std::string MapText(double value, bool degrees)
{
    // Tenths of a metre in kilometres; about a tenth of a metre in degrees too.
    std::string text = FixedText(value, 10, degrees ? 6 : 4);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

// Beyond the limit as the user reads it: a misfit shown as "2.0" gets no warning.
bool FarOff(const CornerMisfit &misfit)
{
    return std::round(misfit.Pixels * 10) / 10 > MisfitWarningPixels;
}

std::string Warning(const char *corner, const CornerMisfit &misfit)
{
    return std::string("The ") + corner + " corner is " + PixelsText(misfit.Pixels)
        + " pixels from where the SW and NE corners put it: check the clicks";
}

} // namespace

std::optional<CalibrationCheck> CheckCalibration(const DigitizerState &state)
{
    if (!state.Calibrated)
        return std::nullopt;
    try {
        const auto nw = MisfitOf(state, state.NWPixel, state.MapSW.E0, state.MapNE.N1);
        const auto se = MisfitOf(state, state.SEPixel, state.MapNE.E1, state.MapSW.N0);
        if (!nw || !se)
            return std::nullopt;
        CalibrationCheck check{*nw, *se, {}};
        check.RootMeanSquare.East = RootMeanSquare(nw->East, se->East);
        check.RootMeanSquare.North = RootMeanSquare(nw->North, se->North);
        check.RootMeanSquare.Pixels = RootMeanSquare(nw->Pixels, se->Pixels);
        return check;
    } catch (const std::exception &) {
        // A calibration at the edge of the number range: it stands, unchecked.
        return std::nullopt;
    }
}

std::string MisfitWarning(const CalibrationCheck &check, const std::string &separator)
{
    std::string warning;
    if (FarOff(check.NW))
        warning = Warning("NW", check.NW);
    if (FarOff(check.SE))
        warning += (warning.empty() ? "" : separator) + Warning("SE", check.SE);
    return warning;
}

CalibrationCheckTexts CalibrationCheckFigureTexts(const CalibrationCheck &check, bool degrees)
{
    CalibrationCheckTexts texts;
    texts.EastHeading = degrees ? "Longitude" : "Easting";
    texts.NorthHeading = degrees ? "Latitude" : "Northing";
    const CornerMisfit *rows[] = {&check.NW, &check.SE, &check.RootMeanSquare};
    for (std::size_t row = 0; row < texts.Rows.size(); ++row)
        texts.Rows[row] = {MapText(rows[row]->East, degrees), MapText(rows[row]->North, degrees),
                           PixelsText(rows[row]->Pixels)};
    texts.Warning = MisfitWarning(check, "\n");
    return texts;
}
