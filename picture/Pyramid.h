#pragma once
// Reduced copies of a picture for painting it zoomed out: level k is the picture reduced by 2^k,
// each of its pixels the mean of the picture pixels in the square it covers. The coarse levels
// are kept, built in the background the moment a picture is shown; the fine ones would cost
// more than a third of the picture's own memory and are computed from the picture when asked.
//
// Levels are stored compactly: one grey byte per pixel when the picture can only show grey
// (a black-and-white or grey scan), else blue, green and red bytes. All levels are built from
// exact sums in one pass over the picture, so stored and computed pixels are the same.

#include "picture/SquareSums.h"

#include <QRect>
#include <QRgb>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

class Picture;

class Pyramid {
public:
    static constexpr int MaxLevel = 6; // 1/64, the smallest zoom

    // Level k (0..MaxLevel) is the picture reduced by 2^k: ceil(W / 2^k) x ceil(H / 2^k) pixels.
    static QSize LevelSize(int width, int height, int level);

    // Starts building the stored levels of `picture` on background threads and returns at
    // once. `picture` must outlive the Pyramid and must not change while it exists.
    explicit Pyramid(const Picture &picture);
    // Stops a build under way (it looks every few rows) and waits for its threads.
    ~Pyramid();

    Pyramid(const Pyramid &) = delete;
    Pyramid &operator=(const Pyramid &) = delete;

    // The opaque colours (0xffRRGGBB) of `area` of level `level` (level co-ordinates, inside the
    // level) into `out`, `stride` pixels a row. Each level pixel is the mean, per channel and
    // rounded to nearest, of the picture pixels in the 2^k x 2^k square it covers (only those
    // inside the picture at the right and bottom edges). A stored level waits for the build; a
    // finer one is computed from the picture. Safe to call from several threads at once.
    // Raises std::out_of_range for a level or area outside the pyramid.
    void Fill(int level, const QRect &area, QRgb *out, std::ptrdiff_t stride) const;

    // Bytes held by the stored levels: never more than a third of the picture's own bytes.
    std::size_t StoredBytes() const { return storedBytes_; }
    // The finest stored level; MaxLevel + 1 when nothing is stored.
    int FirstStoredLevel() const { return firstStored_; }
    // Blocks until the background build has finished (or given up).
    void WaitUntilBuilt() const { built_.wait(); }

private:
    void Build() noexcept;
    void BuildBand(int firstRow, int endRow) noexcept;
    // Stores a finished row of sums at `level`, passes them on to the next coarser level's row,
    // and stores that too once all its finer rows are in.
    void StoreRow(int level, int levelRow, std::vector<std::uint32_t> *sums);
    std::uint8_t *StoredRow(int level, int levelRow) const;

    const Picture &picture_;
    SquareSums sums_;
    int firstStored_ = MaxLevel + 1;
    std::size_t storedBytes_ = 0;
    struct Unmap {
        std::size_t Bytes;
        void operator()(std::uint8_t *bytes) const;
    };
    std::unique_ptr<std::uint8_t[], Unmap> stored_;
    std::size_t levelOffsets_[MaxLevel + 1] = {};

    std::atomic<bool> stopping_ = false;
    std::atomic<bool> failed_ = false; // the build gave up: Fill computes every level
    std::latch built_{1};
    std::thread builder_;
};
