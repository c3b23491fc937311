#include "calibration/CalibrationCheck.h"

#include "app/text/FixedText.h"
#include "errors/Errors.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

struct PixelOffset {
    std::int64_t X = 0;
    std::int64_t Y = 0;
};

// Where `corner` lies from the point `a` + `b` - `opposite`, the fourth corner of the
// parallelogram the other three make. Exact: each component fits 34 bits.
PixelOffset ClosureMisfit(const PixelPosition &corner, const PixelPosition &a, const PixelPosition &b,
                          const PixelPosition &opposite)
{
    return {std::int64_t{corner.X} - (std::int64_t{a.X} + b.X - opposite.X),
            std::int64_t{corner.Y} - (std::int64_t{a.Y} + b.Y - opposite.Y)};
}

// The misfit in map units is what PixelToMap makes of the offset: its change between the point
// the other corners give and the clicked one. PixelToMap is linear in the pixel, so the change
// is the offset through the slopes and scales alone, free of the large co-ordinates that a
// difference of two map positions would cancel.
CornerMisfit MisfitOf(const DigitizerState &state, PixelOffset offset)
{
    const long double across = static_cast<long double>(offset.X);
    const long double up = static_cast<long double>(offset.Y);
    const long double sign = state.Upright ? 1.0L : -1.0L;
    CornerMisfit misfit;
    misfit.East = StoreChecked(sign * (across - up * state.dXdY) * state.XScale);
    misfit.North = StoreChecked(sign * (up - across * state.dYdX) * state.YScale);
    misfit.Pixels = StoreChecked(sqrtl(across * across + up * up));
    return misfit;
}

double RootMeanSquare(double a, double b)
{
    return static_cast<double>(sqrtl((static_cast<long double>(a) * a + static_cast<long double>(b) * b) / 2));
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

} // namespace

std::optional<CalibrationCheck> CheckCalibration(const DigitizerState &state)
{
    if (!state.Calibrated)
        return std::nullopt;
    try {
        const PixelPosition &sw = state.SWPixel;
        const PixelPosition &ne = state.NEPixel;
        CalibrationCheck check;
        check.NW = MisfitOf(state, ClosureMisfit(state.NWPixel, sw, ne, state.SEPixel));
        check.SE = MisfitOf(state, ClosureMisfit(state.SEPixel, sw, ne, state.NWPixel));
        check.RootMeanSquare.East = RootMeanSquare(check.NW.East, check.SE.East);
        check.RootMeanSquare.North = RootMeanSquare(check.NW.North, check.SE.North);
        check.RootMeanSquare.Pixels = RootMeanSquare(check.NW.Pixels, check.SE.Pixels);
        return check;
    } catch (const FloatingPointError &) {
        // A calibration at the edge of the number range: it stands, unchecked.
        return std::nullopt;
    }
}

std::string MisfitWarning(const CalibrationCheck &check)
{
    // Both corners lie equally far off by construction; the larger stands for both should
    // rounding ever part them.
    const CornerMisfit &worst = check.NW.Pixels >= check.SE.Pixels ? check.NW : check.SE;
    if (!FarOff(worst))
        return {};
    return "The four corner clicks disagree by " + PixelsText(worst.Pixels)
        + " pixels: one of them is off. Check the clicks";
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
    texts.Warning = MisfitWarning(check);
    return texts;
}
