/*
 * Converts CompanionContents to and from the key and value rows of the document table.
 * DocumentRowsOf writes every field as text through NumberText and FingerprintText. Reading takes
 * two calls: FormatVersionOf looks only for the mark and the version, and TakeDocumentRows does
 * the rest. TakeDocumentRows indexes the rows in RowsByKey, which rejects a repeated key, and
 * parses each numeric row with a NumberReader that demands whole tokens split by single spaces.
 * Any missing, repeated or malformed row raises CompanionDamage naming its key, and the counts
 * read back let a table cut short be known.
 */
#include "companion/CompanionDocumentTable.h"

#include "companion/CompanionDamage.h"
#include "companion/CompanionLayout.h"

#include <charconv>
#include <map>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

namespace {

namespace Keys {
// These spellings are what the file stores, so changing one makes every existing companion read as
// lacking that row.
constexpr const char *ScanPath = "scan path";
constexpr const char *Picture = "picture";
constexpr const char *Calibrated = "calibrated";
constexpr const char *Units = "units";
constexpr const char *SWPixel = "SW pixel";
constexpr const char *NEPixel = "NE pixel";
constexpr const char *NWPixel = "NW pixel";
constexpr const char *SEPixel = "SE pixel";
constexpr const char *MapSW = "map SW";
constexpr const char *MapNE = "map NE";
constexpr const char *Figures = "figures";
constexpr const char *Source = "calibration source";
constexpr const char *CoordinateSystem = "coordinate system";
constexpr const char *BitmapHeaderLine = "bitmap header line";
constexpr const char *MapHeaderLine = "map header line";
constexpr const char *PenSize = "pen size";
constexpr const char *Segments = "segments";
constexpr const char *Vertices = "vertices";
constexpr const char *HistoryEntries = "history entries";
} // namespace Keys

// The only two texts the units row may hold; TakeDocumentRows rejects any other as malformed.
constexpr const char *Kilometres = "kilometres";
constexpr const char *Degrees = "degrees";

// Numbers as text, the same in every locale. A double is the shortest decimal that reads back
// as the very same value.
class NumberText {
public:
    // Puts one space before every number but the first. Without a format argument, to_chars gives
    // the shortest decimal that reads back as the same double. 32 bytes hold the longest such
    // double (24 characters, as in "-1.7976931348623157e+308") and any 64-bit integer (20).
    template <typename Number>
    NumberText &operator<<(Number number)
    {
        if (!text_.empty())
            text_ += ' ';
        char digits[32];
        const auto result = std::to_chars(digits, digits + sizeof digits, number);
        text_.append(digits, result.ptr);
        return *this;
    }
    // to_chars takes no bool, so a flag goes out as 0 or 1, the only values NextFlag reads back.
    NumberText &operator<<(bool yes) { return *this << (yes ? 1 : 0); }
    std::string Text() const { return text_; }

private:
    std::string text_;
};

// Lower-case hex padded with zeros to 16 digits, so 0xabc becomes "0000000000000abc". PictureOf
// reads it in base 16, where shorter forms would read too.
std::string FingerprintText(std::uint64_t fingerprint)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, fingerprint, 16);
    const std::string shown(digits, result.ptr);
    return std::string(16 - shown.size(), '0') + shown;
}

// The value of one row taken apart into its numbers, each of which must be whole and in range.
class NumberReader {
public:
    // The key is kept only for the message Malformed raises.
    NumberReader(std::string key, std::string_view value)
        : key_(std::move(key))
        , rest_(value)
    {
    }

    // The token must be non-empty and wholly consumed. "12x" stops after "12" and fails, a value
    // out of the type's range fails, and so does a leading "+", which from_chars does not take. An
    // empty token comes from two spaces in a row or from reading past the last number.
    template <typename Number>
    Number Next(int base = 10)
    {
        const std::string_view token = Token();
        Number number {};
        std::from_chars_result result;
        if constexpr (std::is_floating_point_v<Number>)
            result = std::from_chars(token.data(), token.data() + token.size(), number);
        else
            result = std::from_chars(token.data(), token.data() + token.size(), number, base);
        if (token.empty() || result.ec != std::errc() || result.ptr != token.data() + token.size())
            Malformed();
        return number;
    }

    // Only 0 and 1 are flags; "2" or "-1" is malformed.
    bool NextFlag()
    {
        const int flag = Next<int>();
        if (flag != 0 && flag != 1)
            Malformed();
        return flag == 1;
    }

    // Every number has been read.
    void End() const
    {
        // trailingSpace_ catches "3 4 ": after "4" is read, rest_ is empty, but a space followed
        // it, so the row is still refused.
        if (!rest_.empty() || trailingSpace_)
            Malformed();
    }

    // Never returns, so callers use it as a one-line guard after a range check.
    [[noreturn]] void Malformed() const
    {
        throw CompanionDamage("the table " + std::string(CompanionLayout::DocumentTable) + " has a malformed "
                              + key_ + " row");
    }

private:
    // Splits at the first space. With none, the whole rest is the token and rest_ becomes empty,
    // so each later call yields an empty token.
    std::string_view Token()
    {
        const std::size_t space = rest_.find(' ');
        const std::string_view token = rest_.substr(0, space);
        trailingSpace_ = space != std::string_view::npos;
        rest_ = trailingSpace_ ? rest_.substr(space + 1) : std::string_view();
        return token;
    }

    std::string key_;
    std::string_view rest_;
    bool trailingSpace_ = false;
};

// The rows by key, each key at most once.
class RowsByKey {
public:
    // emplace keeps the first value and reports a repeat, and the first repeated key found is the
    // one named.
    explicit RowsByKey(const DocumentRows &rows)
    {
        for (const auto &[key, value] : rows)
            if (!values_.emplace(key, value).second)
                throw CompanionDamage("the table " + std::string(CompanionLayout::DocumentTable)
                                      + " gives the " + key + " row twice");
    }

    // The reference points into values_ and lasts only as long as this RowsByKey.
    const std::string &Text(const std::string &key) const
    {
        const auto row = values_.find(key);
        if (row == values_.end())
            throw CompanionDamage("the table " + std::string(CompanionLayout::DocumentTable) + " has no "
                                  + key + " row");
        return row->second;
    }

    NumberReader Numbers(const std::string &key) const { return NumberReader(key, Text(key)); }

private:
    std::map<std::string, std::string> values_;
};

// Exactly two 32-bit integers and nothing after, as DocumentRowsOf's pixel lambda writes them.
PixelPosition PixelOf(const RowsByKey &rows, const char *key)
{
    NumberReader numbers = rows.Numbers(key);
    PixelPosition pixel;
    pixel.X = numbers.Next<std::int32_t>();
    pixel.Y = numbers.Next<std::int32_t>();
    numbers.End();
    return pixel;
}

// An empty value means the companion names no picture; otherwise it holds width, height and a
// fingerprint, in that order.
std::optional<PictureIdentity> PictureOf(const RowsByKey &rows)
{
    if (rows.Text(Keys::Picture).empty())
        return std::nullopt;
    NumberReader numbers = rows.Numbers(Keys::Picture);
    PictureIdentity picture;
    picture.Width = numbers.Next<std::int32_t>();
    picture.Height = numbers.Next<std::int32_t>();
    picture.Fingerprint = numbers.Next<std::uint64_t>(16);
    numbers.End();
    return picture;
}

// The numbers must come in the order DocumentRowsOf writes them; an empty value means the
// calibration was clicked.
std::optional<DerivedFigures> FiguresOf(const RowsByKey &rows)
{
    if (rows.Text(Keys::Figures).empty())
        return std::nullopt;
    NumberReader numbers = rows.Numbers(Keys::Figures);
    DerivedFigures figures;
    figures.WidthSum = numbers.Next<std::int32_t>();
    figures.HeightSum = numbers.Next<std::int32_t>();
    figures.Upright = numbers.NextFlag();
    figures.dXdY = numbers.Next<double>();
    figures.dYdX = numbers.Next<double>();
    figures.XScale = numbers.Next<double>();
    figures.YScale = numbers.Next<double>();
    numbers.End();
    return figures;
}

// Counts are whole numbers of 64 bits, and a negative one is malformed.
std::int64_t CountOf(const RowsByKey &rows, const char *key)
{
    NumberReader numbers = rows.Numbers(key);
    const auto count = numbers.Next<std::int64_t>();
    numbers.End();
    if (count < 0)
        numbers.Malformed();
    return count;
}

} // namespace

DocumentRows DocumentRowsOf(const CompanionContents &contents)
{
    const CompanionCalibration &calibration = contents.Calibration;
    const auto pixel = [](const PixelPosition &position) { return (NumberText() << position.X << position.Y).Text(); };
    std::string picture;
    // The fingerprint is joined with its own space, because NumberText spaces only the numbers
    // passed to it.
    if (contents.Picture)
        picture = (NumberText() << contents.Picture->Width << contents.Picture->Height).Text() + " "
                + FingerprintText(contents.Picture->Fingerprint);
    std::string figures;
    if (const auto &given = calibration.Figures)
        figures = (NumberText() << given->WidthSum << given->HeightSum << given->Upright << given->dXdY
                                << given->dYdX << given->XScale << given->YScale).Text();
    // Summed in 64 bits, as a sum of vector sizes could go beyond 32.
    std::int64_t vertices = 0;
    for (const Segment &segment : contents.Segments)
        vertices += static_cast<std::int64_t>(segment.Vertices.size());

    // The format and version rows come first; the layout keeps these two in every version.
    return {
        {CompanionLayout::FormatKey, CompanionLayout::FormatMark},
        {CompanionLayout::VersionKey, (NumberText() << CompanionFormatVersion).Text()},
        {Keys::ScanPath, contents.ScanPath},
        {Keys::Picture, picture},
        {Keys::Calibrated, (NumberText() << calibration.Calibrated).Text()},
        {Keys::Units, calibration.DegreeUnits ? Degrees : Kilometres},
        {Keys::SWPixel, pixel(calibration.SWPixel)},
        {Keys::NEPixel, pixel(calibration.NEPixel)},
        {Keys::NWPixel, pixel(calibration.NWPixel)},
        {Keys::SEPixel, pixel(calibration.SEPixel)},
        {Keys::MapSW, (NumberText() << calibration.MapSW.E0 << calibration.MapSW.N0).Text()},
        {Keys::MapNE, (NumberText() << calibration.MapNE.E1 << calibration.MapNE.N1).Text()},
        {Keys::Figures, figures},
        {Keys::Source, calibration.Source},
        {Keys::CoordinateSystem, calibration.CoordinateSystemDefinition},
        {Keys::BitmapHeaderLine, calibration.BitmapHeaderLine},
        {Keys::MapHeaderLine, calibration.MapHeaderLine},
        {Keys::PenSize, (NumberText() << static_cast<int>(contents.PenSize)).Text()},
        {Keys::Segments, (NumberText() << static_cast<std::int64_t>(contents.Segments.size())).Text()},
        {Keys::Vertices, (NumberText() << vertices).Text()},
        {Keys::HistoryEntries, (NumberText() << static_cast<std::int64_t>(contents.History.size())).Text()},
    };
}

// Scans the raw rows rather than RowsByKey, so a repeated row is not refused here, and the last
// version row found wins. A format row with any other value does not count as the mark. A version
// above CompanionFormatVersion is returned as it is, not rejected here.
std::optional<std::int64_t> FormatVersionOf(const DocumentRows &rows)
{
    bool marked = false;
    std::optional<std::string> version;
    for (const auto &[key, value] : rows) {
        if (key == CompanionLayout::FormatKey && value == CompanionLayout::FormatMark)
            marked = true;
        else if (key == CompanionLayout::VersionKey)
            version = value;
    }
    if (!marked)
        return std::nullopt;
    if (!version)
        throw CompanionDamage("the table " + std::string(CompanionLayout::DocumentTable) + " has no "
                              + CompanionLayout::VersionKey + " row");
    NumberReader numbers(CompanionLayout::VersionKey, *version);
    const auto number = numbers.Next<std::int64_t>();
    numbers.End();
    if (number < 1)
        numbers.Malformed();
    return number;
}

// The format and version rows are not read here, though RowsByKey still refuses a second copy of
// either. Fields are filled as they are read, so a throw partway leaves `contents` partly filled.
void TakeDocumentRows(const DocumentRows &rows, CompanionContents &contents, CompanionCounts &counts)
{
    const RowsByKey byKey(rows);
    CompanionCalibration &calibration = contents.Calibration;
    contents.ScanPath = byKey.Text(Keys::ScanPath);
    contents.Picture = PictureOf(byKey);
    {
        NumberReader numbers = byKey.Numbers(Keys::Calibrated);
        calibration.Calibrated = numbers.NextFlag();
        numbers.End();
    }
    const std::string &units = byKey.Text(Keys::Units);
    if (units != Kilometres && units != Degrees)
        byKey.Numbers(Keys::Units).Malformed();
    calibration.DegreeUnits = units == Degrees;
    calibration.SWPixel = PixelOf(byKey, Keys::SWPixel);
    calibration.NEPixel = PixelOf(byKey, Keys::NEPixel);
    calibration.NWPixel = PixelOf(byKey, Keys::NWPixel);
    calibration.SEPixel = PixelOf(byKey, Keys::SEPixel);
    {
        NumberReader numbers = byKey.Numbers(Keys::MapSW);
        calibration.MapSW.E0 = numbers.Next<double>();
        calibration.MapSW.N0 = numbers.Next<double>();
        numbers.End();
    }
    {
        NumberReader numbers = byKey.Numbers(Keys::MapNE);
        calibration.MapNE.E1 = numbers.Next<double>();
        calibration.MapNE.N1 = numbers.Next<double>();
        numbers.End();
    }
    calibration.Figures = FiguresOf(byKey);
    calibration.Source = byKey.Text(Keys::Source);
    calibration.CoordinateSystemDefinition = byKey.Text(Keys::CoordinateSystem);
    calibration.BitmapHeaderLine = byKey.Text(Keys::BitmapHeaderLine);
    calibration.MapHeaderLine = byKey.Text(Keys::MapHeaderLine);
    {
        NumberReader numbers = byKey.Numbers(Keys::PenSize);
        const int penSize = numbers.Next<int>();
        numbers.End();
        // Checked as an int before the narrowing cast, so "256" is refused instead of wrapping to
        // 0.
        if (penSize < 0 || penSize > 255)
            numbers.Malformed();
        contents.PenSize = static_cast<std::uint8_t>(penSize);
    }
    counts.Segments = CountOf(byKey, Keys::Segments);
    counts.Vertices = CountOf(byKey, Keys::Vertices);
    counts.HistoryEntries = CountOf(byKey, Keys::HistoryEntries);
}
