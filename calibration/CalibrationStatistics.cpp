/*
 * Turns the calibration held in DigitizerState into the twelve figure texts that the statistics
 * dialog shows, and builds the two header lines of the boundary file from those same texts.
 * Statistics1Click ties these together. It refuses when nothing is calibrated, builds the texts,
 * writes the header lines only while HeaderPending is set and then clears the flag, and passes the
 * texts, an optional corner check and the origin text to the dialog.
 */
#include "calibration/CalibrationStatistics.h"

#include "calibration/CalibrationCheck.h"

#include "app/DigitizerContext.h"
#include "app/text/FixedText.h"

#include <cstddef>

namespace {

// Positions in StatisticsTexts, which starts at Label12.
enum Figure : std::size_t {
    // The values 0 to 11 index StatisticsTexts, and the dialog gives texts[0] to texts[11] to
    // Label12 to Label23 in this same order, so the order here must not change.
    Label12, Label13, Label14, Label15,
    Label16, Label17, Label18, Label19,
    Label20, Label21, Label22, Label23,
};

std::string CoordinateText(double value)
{
    // Only co-ordinates pass through TrimLeading; the slope and scale texts keep whatever
    // FixedText puts before the digits.
    return TrimLeading(FixedText(value, 10, 4));
}

std::string SlopeText(double value)
{
    return FixedText(value, 10, 6);
}

// Map units per thousand pixels. The product stays in extended precision: rounding it to a
// double first could move the fourth decimal the user reads.
std::string ScaleText(double scale)
{
    // For example, a scale of 0.0125 map units per pixel reads as 12.5000.
    return FixedText(static_cast<long double>(scale) * 1000.0L, 10, 4);
}

std::string JoinFour(const StatisticsTexts &texts, std::size_t first)
{
    // Joins four consecutive entries with single spaces, so first may be at most Label20; Label12
    // and Label16 are the only callers.
    return texts[first] + " " + texts[first + 1] + " " + texts[first + 2] + " " + texts[first + 3];
}

} // namespace

StatisticsTexts StatisticsFigureTexts(const DigitizerState &state)
{
    StatisticsTexts texts;
    texts[Label12] = std::to_string(state.SWPixel.X);
    texts[Label13] = std::to_string(state.SWPixel.Y);
    texts[Label14] = std::to_string(state.NEPixel.X);
    texts[Label15] = std::to_string(state.NEPixel.Y);
    texts[Label16] = CoordinateText(state.MapSW.E0);
    texts[Label17] = CoordinateText(state.MapSW.N0);
    texts[Label18] = CoordinateText(state.MapNE.E1);
    texts[Label19] = CoordinateText(state.MapNE.N1);
    texts[Label20] = ScaleText(state.XScale);
    texts[Label21] = ScaleText(state.YScale);
    texts[Label22] = SlopeText(state.dXdY);
    texts[Label23] = SlopeText(state.dYdX);
    return texts;
}

std::string ComposeBitmapHeaderLine(const StatisticsTexts &texts)
{
    return "{ BitMap calibration co-ordinates:    " + JoinFour(texts, Label12) + " }";
}

std::string ComposeMapHeaderLine(const StatisticsTexts &texts)
{
    return "{ Map calibration co-ordinates: " + JoinFour(texts, Label16) + " }";
}

std::string CalibrationOriginText(const DigitizerState &state)
{
    std::string text = state.MapCoordinateSystem
                           ? "Coordinate system: " + state.MapCoordinateSystem->Title()
                           : std::string("Coordinate system: unknown grid (none named)");
    // A non-empty CalibrationSource marks a calibration taken from the picture's georeferencing,
    // and the same test turns off the corner check below.
    if (!state.CalibrationSource.empty())
        text += "\nCalibrated from the picture's own georeferencing (" + state.CalibrationSource + ")";
    return text;
}

void Statistics1Click(DigitizerContext &context)
{
    DigitizerState &state = context.State;
    // Nothing is composed here, so HeaderPending stays set until a calibrated call.
    if (!state.Calibrated) {
        context.Prompts.MessageDlg("Not calibrated", MessageKind::Error, ButtonOK);
        return;
    }
    const StatisticsTexts texts = StatisticsFigureTexts(state);
    // Composed once per accepted calibration, so the header repeats the figures shown then.
    if (state.HeaderPending) {
        state.BitmapHeaderLine = ComposeBitmapHeaderLine(texts);
        state.MapHeaderLine = ComposeMapHeaderLine(texts);
        state.HeaderPending = false;
    }
    // A calibration from georeferencing has no clicked NW and SE corners to check.
    const auto check = state.CalibrationSource.empty() ? CheckCalibration(state) : std::nullopt;
    // A nullopt check hides the check group; the check figures are formatted for the calibration's
    // degree or kilometre units.
    context.Prompts.ExecuteStatisticsDlg(
        texts, check ? std::optional(CalibrationCheckFigureTexts(*check, state.DegreeUnits)) : std::nullopt,
        CalibrationOriginText(state));
}
