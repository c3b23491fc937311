/*
 * Builds the documents that the companion tests write and the histories and segment lists they put
 * in them, and finds the first way a document read back differs from the one written. VertexAt and
 * DigitizedSegment fill Vertex and Segment from their arguments, and GridDocument,
 * EveryByteHistory, RowSpanningHistory and ManySegments compose from them. Comparison::Difference
 * makes a fresh Comparison and calls Compare, which runs the Check helpers in a fixed order. Every
 * helper does nothing once difference_ is set, so the first mismatch found in that order is the
 * one reported, with both values and their bits shown when doubles differ.
 */
#pragma once
// Documents the companion tests write, and the comparison of what came back with what was
// written: field for field, and every double bit for bit (a NaN of the calibration, which the
// document table holds as text, as any NaN; a vertex's NaN to its sign and payload).

#include "companion/CompanionContents.h"
#include "companion/HistoryBytes.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace CompanionFixtures {

// Only these four fields are set; any other field of Vertex keeps its default.
inline Vertex VertexAt(std::int32_t pixelX, std::int32_t pixelY, double mapX, double mapY)
{
    Vertex vertex;
    vertex.PixelX = pixelX;
    vertex.PixelY = pixelY;
    vertex.MapX = mapX;
    vertex.MapY = mapY;
    return vertex;
}

// The vertex vector and the strings are taken by value and moved in, so a brace list passed by a
// caller becomes the segment's vector. Name and code default to empty.
inline Segment DigitizedSegment(bool closed, std::vector<Vertex> vertices, std::string name = {}, std::string code = {})
{
    Segment segment;
    segment.Closed = closed;
    segment.Vertices = std::move(vertices);
    segment.Name = std::move(name);
    segment.Code = std::move(code);
    return segment;
}

// A clicked calibration in kilometres of the British National Grid about London.
inline CompanionContents GridDocument()
{
    CompanionContents contents;
    contents.ScanPath = "/home/surveyor/maps/TQ 38 sheet.bmp";
    contents.Picture = PictureIdentity {12000, 9000, 0xfedcba9876543210ULL};
    CompanionCalibration &calibration = contents.Calibration;
    calibration.Calibrated = true;
    // The four clicked corners are near the picture's corners but form no exact rectangle (NW x is
    // 118, SW x is 120). A reader that derived one corner from the others would not give them
    // back.
    calibration.SWPixel = {120, 8880};
    calibration.NEPixel = {11880, 130};
    calibration.NWPixel = {118, 128};
    calibration.SEPixel = {11882, 8878};
    // Map corners in kilometres: 10 km east and 7.5 km north from 530,180 to 540,187.5.
    calibration.MapSW = {530.0, 180.0};
    calibration.MapNE = {540.0, 187.5};
    calibration.CoordinateSystemDefinition = "EPSG:27700";
    // Header lines are kept as composed text. The map line shows four decimals while the numbers
    // themselves are held as doubles.
    calibration.BitmapHeaderLine = "120 8880 11880 130";
    calibration.MapHeaderLine = "530.0000 180.0000 540.0000 187.5000";
    contents.PenSize = 3;
    // A closed segment of four vertices and an open one of three. Map values such as
    // 531.2345678901234 carry 16 to 17 significant digits, so any rounding on the way through the
    // file shows up in the comparison.
    contents.Segments = {
        DigitizedSegment(true, {VertexAt(200, 300, 531.2345678901234, 181.3456789012345), VertexAt(400, 300, 532.75, 181.3456789012345),
                         VertexAt(400, 100, 532.75, 182.5), VertexAt(200, 100, 531.2345678901234, 182.5)},
                  "Wood", "W1"),
        DigitizedSegment(false, {VertexAt(10, 20, 530.1, 180.2), VertexAt(11, 21, 530.123456789, 180.987654321),
                          VertexAt(12, 22, 531.5, 180.0)},
                  "Lane", "R7"),
    };
    // The lengths are given explicitly and match each text's size.
    contents.History = {std::string("add 1", 5), std::string("close 1", 7)};
    return contents;
}

// Every byte value, NUL among them, in one entry; an empty entry; NULs alone.
inline std::vector<std::string> EveryByteHistory()
{
    std::string everyByte;
    // Values 0 to 255 are stored through a cast to char. Where char is signed, 128 to 255 become
    // negative but keep their bit patterns.
    for (int value = 0; value < 256; ++value)
        everyByte.push_back(static_cast<char>(value));
    std::string backwards(everyByte.rbegin(), everyByte.rend());
    // The last entry needs its length 3 because of the NUL inside; the constructor from a C string
    // alone would stop at that NUL.
    return {everyByte, std::string(), std::string(3, '\0'), backwards, std::string("\xff\x00\x80", 3)};
}

// More than a row of history: SmallEntries entries of 60 bytes (a click's size), which fill
// rows exactly, then an entry longer than a row, one that fills a row to its last byte, and
// empty entries; each entry's bytes its own.
inline constexpr std::size_t SmallEntries = 30000;
inline constexpr std::size_t SmallEntryBytes = 60;
inline constexpr std::size_t EmptyEntries = 5;
// RowSpanningHistory gives SmallEntries + 2 + EmptyEntries entries, 30007 in all, in the order
// listed in the comment above.
inline std::vector<std::string> RowSpanningHistory()
{
    std::vector<std::string> history;
    // Fills each entry deterministically: seed * 131 makes entries differ, i * 7 varies the bytes
    // within an entry, and i >> 8 shifts the pattern every 256 bytes so that long entries do not
    // repeat. For example, seed 1 gives bytes 131 and then 138.
    const auto filled = [](std::size_t size, std::size_t seed) {
        std::string entry(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            entry[i] = static_cast<char>((seed * 131 + i * 7 + (i >> 8)) & 0xff);
        return entry;
    };
    for (std::size_t i = 0; i < SmallEntries; ++i)
        history.push_back(filled(SmallEntryBytes, i));
    // One and a half rows long, so this entry cannot share a row and cannot fit in one.
    history.push_back(filled(HistoryRowBytes + HistoryRowBytes / 2, 1));
    // Together with its length prefix, this entry takes exactly HistoryRowBytes.
    history.push_back(filled(HistoryRowBytes - EntryLengthBytes, 2));
    // Five empty entries, each of which is only its length prefix in the table.
    history.insert(history.end(), EmptyEntries, std::string());
    return history;
}

// `count` vertices in segments of `perSegment`, every second one closed.
inline std::vector<Segment> ManySegments(int count, int perSegment)
{
    std::vector<Segment> segments;
    // `made` counts vertices and `index` counts segments, and the inner loop stops at `count`, so
    // the last segment may be short. For example, count 10 with perSegment 4 gives segments of 4,
    // 4 and 2 vertices, and count 0 gives no segments.
    for (int made = 0, index = 0; made < count; ++index) {
        Segment segment;
        // Odd indices are closed, so the second, fourth and later even-numbered segments are
        // closed.
        segment.Closed = index % 2 == 1;
        segment.Name = "Parcel " + std::to_string(index + 1);
        segment.Code = std::to_string(index % 5);
        for (int i = 0; i < perSegment && made < count; ++i, ++made)
            segment.Vertices.push_back(VertexAt(index * 7 + i, 9000 - i, 530.0 + made * 0.0001234567891,
                                                180.0 + std::sin(made * 0.01) * 0.5));
        segments.push_back(std::move(segment));
    }
    return segments;
}

// The first field in which `actual` differs from `expected`, or empty when none does.
class Comparison {
public:
    // Returns an empty string when every checked field matches.
    static std::string Difference(const CompanionContents &expected, const CompanionContents &actual)
    {
        Comparison comparison;
        comparison.Compare(expected, actual);
        return comparison.difference_;
    }

private:
    // Used for calibration doubles: any NaN matches any NaN. Every other value, the zeros
    // included, must match bit for bit.
    static bool SameDouble(double a, double b)
    {
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    }

    // 64 bytes hold the 17-digit number with its exponent, the 16 hex digits and the punctuation.
    static std::string Shown(double value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g (%016llx)", value,
                      static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
        return text;
    }

    // Needs == on Value. The text recorded names only the field, not its values.
    template <typename Value>
    void Check(const std::string &what, const Value &expected, const Value &actual)
    {
        if (difference_.empty() && !(expected == actual))
            difference_ = what;
    }

    void CheckDouble(const std::string &what, double expected, double actual)
    {
        if (difference_.empty() && !SameDouble(expected, actual))
            difference_ = what + ": " + Shown(actual) + " for " + Shown(expected);
    }

    // Unlike CheckDouble, this has no NaN exception, so a vertex's NaN must come back with the
    // same sign and payload bits.
    void CheckBits(const std::string &what, double expected, double actual)
    {
        if (difference_.empty() && std::bit_cast<std::uint64_t>(expected) != std::bit_cast<std::uint64_t>(actual))
            difference_ = what + ": " + Shown(actual) + " for " + Shown(expected);
    }

    void CheckPixel(const std::string &what, const PixelPosition &expected, const PixelPosition &actual)
    {
        Check(what + ".X", expected.X, actual.X);
        Check(what + ".Y", expected.Y, actual.Y);
    }

    // The order of the checks decides which mismatch is reported. Counts come before elements, so
    // a missing segment or history entry shows as a count rather than as a field of a later
    // element.
    void Compare(const CompanionContents &expected, const CompanionContents &actual)
    {
        Check("ScanPath", expected.ScanPath, actual.ScanPath);
        Check("Picture", expected.Picture, actual.Picture);
        const CompanionCalibration &e = expected.Calibration;
        const CompanionCalibration &a = actual.Calibration;
        Check("Calibrated", e.Calibrated, a.Calibrated);
        Check("DegreeUnits", e.DegreeUnits, a.DegreeUnits);
        CheckPixel("SWPixel", e.SWPixel, a.SWPixel);
        CheckPixel("NEPixel", e.NEPixel, a.NEPixel);
        CheckPixel("NWPixel", e.NWPixel, a.NWPixel);
        CheckPixel("SEPixel", e.SEPixel, a.SEPixel);
        CheckDouble("MapSW.E0", e.MapSW.E0, a.MapSW.E0);
        CheckDouble("MapSW.N0", e.MapSW.N0, a.MapSW.N0);
        CheckDouble("MapNE.E1", e.MapNE.E1, a.MapNE.E1);
        CheckDouble("MapNE.N1", e.MapNE.N1, a.MapNE.N1);
        // The Figures fields are compared only when both documents have them; when only one does,
        // the has_value mismatch is what gets recorded.
        Check("Figures given", e.Figures.has_value(), a.Figures.has_value());
        if (e.Figures && a.Figures) {
            Check("Figures.WidthSum", e.Figures->WidthSum, a.Figures->WidthSum);
            Check("Figures.HeightSum", e.Figures->HeightSum, a.Figures->HeightSum);
            Check("Figures.Upright", e.Figures->Upright, a.Figures->Upright);
            CheckDouble("Figures.dXdY", e.Figures->dXdY, a.Figures->dXdY);
            CheckDouble("Figures.dYdX", e.Figures->dYdX, a.Figures->dYdX);
            CheckDouble("Figures.XScale", e.Figures->XScale, a.Figures->XScale);
            CheckDouble("Figures.YScale", e.Figures->YScale, a.Figures->YScale);
        }
        Check("Source", e.Source, a.Source);
        Check("CoordinateSystemDefinition", e.CoordinateSystemDefinition, a.CoordinateSystemDefinition);
        Check("BitmapHeaderLine", e.BitmapHeaderLine, a.BitmapHeaderLine);
        Check("MapHeaderLine", e.MapHeaderLine, a.MapHeaderLine);
        Check("PenSize", static_cast<int>(expected.PenSize), static_cast<int>(actual.PenSize));
        Check("segment count", expected.Segments.size(), actual.Segments.size());
        // The loops stop at the shorter list. Any difference in length has already been recorded,
        // so indexing stays in range.
        for (std::size_t i = 0; i < expected.Segments.size() && i < actual.Segments.size(); ++i) {
            const Segment &es = expected.Segments[i];
            const Segment &as = actual.Segments[i];
            const std::string where = "segment " + std::to_string(i + 1);
            Check(where + " Closed", es.Closed, as.Closed);
            Check(where + " Name", es.Name, as.Name);
            Check(where + " Code", es.Code, as.Code);
            Check(where + " vertex count", es.Vertices.size(), as.Vertices.size());
            for (std::size_t j = 0; j < es.Vertices.size() && j < as.Vertices.size(); ++j) {
                const std::string vertex = where + " vertex " + std::to_string(j + 1);
                Check(vertex + " PixelX", es.Vertices[j].PixelX, as.Vertices[j].PixelX);
                Check(vertex + " PixelY", es.Vertices[j].PixelY, as.Vertices[j].PixelY);
                CheckBits(vertex + " MapX", es.Vertices[j].MapX, as.Vertices[j].MapX);
                CheckBits(vertex + " MapY", es.Vertices[j].MapY, as.Vertices[j].MapY);
            }
        }
        Check("history length", expected.History.size(), actual.History.size());
        for (std::size_t i = 0; i < expected.History.size() && i < actual.History.size(); ++i)
            Check("history entry " + std::to_string(i + 1), expected.History[i], actual.History[i]);
    }

    // Empty until the first mismatch, and never overwritten after that.
    std::string difference_;
};

} // namespace CompanionFixtures
