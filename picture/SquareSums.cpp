/*
 * Computes, for one row of a reduced level, the per-square sums of picture pixels and their
 * rounded means. The constructor chooses the kind of sum from the pixel layout and the palette or
 * masks, and fills its lookup tables. SumRow then takes one of two paths. For a 1-bit picture,
 * AddOnes counts set bits a byte at a time. For any other picture, AddColumnTotals adds each
 * picture row into per-pixel 16-bit column totals, and SumAcross folds those totals across each
 * square. Means turns the sums into bytes: it shifts for whole squares and divides by the real
 * pixel count at the right and bottom edges.
 */
#include "picture/SquareSums.h"

#include "picture/Picture.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// For each byte of a 1-bit row: the number of set bits in each group of `bitsPerGroup` pixels,
// the first pixels' group in the lowest byte of the result.
constexpr std::array<std::uint32_t, 256> GroupCounts(int bitsPerGroup)
{
    // Entries start at zero so that each group's count can be ORed into its own byte of the entry.
    std::array<std::uint32_t, 256> table{};
    const unsigned mask = (1u << bitsPerGroup) - 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (int group = 0; group < 8 / bitsPerGroup; ++group) {
            // Group 0 takes the highest bits, because the first pixel of a 1-bit row is its top
            // bit. Example with pairs: byte 0b11000001 gives group 0 = 2, groups 1 and 2 = 0 and
            // group 3 = 1, so the entry is 0x01000002.
            const unsigned bits = (byte >> (8 - bitsPerGroup * (group + 1))) & mask;
            table[byte] |= std::uint32_t(std::popcount(bits)) << (8 * group);
        }
    }
    return table;
}

// A level-1 square is 2 pixels wide, so one byte holds four squares; a level-2 square is 4 wide,
// so one byte holds two. From level 3 on, a square spans whole bytes and only each byte's full
// count is needed.
constexpr std::array<std::uint32_t, 256> PairCounts = GroupCounts(2);
constexpr std::array<std::uint32_t, 256> NibbleCounts = GroupCounts(4);
constexpr std::array<std::uint32_t, 256> ByteCounts = GroupCounts(8);

// True when every colour the layout can produce has equal red, green and blue, so one byte per
// level pixel loses nothing.
bool CanShowOnlyGrey(const Picture &picture)
{
    switch (picture.Layout()) {
    case PixelLayout::Indexed1:
    case PixelLayout::Indexed2:
    case PixelLayout::Indexed4:
    case PixelLayout::Indexed8:
        return std::all_of(picture.Palette().begin(), picture.Palette().end(), [](QRgb colour) {
            return qRed(colour) == qGreen(colour) && qGreen(colour) == qBlue(colour);
        });
    case PixelLayout::Masked16:
    case PixelLayout::Masked32: {
        // Equal masks widen to equal channels.
        const ChannelMasks &masks = picture.Masks();
        return masks.Red == masks.Green && masks.Green == masks.Blue;
    }
    // A 24-bit picture is never treated as grey, even when its pixels happen to be; the return
    // after the switch covers any layout not listed.
    case PixelLayout::Bgr24:
        return false;
    }
    return false;
}

// The sums of each square of a level row from the column totals of its picture pixels: whole
// squares of 2^Level pixels, then the part-square at the picture's right edge.
template <int Channels, int Level>
void SumAcross(const std::uint16_t *totals, int pixels, std::uint32_t *sums)
{
    // Example: level 2 (Side 4) with 10 pixels gives whole = 2 squares of 4 totals each and rest =
    // 2 totals for the edge square, which fills the third column's sums.
    constexpr int Side = 1 << Level;
    const int whole = pixels / Side;
    for (int column = 0; column < whole; ++column, totals += Side * Channels, sums += Channels) {
        for (int channel = 0; channel < Channels; ++channel) {
            std::uint32_t sum = 0;
            for (int pixel = 0; pixel < Side; ++pixel)
                sum += totals[pixel * Channels + channel];
            sums[channel] = sum;
        }
    }
    const int rest = pixels - whole * Side;
    // Testing rest > 0 skips the part-square when the width fills whole squares, so no column past
    // the row's end is written.
    for (int channel = 0; channel < Channels && rest > 0; ++channel) {
        std::uint32_t sum = 0;
        for (int pixel = 0; pixel < rest; ++pixel)
            sum += totals[pixel * Channels + channel];
        sums[channel] = sum;
    }
}

template <int Channels>
void SumAcross(int level, const std::uint16_t *totals, int pixels, std::uint32_t *sums)
{
    // Any level outside 1 to 5, level 0 included, falls to the 64-pixel squares of level 6.
    switch (level) {
    case 1: SumAcross<Channels, 1>(totals, pixels, sums); break;
    case 2: SumAcross<Channels, 2>(totals, pixels, sums); break;
    case 3: SumAcross<Channels, 3>(totals, pixels, sums); break;
    case 4: SumAcross<Channels, 4>(totals, pixels, sums); break;
    case 5: SumAcross<Channels, 5>(totals, pixels, sums); break;
    default: SumAcross<Channels, 6>(totals, pixels, sums); break;
    }
}

} // namespace

SquareSums::SquareSums(const Picture &picture)
    : picture_(picture)
{
    const bool grey = CanShowOnlyGrey(picture);
    meanChannels_ = grey ? 1 : 3;
    // A 1-bit picture is always summed as counts of ones, even when its two palette colours are
    // not grey; its means then still take three channels from the palette.
    if (picture.Layout() == PixelLayout::Indexed1)
        kind_ = Kind::Ones;
    else
        kind_ = grey ? Kind::Grey : Kind::Rgb;

    // Only Indexed8 rows are read through this table. For a grey palette the blue byte equals the
    // grey value, which is why slot 0 serves Grey pictures too.
    if (picture.Layout() == PixelLayout::Indexed8) {
        for (std::size_t index = 0; index < 256; ++index) {
            const QRgb colour = picture.Palette()[index];
            indexChannels_[index][0] = std::uint8_t(qBlue(colour));
            indexChannels_[index][1] = std::uint8_t(qGreen(colour));
            indexChannels_[index][2] = std::uint8_t(qRed(colour));
        }
    }
    if (kind_ == Kind::Ones) {
        for (int level = 1; level <= 6; ++level) {
            // A whole level-k square has 4^k pixels, so its count of ones runs from 0 to 4^k. Each
            // table therefore holds 4^k + 1 entries (4097 at level 6) of MeanChannels() bytes
            // each.
            const std::uint32_t pixels = 1u << (2 * level);
            std::vector<std::uint8_t> &table = onesMeans_[level];
            table.resize(std::size_t(pixels + 1) * std::size_t(meanChannels_));
            for (std::uint32_t ones = 0; ones <= pixels; ++ones)
                OnesMean(ones, pixels, table.data() + ones * std::uint32_t(meanChannels_));
        }
    }
}

void SquareSums::OnesMean(std::uint32_t ones, std::uint32_t pixels, std::uint8_t *mean) const
{
    const QRgb zero = picture_.Palette()[0];
    const QRgb one = picture_.Palette()[1];
    // Mixes the two palette colours by the share of ones, and adds half the pixel count before
    // dividing to round to nearest. Example: 1 one in 4 pixels, with colour 0 black and colour 1
    // white, gives (255 + 0 + 2) / 4 = 64.
    const auto channel = [&](int zeroValue, int oneValue) {
        return std::uint8_t((ones * std::uint32_t(oneValue) + (pixels - ones) * std::uint32_t(zeroValue)
                             + pixels / 2)
                            / pixels);
    };
    // Blue is written first, so for a grey palette the single mean byte is the grey value.
    mean[0] = channel(qBlue(zero), qBlue(one));
    if (meanChannels_ == 3) {
        mean[1] = channel(qGreen(zero), qGreen(one));
        mean[2] = channel(qRed(zero), qRed(one));
    }
}

void SquareSums::SumRow(int level, int levelRow, int x0, int count, std::uint32_t *sums,
                        Scratch &scratch) const
{
    const int y0 = levelRow << level;
    // y1 is clipped so that a bottom-edge level row reads only rows inside the picture.
    const int y1 = std::min(y0 + (1 << level), picture_.Height());
    if (kind_ == Kind::Ones) {
        // AddOnes adds into the sums rather than setting them, so they must start at zero; a Ones
        // sum has one channel, hence count entries.
        std::fill_n(sums, count, 0);
        AddOnes(level, y0, y1, x0, count, sums);
        return;
    }
    // Down the rows first, per picture pixel and channel, then across each square.
    const int pictureX = x0 << level;
    // The picture span is clipped at the right edge. Example: level 2, x0 = 8, count 2 and width
    // 37 give pictureX = 32 and pixels = min(40, 37) - 32 = 5.
    const int pixels = std::min((x0 + count) << level, picture_.Width()) - pictureX;
    const int channels = SumChannels();
    // 16-bit totals are enough: at most 64 rows of bytes up to 255 add to 16320.
    scratch.ColumnTotals.resize(std::size_t(pixels) * std::size_t(channels));
    std::uint16_t *totals = scratch.ColumnTotals.data();
    // Only the square's first row passes first = true, which overwrites whatever an earlier call
    // left in the reused buffer.
    for (int y = y0; y < y1; ++y)
        AddColumnTotals(y, y == y0, pictureX, pixels, totals, scratch);
    if (channels == 3)
        SumAcross<3>(level, totals, pixels, sums);
    else
        SumAcross<1>(level, totals, pixels, sums);
}

void SquareSums::AddColumnTotals(int y, bool first, int pictureX, int pixels,
                                 std::uint16_t *totals, Scratch &scratch) const
{
    // The first row sets the totals, saving a pass to clear them.
    const std::uint16_t keep = first ? 0 : 0xffff;
    const std::uint8_t *row = picture_.Row(y);
    switch (picture_.Layout()) {
    // Bgr24 bytes are already blue, green and red per pixel, so each byte adds straight onto the
    // total at the same index; such a picture is always Rgb, with three channels.
    case PixelLayout::Bgr24:
        row += 3 * std::size_t(pictureX);
        for (int index = 0; index < 3 * pixels; ++index)
            totals[index] = std::uint16_t((totals[index] & keep) + row[index]);
        return;
    case PixelLayout::Indexed8:
        row += pictureX;
        if (kind_ == Kind::Grey) {
            for (int pixel = 0; pixel < pixels; ++pixel)
                totals[pixel] = std::uint16_t((totals[pixel] & keep) + indexChannels_[row[pixel]][0]);
        } else {
            for (int pixel = 0; pixel < pixels; ++pixel, totals += 3) {
                const std::uint8_t *channels = indexChannels_[row[pixel]];
                totals[0] = std::uint16_t((totals[0] & keep) + channels[0]);
                totals[1] = std::uint16_t((totals[1] & keep) + channels[1]);
                totals[2] = std::uint16_t((totals[2] & keep) + channels[2]);
            }
        }
        return;
    default:
        break;
    }
    // Every other layout (Indexed2, Indexed4 and the masked ones) is converted to QRgb first;
    // Indexed1 never reaches here because AddOnes sums it.
    scratch.Colours.resize(std::size_t(pixels));
    QRgb *colours = scratch.Colours.data();
    picture_.ConvertSpan(pictureX, y, pixels, colours);
    // A Grey picture's converted colours have equal channels, so blue alone carries the grey
    // value.
    if (kind_ == Kind::Grey) {
        for (int pixel = 0; pixel < pixels; ++pixel)
            totals[pixel] = std::uint16_t((totals[pixel] & keep) + qBlue(colours[pixel]));
    } else {
        for (int pixel = 0; pixel < pixels; ++pixel, totals += 3) {
            totals[0] = std::uint16_t((totals[0] & keep) + qBlue(colours[pixel]));
            totals[1] = std::uint16_t((totals[1] & keep) + qGreen(colours[pixel]));
            totals[2] = std::uint16_t((totals[2] & keep) + qRed(colours[pixel]));
        }
    }
}

void SquareSums::AddOnes(int level, int y0, int y1, int x0, int count, std::uint32_t *sums) const
{
    const int width = picture_.Width();
    const int side = 1 << level;
    const int end = x0 + count;
    // A level of at most 6 means a square spans at most 64 picture rows, the size of this array;
    // rowCount is smaller only at the bottom edge.
    const std::uint8_t *rows[64];
    const int rowCount = y1 - y0;
    for (int row = 0; row < rowCount; ++row)
        rows[row] = picture_.Row(y0 + row);

    // A square whose pixels are not whole bytes inside the picture: bit by bit. Bits past the
    // width are row padding and never counted.
    const auto addSlowly = [&](int column) {
        const int first = column << level;
        const int last = std::min(first + side, width);
        std::uint32_t ones = 0;
        for (int row = 0; row < rowCount; ++row)
            for (int bit = first; bit < last; ++bit)
                ones += (rows[row][bit >> 3] >> (7 - (bit & 7))) & 1u;
        sums[column - x0] += ones;
    };

    // The range from fastBegin to fastEnd holds the columns whose squares fill whole bytes inside
    // the picture's whole bytes; columns before and after it are added bit by bit.
    int fastBegin = x0;
    int fastEnd = 0;
    if (level < 3) {
        const int perByte = 8 >> level;
        // Example: level 1, x0 = 3, count 10, width 37. Then perByte = 4 and end = 13, and
        // fastBegin rounds 3 up to 4. The 4 whole bytes cover 16 columns, so fastEnd is 13,
        // trimmed to 4 + 8 = 12. Columns 3 and 12 go slowly; columns 4 to 11 go through bytes 1
        // and 2.
        fastBegin = std::min(end, (x0 + perByte - 1) / perByte * perByte);
        fastEnd = std::min(end, (width >> 3) * perByte);
        fastEnd = fastBegin + std::max(0, fastEnd - fastBegin) / perByte * perByte;
    } else {
        // From level 3 on, a square covers 2^(level-3) whole bytes, so every column from x0 up to
        // the last square ending inside the width is fast. Example: level 3 and width 37 give
        // width >> 3 = 4, so columns 4 and up are slow.
        fastEnd = std::max(x0, std::min(end, width >> level));
    }
    for (int column = x0; column < fastBegin; ++column)
        addSlowly(column);
    for (int column = fastEnd; column < end; ++column)
        addSlowly(column);
    if (fastBegin == fastEnd)
        return;

    if (level < 3) {
        // The group counts of a byte, added over the rows, stay below 256 per group.
        const std::uint32_t *table = level == 1 ? PairCounts.data() : NibbleCounts.data();
        const int perByte = 8 >> level;
        std::uint32_t *target = sums + (fastBegin - x0);
        // One lookup per row packs all of a byte's group counts, so the rows add up in parallel
        // before being unpacked into perByte consecutive columns.
        for (int byte = fastBegin / perByte; byte < fastEnd / perByte; ++byte, target += perByte) {
            std::uint32_t packed = 0;
            for (int row = 0; row < rowCount; ++row)
                packed += table[rows[row][byte]];
            for (int group = 0; group < perByte; ++group)
                target[group] += (packed >> (8 * group)) & 0xffu;
        }
        return;
    }
    // Each column is bytesPerColumn whole bytes of each row, counted byte by byte and added to
    // that column's sum.
    const int bytesPerColumn = 1 << (level - 3);
    for (int row = 0; row < rowCount; ++row) {
        const std::uint8_t *bytes = rows[row] + std::size_t(fastBegin) * std::size_t(bytesPerColumn);
        std::uint32_t *target = sums + (fastBegin - x0);
        for (int column = fastBegin; column < fastEnd; ++column, ++target) {
            std::uint32_t ones = 0;
            for (int byte = 0; byte < bytesPerColumn; ++byte)
                ones += ByteCounts[bytes[byte]];
            bytes += bytesPerColumn;
            *target += ones;
        }
    }
}

void SquareSums::Means(int level, int levelRow, int x0, int count, const std::uint32_t *sums,
                       std::uint8_t *means) const
{
    const int side = 1 << level;
    // rows is below side only for the last level row, when the height is not a multiple of side.
    const int rows = std::min(side, picture_.Height() - levelRow * side);
    // Whole squares divide by a power of two; only the picture's right and bottom edges do not.
    const int whole = rows == side ? std::clamp((picture_.Width() >> level) - x0, 0, count) : 0;
    // For 1-bit pictures, the table gives the mean bytes of a whole square directly from its
    // count.
    if (kind_ == Kind::Ones) {
        const std::uint8_t *table = onesMeans_[level].data();
        if (meanChannels_ == 1) {
            for (int column = 0; column < whole; ++column)
                means[column] = table[sums[column]];
        } else {
            for (int column = 0; column < whole; ++column) {
                const std::uint8_t *mean = table + 3 * sums[column];
                means[3 * column] = mean[0];
                means[3 * column + 1] = mean[1];
                means[3 * column + 2] = mean[2];
            }
        }
    } else {
        // Dividing by the 4^level pixels of a whole square is a shift by 2 * level, with half
        // added to round to nearest. For Grey and Rgb the sum and mean channel counts match, so
        // sums and means share indexing. Example: level 2 with sum 100 gives (100 + 8) >> 4 = 6.
        const unsigned shift = unsigned(2 * level);
        const std::uint32_t half = 1u << (shift - 1);
        const int values = whole * meanChannels_;
        for (int value = 0; value < values; ++value)
            means[value] = std::uint8_t((sums[value] + half) >> shift);
    }
    for (int column = whole; column < count; ++column) {
        // Edge squares divide by the pixels they really cover. Example: width 37 at level 2,
        // column 9 starts at x 36 and covers 1 column; with all 4 rows that is 4 pixels.
        const int columns = std::min(side, picture_.Width() - (x0 + column) * side);
        const std::uint32_t pixels = std::uint32_t(columns * rows);
        if (kind_ == Kind::Ones) {
            OnesMean(sums[column], pixels, means + column * meanChannels_);
        } else {
            for (int channel = 0; channel < meanChannels_; ++channel) {
                const int at = column * meanChannels_ + channel;
                // Adding pixels / 2 before the division rounds to nearest, as the shifts above do.
                means[at] = std::uint8_t((sums[at] + pixels / 2) / pixels);
            }
        }
    }
}
