#pragma once
// The arithmetic behind the reduced copies of a picture: for one row of a reduced level, the
// sums of the picture pixels in each 2^level x 2^level square, and their rounded means. Sums
// are exact integers, so the squares of a coarser level are the sums of four finer ones and a
// whole pyramid can be built from one pass over the picture without rounding twice.
//
// What is summed depends on the picture: for 1-bit pictures the number of pixels of palette
// colour 1 (counted a byte at a time); for pictures that can only show grey, the grey value;
// else blue, green and red. A square at the right or bottom edge covers only the pixels inside
// the picture, and its mean is taken over those.

#include <QRgb>

#include <cstdint>
#include <vector>

class Picture;

class SquareSums {
public:
    enum class Kind : std::uint8_t { Ones, Grey, Rgb };

    // Work space for one caller at a time; each thread keeps its own.
    struct Scratch {
        std::vector<std::uint16_t> ColumnTotals; // per picture pixel and channel, over the rows
        std::vector<QRgb> Colours;               // a converted picture row
    };

    explicit SquareSums(const Picture &picture);

    Kind SumKind() const { return kind_; }
    // Sums per level pixel: 1 (a count or a grey value) or 3 (blue, green, red).
    int SumChannels() const { return kind_ == Kind::Rgb ? 3 : 1; }
    // Bytes per level pixel of a mean: 1 (grey) when every colour the picture can show is grey,
    // else 3 (blue, green, red).
    int MeanChannels() const { return meanChannels_; }

    // The sums of the squares of level columns x0 .. x0 + count - 1 of level row `levelRow`
    // into `sums` (SumChannels() per column). Level 1 to 6; the columns and the row lie inside
    // the level.
    void SumRow(int level, int levelRow, int x0, int count, std::uint32_t *sums,
                Scratch &scratch) const;
    // The rounded means of those squares from their sums, MeanChannels() bytes per column.
    void Means(int level, int levelRow, int x0, int count, const std::uint32_t *sums,
               std::uint8_t *means) const;

private:
    void AddOnes(int level, int y0, int y1, int x0, int count, std::uint32_t *sums) const;
    void AddColumnTotals(int y, bool first, int pictureX, int pixels, std::uint16_t *totals,
                         Scratch &scratch) const;
    // The mean bytes of a 1-bit square with `ones` of its `pixels` in palette colour 1.
    void OnesMean(std::uint32_t ones, std::uint32_t pixels, std::uint8_t *mean) const;

    const Picture &picture_;
    Kind kind_;
    int meanChannels_;
    // Indexed8: each index's blue, green, red (Rgb) or grey (Grey).
    std::uint8_t indexChannels_[256][3] = {};
    // Ones: the mean bytes of a whole square for every count of ones, per level.
    std::vector<std::uint8_t> onesMeans_[7];
};
