/*
 * Turns a RecoveryRecord into Key=value text, one field per line, and back again.
 * SerialiseRecoveryRecord writes a header that names the newest entry of Versions(), then the
 * fields in a fixed order, then a CRC-32 of all the bytes before the checksum line.
 * ParseRecoveryRecord finds the version whose header the bytes start with and walks that version's
 * line list to slice out each value. It checks the CRC and then converts each value with the
 * helpers above it. Each parser accepts only the spelling its writer produces, and the parsers of
 * lines some version lacks read empty text as the field's default.
 */
#include "recovery/RecoveryRecord.h"

#include "files/Checksum.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// Used by both the writer and the reader; the version number and LF follow it directly, with no
// separator.
constexpr std::string_view FirstLinePrefix = "QORN Digitizer recovery record ";

enum Field {
    Bitmap, Identity, Calibrated, Units, Corners, MapSW, MapNE, CalibratedAt, PenSize, BoundaryFile, Saved, View,
    Crs, Source, Figures, Edits, Checksum, FieldCount
};
// Key text for each Field, in enum order; some keys differ from the enum names: Identity is
// written as Picture, Crs as CoordinateSystem and Edits as SavedEdits.
constexpr std::array<std::string_view, FieldCount> Keys = {
    "Bitmap", "Picture", "Calibrated", "Units", "Corners", "MapSW", "MapNE",
    "CalibratedAt", "PenSize", "BoundaryFile", "Saved", "View", "CoordinateSystem", "Source", "Figures", "SavedEdits",
    "Checksum",
};

// Each version's lines in the order they come, after the first line; the last is written.
struct Version {
    std::string_view Number;
    // Fields in file order, with Checksum last in every version; ParseRecoveryRecord requires
    // exactly these lines, in this order, and nothing after them.
    std::vector<Field> Lines;
};
// Built once, on the first call. back() is the version SerialiseRecoveryRecord writes, so a new
// version must go last and must list the fields in the order the writer emits them, or fresh
// records fail to parse.
const std::array<Version, 5> &Versions()
{
    static const std::array<Version, 5> versions = {{
        {"1", {Bitmap, Calibrated, Units, Corners, MapSW, MapNE, CalibratedAt, PenSize, BoundaryFile, Saved, Checksum}},
        {"2", {Bitmap, Identity, Calibrated, Units, Corners, MapSW, MapNE, CalibratedAt, PenSize, BoundaryFile, Saved,
               Checksum}},
        {"3", {Bitmap, Identity, Calibrated, Units, Corners, MapSW, MapNE, CalibratedAt, PenSize, BoundaryFile, Saved,
               View, Checksum}},
        {"4", {Bitmap, Identity, Calibrated, Units, Corners, MapSW, MapNE, CalibratedAt, PenSize, BoundaryFile, Saved,
               View, Crs, Source, Figures, Checksum}},
        {"5", {Bitmap, Identity, Calibrated, Units, Corners, MapSW, MapNE, CalibratedAt, PenSize, BoundaryFile, Saved,
               View, Crs, Source, Figures, Edits, Checksum}},
    }};
    return versions;
}

constexpr char HexDigits[] = "0123456789abcdef";

// Writes `value` as exactly `digits` lower-case hex digits, filled from the right, and drops any
// higher bits: Hex(0x1F, 8) gives "0000001f" and Hex(0x1234, 2) gives "34".
std::string Hex(std::uint64_t value, int digits)
{
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = HexDigits[value & 0xF];
    return text;
}

// The path on one line: control bytes, DEL and the escape character itself as %XX.
std::string EscapePath(const std::string &path)
{
    std::string text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || c == '%') {
            text += '%';
            // Upper-case digits, unlike Hex, and UnescapePath reads back only upper case: '%'
            // becomes %25 and LF becomes %0A, so an escaped value never breaks its line.
            text += "0123456789ABCDEF"[byte >> 4];
            text += "0123456789ABCDEF"[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

// Decimal digits are accepted in either mode; letters only in the case `upper` asks for, so 'a'
// fails when upper is true and 'A' fails when it is false.
std::optional<int> HexValue(char c, bool upper)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'))
        return c - (upper ? 'A' : 'a') + 10;
    return std::nullopt;
}

// Only what EscapePath writes is accepted back, so each path has one spelling.
std::optional<std::string> UnescapePath(std::string_view text)
{
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A raw control byte or DEL never appears in EscapePath output, so finding one rejects the
        // text.
        if (byte < 32 || byte == 127)
            return std::nullopt;
        if (text[i] != '%') {
            path += text[i];
            continue;
        }
        // Needs two characters after '%': for "ab%4", i is 2 and i + 2 = 4 is not below the size
        // 4, so the text is rejected.
        if (i + 2 >= text.size())
            return std::nullopt;
        const auto high = HexValue(text[i + 1], true);
        const auto low = HexValue(text[i + 2], true);
        if (!high || !low)
            return std::nullopt;
        const auto decoded = static_cast<unsigned char>(*high * 16 + *low);
        // Rejects an escape of a byte that EscapePath writes literally, such as %41, so each path
        // has exactly one accepted spelling.
        if (!(decoded < 32 || decoded == 127 || decoded == '%'))
            return std::nullopt;
        path += static_cast<char>(decoded);
        i += 2;
    }
    return path;
}

// The space-separated words of a field's value; nothing when any is empty.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t space = text.find(' ', begin);
        words.push_back(text.substr(begin, space == std::string_view::npos ? std::string_view::npos : space - begin));
        // An empty word comes from a leading, trailing or doubled space, or from empty text. So "1
        // 2" and "" both give no words, and the callers' word-count checks then fail.
        if (words.back().empty())
            return {};
        if (space == std::string_view::npos)
            return words;
        begin = space + 1;
    }
}

// A decimal integer exactly as std::to_string writes one: no '+', no leading zeros.
template <typename Integer>
std::optional<Integer> ParseDecimal(std::string_view word)
{
    Integer value{};
    const char *end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    // The round trip through std::to_string rejects text that from_chars accepts but the writer
    // never produces: "007" and "-0" parse, but they print as "7" and "0". Out-of-range text
    // already fails in from_chars, and trailing characters leave stop short of end.
    if (std::to_string(value) != word)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> ParseHex(std::string_view word, std::size_t digits)
{
    // Exact width and lower case only, as Hex writes; with at most 16 digits, no more than 64 bits
    // are shifted in.
    if (word.size() != digits)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : word) {
        const auto digit = HexValue(c, false);
        if (!digit)
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(*digit);
    }
    return value;
}

std::string DoubleText(double value)
{
    // Writes the double's bit pattern, not a decimal, so ParseDouble gets back the identical
    // value, including infinities, NaNs and the sign of zero.
    return Hex(std::bit_cast<std::uint64_t>(value), 16);
}

std::optional<double> ParseDouble(std::string_view word)
{
    const auto bits = ParseHex(word, 16);
    if (!bits)
        return std::nullopt;
    return std::bit_cast<double>(*bits);
}

std::string MomentText(const HistoryMoment &moment)
{
    return std::to_string(moment.Removals) + " " + std::to_string(moment.Records);
}

std::optional<HistoryMoment> ParseMoment(const std::vector<std::string_view> &words, std::size_t first)
{
    const auto removals = ParseDecimal<std::int64_t>(words[first]);
    const auto records = ParseDecimal<std::int64_t>(words[first + 1]);
    if (!removals || !records || *removals < 0 || *records < 0)
        return std::nullopt;
    return HistoryMoment{*removals, *records};
}

std::string IdentityText(const std::optional<PictureIdentity> &identity)
{
    if (!identity)
        return {};
    return std::to_string(identity->Width) + " " + std::to_string(identity->Height) + " " + Hex(identity->Fingerprint, 16);
}

// Nothing in `identity` when the text is not an identity as IdentityText writes one; an empty
// text is an identity not known.
std::optional<std::optional<PictureIdentity>> ParseIdentity(std::string_view text)
{
    if (text.empty())
        return std::optional<PictureIdentity>();
    const std::vector<std::string_view> words = Words(text);
    if (words.size() != 3)
        return std::nullopt;
    const auto width = ParseDecimal<std::int32_t>(words[0]);
    const auto height = ParseDecimal<std::int32_t>(words[1]);
    const auto fingerprint = ParseHex(words[2], 16);
    if (!width || !height || !fingerprint || *width <= 0 || *height <= 0)
        return std::nullopt;
    return std::optional<PictureIdentity>(PictureIdentity{*width, *height, *fingerprint});
}

std::string ViewText(const RecordedView &view)
{
    return std::to_string(view.ScreenPixelsPerImagePixel) + " " + std::to_string(view.ImagePixelsPerScreenPixel) + " "
        + std::to_string(view.TopLeft.X) + " " + std::to_string(view.TopLeft.Y);
}

// A view as ViewText writes one: a zoom the view can show (one side 1) and a pixel at or
// past the picture's top left. An empty text, from a version without the line, is 1:1 at the
// top left.
std::optional<RecordedView> ParseView(std::string_view text)
{
    if (text.empty())
        return RecordedView();
    const std::vector<std::string_view> words = Words(text);
    if (words.size() != 4)
        return std::nullopt;
    const auto in = ParseDecimal<std::int32_t>(words[0]);
    const auto out = ParseDecimal<std::int32_t>(words[1]);
    const auto x = ParseDecimal<std::int32_t>(words[2]);
    const auto y = ParseDecimal<std::int32_t>(words[3]);
    // `in` is screen pixels per image pixel and `out` is image pixels per screen pixel: "2 1" and
    // "1 3" are accepted, while "2 2" and "0 1" are refused, as is a negative x or y.
    if (!in || !out || !x || !y || *in < 1 || *out < 1 || (*in > 1 && *out > 1) || *x < 0 || *y < 0)
        return std::nullopt;
    return RecordedView{*in, *out, {*x, *y}};
}

std::optional<bool> ParseFlag(std::string_view word)
{
    if (word == "0")
        return false;
    if (word == "1")
        return true;
    return std::nullopt;
}

std::string FiguresText(const std::optional<DerivedFigures> &figures)
{
    if (!figures)
        return {};
    // Seven words: the two decimal sums, the upright flag, then four doubles as bit patterns, in
    // the order ParseFigures reads them.
    return std::to_string(figures->WidthSum) + " " + std::to_string(figures->HeightSum) + " "
        + (figures->Upright ? "1 " : "0 ") + DoubleText(figures->dXdY) + " " + DoubleText(figures->dYdX) + " "
        + DoubleText(figures->XScale) + " " + DoubleText(figures->YScale);
}

// Nothing in the inner optional for an empty text (a clicked calibration, or an older version).
std::optional<std::optional<DerivedFigures>> ParseFigures(std::string_view text)
{
    if (text.empty())
        return std::optional<DerivedFigures>();
    const std::vector<std::string_view> words = Words(text);
    if (words.size() != 7)
        return std::nullopt;
    const auto widthSum = ParseDecimal<std::int32_t>(words[0]);
    const auto heightSum = ParseDecimal<std::int32_t>(words[1]);
    const auto upright = ParseFlag(words[2]);
    const auto dXdY = ParseDouble(words[3]), dYdX = ParseDouble(words[4]);
    const auto xScale = ParseDouble(words[5]), yScale = ParseDouble(words[6]);
    if (!widthSum || !heightSum || !upright || !dXdY || !dYdX || !xScale || !yScale)
        return std::nullopt;
    return std::optional<DerivedFigures>(DerivedFigures{*widthSum, *heightSum, *upright, *dXdY, *dYdX, *xScale, *yScale});
}

} // namespace

std::string SerialiseRecoveryRecord(const RecoveryRecord &record)
{
    // The header always names the newest version, and the lines below must follow that version's
    // order in Versions().
    std::string text(FirstLinePrefix);
    text += Versions().back().Number;
    text += '\n';
    // Appends one Key=value line. No value can hold an LF, because paths go through EscapePath and
    // every other value is numbers and single spaces.
    const auto line = [&text](Field field, const std::string &value) {
        text += Keys[field];
        text += '=';
        text += value;
        text += '\n';
    };
    const auto pixel = [](const PixelPosition &p) { return std::to_string(p.X) + " " + std::to_string(p.Y); };
    line(Bitmap, EscapePath(record.BitmapPath));
    line(Identity, IdentityText(record.Picture));
    line(Calibrated, record.Calibrated ? "1" : "0");
    line(Units, record.DegreeUnits ? "Degrees" : "Kilometres");
    // Corners go SW, NE, NW, SE, each x then y; ParseRecoveryRecord unpacks pixels[0..7] in the
    // same order.
    line(Corners, pixel(record.SWPixel) + " " + pixel(record.NEPixel) + " " + pixel(record.NWPixel) + " "
                      + pixel(record.SEPixel));
    line(MapSW, DoubleText(record.MapSW.E0) + " " + DoubleText(record.MapSW.N0));
    line(MapNE, DoubleText(record.MapNE.E1) + " " + DoubleText(record.MapNE.N1));
    line(CalibratedAt, MomentText(record.CalibratedAt));
    line(PenSize, std::to_string(record.PenSize));
    line(BoundaryFile, EscapePath(record.BoundaryFileName));
    line(Saved, std::string(record.Saved ? "1" : "0") + " " + MomentText(record.SavedAt));
    line(View, ViewText(record.View));
    line(Crs, EscapePath(record.CoordinateSystemDefinition));
    line(Source, EscapePath(record.CalibrationSource));
    line(Figures, FiguresText(record.Figures));
    line(Edits, std::to_string(record.SavedEdits));
    // Computed over everything appended so far, header included, before the Checksum line exists;
    // the reader recomputes it over the bytes up to checksumLineStart.
    line(Checksum, Hex(Crc32(text), 8));
    return text;
}

std::optional<RecoveryRecord> ParseRecoveryRecord(std::string_view bytes)
{
    const Version *version = nullptr;
    // Each expected header includes its LF and the version numbers are single distinct digits, so
    // at most one candidate matches; substr(0, n) clamps, so bytes shorter than a header simply
    // fail to match.
    for (const Version &candidate : Versions()) {
        const std::string firstLine = std::string(FirstLinePrefix) + std::string(candidate.Number) + '\n';
        if (bytes.substr(0, firstLine.size()) == firstLine)
            version = &candidate;
    }
    if (version == nullptr)
        return std::nullopt;
    std::array<std::string_view, FieldCount> values;
    std::size_t at = FirstLinePrefix.size() + version->Number.size() + 1;
    std::size_t checksumLineStart = 0;
    // Each expected line must start with its key and '='; the value is everything after '=', and
    // may be empty.
    for (const Field field : version->Lines) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = bytes.substr(at, end - at);
        const std::string_view key = Keys[static_cast<std::size_t>(field)];
        // The size test also keeps line[key.size()] in range: a line holding just "Bitmap", with
        // no '=', fails here.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
            return std::nullopt;
        if (field == Checksum)
            checksumLineStart = at;
        // The values are views into `bytes`; fields this version lacks stay empty views.
        values[static_cast<std::size_t>(field)] = line.substr(key.size() + 1);
        at = end + 1;
    }
    // Anything after the Checksum line's LF, even one more LF, rejects the record.
    if (at != bytes.size())
        return std::nullopt;
    const auto checksum = ParseHex(values[Checksum], 8);
    // The CRC covers the header through the LF that ends the line before Checksum, as
    // SerialiseRecoveryRecord computed it. A mismatch rejects the record before any field is
    // converted.
    if (!checksum || *checksum != Crc32(bytes.substr(0, checksumLineStart)))
        return std::nullopt;

    // Starts from a default record, so fields an older version lacks keep the values a new
    // RecoveryRecord has.
    RecoveryRecord record;
    const auto bitmap = UnescapePath(values[Bitmap]);
    const auto boundary = UnescapePath(values[BoundaryFile]);
    const auto calibrated = ParseFlag(values[Calibrated]);
    if (!bitmap || !boundary || !calibrated)
        return std::nullopt;
    record.BitmapPath = *bitmap;
    record.BoundaryFileName = *boundary;
    record.Calibrated = *calibrated;

    const auto picture = ParseIdentity(values[Identity]); // empty in a version without the line
    if (!picture)
        return std::nullopt;
    record.Picture = *picture;

    // Only these two exact words are accepted; Kilometres leaves DegreeUnits at its default,
    // false.
    if (values[Units] == "Degrees")
        record.DegreeUnits = true;
    else if (values[Units] != "Kilometres")
        return std::nullopt;

    const std::vector<std::string_view> corners = Words(values[Corners]);
    if (corners.size() != 8)
        return std::nullopt;
    std::array<std::int32_t, 8> pixels{};
    // Each corner coordinate is any decimal int32, negatives included; nothing here checks it
    // against the picture's size.
    for (std::size_t i = 0; i < 8; ++i) {
        const auto value = ParseDecimal<std::int32_t>(corners[i]);
        if (!value)
            return std::nullopt;
        pixels[i] = *value;
    }
    record.SWPixel = {pixels[0], pixels[1]};
    record.NEPixel = {pixels[2], pixels[3]};
    record.NWPixel = {pixels[4], pixels[5]};
    record.SEPixel = {pixels[6], pixels[7]};

    const std::vector<std::string_view> sw = Words(values[MapSW]);
    const std::vector<std::string_view> ne = Words(values[MapNE]);
    if (sw.size() != 2 || ne.size() != 2)
        return std::nullopt;
    const auto e0 = ParseDouble(sw[0]), n0 = ParseDouble(sw[1]);
    const auto e1 = ParseDouble(ne[0]), n1 = ParseDouble(ne[1]);
    if (!e0 || !n0 || !e1 || !n1)
        return std::nullopt;
    record.MapSW = {*e0, *n0};
    record.MapNE = {*e1, *n1};

    const std::vector<std::string_view> calibratedAt = Words(values[CalibratedAt]);
    if (calibratedAt.size() != 2)
        return std::nullopt;
    const auto calibrationMoment = ParseMoment(calibratedAt, 0);
    if (!calibrationMoment)
        return std::nullopt;
    record.CalibratedAt = *calibrationMoment;

    const auto penSize = ParseDecimal<int>(values[PenSize]);
    // The range check comes before the narrowing cast, so "256" is rejected rather than wrapping
    // to 0.
    if (!penSize || *penSize < 0 || *penSize > std::numeric_limits<std::uint8_t>::max())
        return std::nullopt;
    record.PenSize = static_cast<std::uint8_t>(*penSize);

    const std::vector<std::string_view> saved = Words(values[Saved]);
    if (saved.size() != 3)
        return std::nullopt;
    const auto savedFlag = ParseFlag(saved[0]);
    const auto savedMoment = ParseMoment(saved, 1);
    if (!savedFlag || !savedMoment)
        return std::nullopt;
    record.Saved = *savedFlag;
    record.SavedAt = *savedMoment;

    const auto view = ParseView(values[View]); // empty in a version without the line
    if (!view)
        return std::nullopt;
    record.View = *view;

    // Empty in a version without the lines.
    const auto crs = UnescapePath(values[Crs]);
    const auto source = UnescapePath(values[Source]);
    const auto figures = ParseFigures(values[Figures]);
    if (!crs || !source || !figures)
        return std::nullopt;
    record.CoordinateSystemDefinition = *crs;
    record.CalibrationSource = *source;
    record.Figures = *figures;

    if (!values[Edits].empty()) { // empty in a version without the line: no edit log then
        const auto edits = ParseDecimal<std::int64_t>(values[Edits]);
        // A record written by this program always has a number on this line, "0" included.
        if (!edits || *edits < 0)
            return std::nullopt;
        record.SavedEdits = *edits;
    }
    return record;
}
