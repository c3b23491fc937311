/*
 * Pulls the bitmap path and the two sets of calibration corners out of the five header lines. Each
 * field is read on its own: a line not in its expected form leaves that field empty, so
 * ReadBoundaryHeader never raises. Between strips a prefix and the closing brace, Words splits the
 * rest on blanks, and FourFigures needs exactly four numbers of the requested type.
 */
#include "conversion/BoundaryFileHeader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <type_traits>
#include <vector>

namespace {

constexpr std::string_view ImageNamePrefix = "{ BitMap image name: ";
constexpr std::string_view PixelCornersPrefix = "{ BitMap calibration co-ordinates:";
constexpr std::string_view MapCornersPrefix = "{ Map calibration co-ordinates:";
constexpr std::string_view Closing = " }";

// The text between `prefix` and the closing brace, or nothing when the line lacks either.
std::optional<std::string_view> Between(std::string_view line, std::string_view prefix)
{
    // "{ Map calibration co-ordinates:}" passes and yields an empty text, which then has no words
    // and so no figures.
    if (line.size() < prefix.size() + 1 || !line.starts_with(prefix) || line.back() != '}')
        return std::nullopt;
    line.remove_prefix(prefix.size());
    line.remove_suffix(1);
    return line;
}

std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    // Runs of blanks are skipped, so "   102 87 1630 1205" gives four words. Tabs are not
    // separators.
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        // find gives npos for the last word; min clamps that to the text's end.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

template <typename Number>
std::optional<std::array<Number, 4>> FourFigures(std::string_view line, std::string_view prefix)
{
    const auto inside = Between(line, prefix);
    if (!inside)
        return std::nullopt;
    const std::vector<std::string_view> words = Words(*inside);
    if (words.size() != 4)
        return std::nullopt;
    std::array<Number, 4> figures {};
    for (std::size_t i = 0; i < 4; ++i) {
        const char *last = words[i].data() + words[i].size();
        // The number must take up the whole word, so "102.0" fails as an integer and "250x" fails
        // as a double. Overflow also returns an error.
        const auto [end, error] = std::from_chars(words[i].data(), last, figures[i]);
        if (error != std::errc() || end != last)
            return std::nullopt;
        // from_chars for doubles accepts "inf" and "nan", which are no calibration figures.
        if constexpr (std::is_floating_point_v<Number>)
            if (!std::isfinite(figures[i]))
                return std::nullopt;
    }
    return figures;
}

} // namespace

bool IsHeaderLine(std::string_view line)
{
    // The size test comes first so that an empty line never reaches front().
    return line.size() >= 2 && line.front() == '{' && line.back() == '}';
}

BoundaryFileHeader ReadBoundaryHeader(const std::array<std::string, BoundaryHeaderLines> &lines)
{
    BoundaryFileHeader header;
    header.Lines = lines;
    // The path goes in as it is, blanks included, so only the closing " }" is taken off.
    const std::string_view imageLine = lines[2];
    // The size test stops the prefix's last blank from doubling as the blank in " }". In "{ BitMap
    // image name: }", both tests match, but the length is one short, so the substr length would
    // underflow.
    if (imageLine.starts_with(ImageNamePrefix) && imageLine.ends_with(Closing)
        && imageLine.size() >= ImageNamePrefix.size() + Closing.size())
        header.BitmapPath = imageLine.substr(ImageNamePrefix.size(),
                                             imageLine.size() - ImageNamePrefix.size() - Closing.size());
    // The pixel corners are integers, so "102.5" on this line leaves PixelCorners empty while
    // MapCorners may still be read.
    if (const auto pixels = FourFigures<std::int64_t>(lines[3], PixelCornersPrefix))
        header.PixelCorners = HeaderPixelCorners {(*pixels)[0], (*pixels)[1], (*pixels)[2], (*pixels)[3]};
    if (const auto map = FourFigures<double>(lines[4], MapCornersPrefix))
        header.MapCorners = HeaderMapCorners {(*map)[0], (*map)[1], (*map)[2], (*map)[3]};
    return header;
}
