// A point journal of arbitrary bytes (another copy's, a damaged disk's) driven through Undo,
// Close Polygon and Save on a calibrated picture: no crash, no sanitizer report, errors only as
// the program's own, and when none is raised the journal and the boundary file hold exactly
// what a plain reading of the bytes says they must.
//
// Input: byte 0 is the pen size; byte 1 holds the number of Undos (bits 0-2), the degree units
// (bit 3), Save As rather than Save (bit 4), whether the next press would begin a segment
// (bit 5) and a Close Polygon after the Undos (bit 6); the rest is the journal's contents.

#include "FixedTextReadBack.h"
#include "FuzzFolder.h"
#include "LoadedMap.h"

#include "app/DigitizerContext.h"
#include "app/text/FixedText.h"
#include "digitizing/DigitizingCommands.h"
#include "digitizing/JournalRecord.h"
#include "document/SegmentDocument.h"
#include "errors/Errors.h"
#include "export/BoundarySave.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompts.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t ControlBytes = 2;
constexpr std::size_t RecordSize = JournalRecord::Size;

// A journal record read straight from the input's bytes, independently of JournalRecord.
struct RawRecord {
    bool Start = false;
    std::int32_t PixelX = 0, PixelY = 0;
    double MapX = 0, MapY = 0;
};

RawRecord RawAt(std::string_view journal, std::size_t index)
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(journal.data()) + index * RecordSize;
    RawRecord record;
    record.Start = bytes[0] != 0;
    std::uint32_t x, y;
    std::memcpy(&x, bytes + 1, 4);
    std::memcpy(&y, bytes + 5, 4);
    record.PixelX = static_cast<std::int32_t>(x);
    record.PixelY = static_cast<std::int32_t>(y);
    std::memcpy(&record.MapX, bytes + 9, 8);
    std::memcpy(&record.MapY, bytes + 17, 8);
    return record;
}

// What the journal must hold after the commands, worked out record by record as the user
// sees it: each Undo removes the last whole record (and any partial tail with it) and
// remembers where the segment now being continued began; Close Polygon appends that point.
struct Expected {
    std::string Journal;
    bool SegmentStart = false;
};

Expected Model(std::string_view journal, int undos, bool segmentStart, bool closePolygon)
{
    Expected expected{std::string(journal), segmentStart};
    RawRecord segmentFirst; // as a fresh document holds it
    for (int i = 0; i < undos; ++i) {
        const std::size_t count = expected.Journal.size() / RecordSize;
        if (count == 0)
            break;
        const RawRecord removed = RawAt(expected.Journal, count - 1);
        const std::size_t remaining = count - 1;
        expected.Journal.resize(remaining * RecordSize);
        if (!removed.Start && remaining > 0 && expected.SegmentStart) {
            std::size_t first = remaining - 1;
            while (first > 0 && !RawAt(expected.Journal, first).Start)
                --first;
            segmentFirst = RawAt(expected.Journal, first);
        }
        expected.SegmentStart = removed.Start;
    }
    if (closePolygon && !expected.SegmentStart) {
        const std::size_t at = expected.Journal.size() / RecordSize * RecordSize;
        expected.Journal.resize(at + RecordSize);
        char *bytes = expected.Journal.data() + at;
        bytes[0] = 0;
        std::memcpy(bytes + 1, &segmentFirst.PixelX, 4);
        std::memcpy(bytes + 5, &segmentFirst.PixelY, 4);
        std::memcpy(bytes + 9, &segmentFirst.MapX, 8);
        std::memcpy(bytes + 17, &segmentFirst.MapY, 8);
        expected.SegmentStart = true;
    }
    return expected;
}

std::vector<std::string> LinesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            FuzzFailure("the boundary file does not end with CR LF");
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// One figure of a point line: the value's FixedText, which reads back within its rounding.
bool FigureMatches(std::string_view text, double value)
{
    if (std::isnan(value))
        return text == "Nan";
    if (std::isinf(value))
        return text == (value > 0 ? "+Inf" : "-Inf");
    return FixedTextReadBackFault(text, value, 15, 4).empty();
}

// "X,Y" in kilometres; "Y+X" in degrees, where "+" may also stand in a figure ("+Inf",
// "E+0036"), so any "+" that splits the line into two matching figures will do.
bool PointLineMatches(const std::string &line, const RawRecord &record, bool degreeUnits)
{
    const char separator = degreeUnits ? '+' : ',';
    const double first = degreeUnits ? record.MapY : record.MapX;
    const double second = degreeUnits ? record.MapX : record.MapY;
    for (std::size_t at = line.find(separator, 1); at != std::string::npos; at = line.find(separator, at + 1)) {
        const std::string_view view(line);
        if (FigureMatches(view.substr(0, at), first) && FigureMatches(view.substr(at + 1), second))
            return true;
    }
    return false;
}

void CheckBoundaryFile(const std::string &text, std::string_view journal, bool degreeUnits)
{
    const std::vector<std::string> lines = LinesOf(text);
    constexpr std::size_t headerLines = 5;
    const std::size_t records = journal.size() / RecordSize;
    std::size_t line = headerLines;
    for (std::size_t i = 0; i < records; ++i) {
        const RawRecord record = RawAt(journal, i);
        if (record.Start && i > 0) {
            if (line >= lines.size() || lines[line] != "-1")
                FuzzFailure("no separator before the segment starting at record " + std::to_string(i));
            ++line;
        }
        if (line >= lines.size() || !PointLineMatches(lines[line], record, degreeUnits))
            FuzzFailure("the line of record " + std::to_string(i) + " is \""
                        + (line < lines.size() ? lines[line] : "(missing)") + "\"");
        ++line;
    }
    if (line + 1 != lines.size() || lines[line] != "-1")
        FuzzFailure("the boundary file does not end with one separator after the last point");
}

std::string FixedDay()
{
    return "01/02/2025";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::uint8_t control[ControlBytes] = {};
    std::memcpy(control, data, std::min(size, ControlBytes));
    const std::string_view journal = size > ControlBytes
        ? std::string_view(reinterpret_cast<const char *>(data) + ControlBytes, size - ControlBytes)
        : std::string_view();
    const int undos = control[1] & 7;
    const bool degreeUnits = control[1] & 8;
    const bool saveAs = control[1] & 16;
    const bool segmentStart = control[1] & 32;
    const bool closePolygon = control[1] & 64;

    MapPicture &picture = LoadedMap();
    BoundaryDate = FixedDay;
    DigitizerState state;
    RecordingView view;
    ScriptedPrompts prompts;
    DigitizerContext ctx{state, view, prompts, picture, LoadedMapPath(), {}};
    const std::string boundaryPath = FuzzPath("fuzz.bdy");

    bool raised = false;
    try {
        // A calibrated document digitizing into a journal that holds the input's bytes.
        ResetDocument(state, view);
        state.PenSize = control[0];
        state.Calibrated = true;
        state.DegreeUnits = degreeUnits;
        state.BitmapHeaderLine = "{ BitMap calibration co-ordinates:    10 10 50 40 }";
        state.MapHeaderLine = "{ Map calibration co-ordinates: 100.0000 200.0000 140.0000 230.0000 }";
        state.WorkDir = FuzzFolder() + "/";
        state.JournalFile.CreateJournal(state.WorkDir);
        WriteFuzzFile(state.JournalFile.Path(), reinterpret_cast<const std::uint8_t *>(journal.data()), journal.size());
        // The document beside it, as recovery takes it from the journal's whole records.
        std::vector<JournalRecord> records;
        for (std::size_t at = 0; at + JournalRecord::Size <= journal.size(); at += JournalRecord::Size)
            records.push_back(JournalRecord::Deserialise(reinterpret_cast<const std::uint8_t *>(journal.data()) + at));
        state.Document.Adopt(state.WorkDir, SegmentDocument::FromJournal(records));
        Points1Click(ctx);
        state.SegmentStart = segmentStart;
        state.Saved = false;

        for (int i = 0; i < undos; ++i)
            Undo1Click(ctx);
        if (closePolygon)
            ClosePolygon1Click(ctx);
        if (saveAs) {
            prompts.SaveAnswers.push_back(boundaryPath);
            SaveAs1Click(ctx);
        } else {
            state.BoundaryFileName = boundaryPath;
            Save1Click(ctx);
        }
    } catch (const DigitizerError &) {
        raised = true; // shown in the error box by the real program; the run goes on
    }

    const std::vector<std::string> left = HiddenEntries();
    if (!left.empty())
        FuzzFailure("Save left " + left.front() + " behind");
    if (raised)
        return 0;

    const Expected expected = Model(journal, undos, segmentStart, closePolygon);
    const std::string onDisk = ReadFuzzFile(state.JournalFile.Path());
    if (onDisk != expected.Journal)
        FuzzFailure("the journal holds " + std::to_string(onDisk.size()) + " bytes, not the "
                    + std::to_string(expected.Journal.size()) + " expected, or other bytes");
    if (state.SegmentStart != expected.SegmentStart)
        FuzzFailure("the next press would begin a segment: " + std::to_string(state.SegmentStart));
    if (!state.Saved)
        FuzzFailure("a Save that raised nothing left Saved false");
    CheckBoundaryFile(ReadFuzzFile(boundaryPath), expected.Journal, degreeUnits);
    return 0;
}
