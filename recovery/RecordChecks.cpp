/*
 * Checks journal records read back during recovery. SoundRecordCount walks the journal while
 * tracking where each segment begins, and stops at the first record that fails a check.
 * Conversions are recomputed with PixelToMap under the recorded calibration, restored into a
 * scratch DigitizerState.
 */
#include "recovery/RecordChecks.h"

#include "app/DigitizerState.h"
#include "calibration/CalibrationModel.h"
#include "errors/Errors.h"
#include "recovery/RestoreDocument.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

bool SameBits(double a, double b)
{
    // Comparing bit patterns makes the test exact: 0.0 and -0.0 differ, and a value always equals
    // itself.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SamePoint(const JournalRecord &a, const JournalRecord &b)
{
    return a.PixelX == b.PixelX && a.PixelY == b.PixelY && SameBits(a.MapX, b.MapX) && SameBits(a.MapY, b.MapY);
}

// Whether PixelToMap under the recorded calibration gives the record's map co-ordinates.
bool ConvertedAsClicked(const DigitizerState &calibration, std::int32_t imageHeight, const JournalRecord &record)
{
    double mapX = 0, mapY = 0;
    try {
        PixelToMap(calibration, imageHeight, record.PixelX, record.PixelY, mapX, mapY);
    } catch (const FloatingPointError &) {
        return false; // a press whose conversion fails is never journalled
    }
    return SameBits(mapX, record.MapX) && SameBits(mapY, record.MapY);
}

} // namespace

bool WrittenByTheProgram(const JournalRecord &record)
{
    return (record.StartFlag == 0 || record.StartFlag == 1) && std::isfinite(record.MapX) && std::isfinite(record.MapY);
}

std::size_t SoundRecordCount(const std::vector<JournalRecord> &journal, const RecoveryRecord &record,
                             std::size_t calibratedFrom)
{
    DigitizerState calibration;
    // Conversions are checked only when the record gives the picture's height and its calibration
    // restores.
    const bool conversionsChecked = record.Picture.has_value() && ApplyRecordedCalibration(calibration, record);
    std::size_t segmentFirst = 0;
    for (std::size_t i = 0; i < journal.size(); ++i) {
        const JournalRecord &point = journal[i];
        // The very first record must begin a segment.
        if (!WrittenByTheProgram(point) || (i == 0 && !point.StartsSegment()))
            return i;
        if (point.StartsSegment()) {
            segmentFirst = i;
        } else if (SamePoint(point, journal[segmentFirst])) {
            continue; // Close Polygon: the first point as stored with it, whenever it was clicked
        }
        // Records before calibratedFrom skip the conversion check.
        if (conversionsChecked && i >= calibratedFrom && !ConvertedAsClicked(calibration, record.Picture->Height, point))
            return i;
    }
    return journal.size();
}
