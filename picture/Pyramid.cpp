#include "picture/Pyramid.h"

#include "picture/Picture.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace {

inline std::uint32_t Little32(const std::uint8_t *bytes)
{
    std::uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Opaque colours from mean bytes: one grey byte, or blue, green and red.
void Expand(const std::uint8_t *means, int channels, int count, QRgb *out)
{
    if (channels == 1) {
        for (int pixel = 0; pixel < count; ++pixel)
            out[pixel] = 0xff000000u | std::uint32_t(means[pixel]) * 0x010101u;
        return;
    }
    // A little-endian word from blue, green, red and the next pixel's blue is 0x..RRGGBB; the
    // last pixel has no next byte to read.
    for (int pixel = 0; pixel + 1 < count; ++pixel, means += 3)
        out[pixel] = 0xff000000u | (Little32(means) & 0xffffffu);
    if (count > 0)
        out[count - 1] = 0xff000000u | std::uint32_t(means[2]) << 16
                         | std::uint32_t(means[1]) << 8 | means[0];
}

// Passes a finished row of sums on to the coarser level's row: pairs of columns added, then set
// into it (the first of its two finer rows) or added to it (the second).
template <int Channels>
void SumPairs(const std::uint32_t *row, int width, std::uint32_t *coarser, bool first)
{
    const int pairs = width / 2;
    if (first) {
        for (int pair = 0; pair < pairs; ++pair, row += 2 * Channels, coarser += Channels)
            for (int channel = 0; channel < Channels; ++channel)
                coarser[channel] = row[channel] + row[Channels + channel];
    } else {
        for (int pair = 0; pair < pairs; ++pair, row += 2 * Channels, coarser += Channels)
            for (int channel = 0; channel < Channels; ++channel)
                coarser[channel] += row[channel] + row[Channels + channel];
    }
    if (width % 2 != 0) {
        for (int channel = 0; channel < Channels; ++channel)
            coarser[channel] = (first ? 0 : coarser[channel]) + row[channel];
    }
}

// How much a build thread yields to the rest of the program (nice value).
constexpr int BuildNiceness = 10;

// Picture rows a build thread takes at once: whole rows of the coarsest level, so no level row
// is shared between two threads.
constexpr int BandAlignment = 1 << Pyramid::MaxLevel;

} // namespace

QSize Pyramid::LevelSize(int width, int height, int level)
{
    if (level < 0 || level > MaxLevel)
        throw std::out_of_range("No pyramid level " + std::to_string(level));
    const auto reduced = [level](int length) {
        return length <= 0 ? 0 : int((std::int64_t(length) + (1 << level) - 1) >> level);
    };
    return QSize(reduced(width), reduced(height));
}

Pyramid::Pyramid(const Picture &picture)
    : picture_(picture)
    , sums_(picture)
{
    if (!picture.IsEmpty()) {
        // The coarsest levels that fit in a third of the picture's bytes, from level 6 down.
        std::size_t levelBytes[MaxLevel + 1] = {};
        std::size_t total = 0;
        for (int level = MaxLevel; level >= 1; --level) {
            const QSize size = LevelSize(picture.Width(), picture.Height(), level);
            levelBytes[level] = std::size_t(size.width()) * std::size_t(size.height())
                                * std::size_t(sums_.MeanChannels());
            if (3 * (total + levelBytes[level]) > picture.ByteSize())
                break;
            total += levelBytes[level];
            firstStored_ = level;
        }
        if (firstStored_ <= MaxLevel) {
            // In huge pages where the system allows: written once in a pass, a level then takes
            // a fault per 2 MB instead of per 4 KB.
            void *bytes = ::mmap(nullptr, total, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (bytes != MAP_FAILED) {
                ::madvise(bytes, total, MADV_HUGEPAGE);
                stored_ = std::unique_ptr<std::uint8_t[], Unmap>(
                    static_cast<std::uint8_t *>(bytes), Unmap{total});
            }
            std::size_t offset = 0;
            for (int level = firstStored_; level <= MaxLevel; ++level) {
                levelOffsets_[level] = offset;
                offset += levelBytes[level];
            }
            storedBytes_ = total;
        }
    }
    if (stored_ != nullptr) {
        try {
            builder_ = std::thread([this] { Build(); });
            return;
        } catch (...) {
            // No thread to build with: every level is computed when asked.
        }
    }
    stored_.reset();
    storedBytes_ = 0;
    firstStored_ = MaxLevel + 1;
    built_.count_down();
}

void Pyramid::Unmap::operator()(std::uint8_t *bytes) const
{
    ::munmap(bytes, Bytes);
}

Pyramid::~Pyramid()
{
    stopping_ = true;
    if (builder_.joinable())
        builder_.join();
}

std::uint8_t *Pyramid::StoredRow(int level, int levelRow) const
{
    const int width = LevelSize(picture_.Width(), picture_.Height(), level).width();
    return stored_.get() + levelOffsets_[level]
           + std::size_t(levelRow) * std::size_t(width) * std::size_t(sums_.MeanChannels());
}

void Pyramid::Build() noexcept
{
    try {
        // Bands of picture rows, one per core; a band without a thread of its own is built here.
        const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
        const int height = picture_.Height();
        const int bandRows = ((height + threads - 1) / threads + BandAlignment - 1)
                             / BandAlignment * BandAlignment;
        std::vector<std::pair<int, int>> bands;
        for (int first = 0; first < height; first += bandRows)
            bands.emplace_back(first, std::min(height, first + bandRows));
        std::vector<std::pair<int, int>> unthreaded;
        std::vector<std::jthread> helpers;
        helpers.reserve(bands.size());
        for (std::size_t band = 1; band < bands.size(); ++band) {
            try {
                helpers.emplace_back(
                    [this, rows = bands[band]] { BuildBand(rows.first, rows.second); });
            } catch (const std::system_error &) {
                unthreaded.push_back(bands[band]);
            }
        }
        BuildBand(bands.front().first, bands.front().second);
        for (const auto &[first, end] : unthreaded)
            BuildBand(first, end);
    } catch (...) {
        failed_ = true;
    }
    built_.count_down();
}

void Pyramid::BuildBand(int firstRow, int endRow) noexcept
{
    // The build runs while the first frames after Open are painted: the painting thread goes
    // first on a shared core. Lowering a thread's own priority needs no privilege; failing to
    // changes nothing but the order.
    ::setpriority(PRIO_PROCESS, ::gettid(), BuildNiceness);
    try {
        // One row of sums per level: the finest filled from the picture, each coarser one
        // collecting the rows below it.
        std::vector<std::uint32_t> sums[MaxLevel + 1];
        for (int level = firstStored_; level <= MaxLevel; ++level) {
            const QSize size = LevelSize(picture_.Width(), picture_.Height(), level);
            sums[level].resize(std::size_t(size.width()) * std::size_t(sums_.SumChannels()));
        }
        SquareSums::Scratch scratch;
        const int level = firstStored_;
        const int width = LevelSize(picture_.Width(), picture_.Height(), level).width();
        const int rowEnd = int((std::int64_t(endRow) + (1 << level) - 1) >> level);
        for (int row = firstRow >> level; row < rowEnd; ++row) {
            if (stopping_.load(std::memory_order_relaxed)) {
                failed_ = true;
                return;
            }
            sums_.SumRow(level, row, 0, width, sums[level].data(), scratch);
            StoreRow(level, row, sums);
        }
    } catch (...) {
        failed_ = true;
    }
}

void Pyramid::StoreRow(int level, int levelRow, std::vector<std::uint32_t> *sums)
{
    for (;;) {
        const QSize size = LevelSize(picture_.Width(), picture_.Height(), level);
        const std::uint32_t *row = sums[level].data();
        sums_.Means(level, levelRow, 0, size.width(), row, StoredRow(level, levelRow));
        if (level == MaxLevel)
            return;
        const bool firstOfPair = (levelRow & 1) == 0;
        if (sums_.SumChannels() == 3)
            SumPairs<3>(row, size.width(), sums[level + 1].data(), firstOfPair);
        else
            SumPairs<1>(row, size.width(), sums[level + 1].data(), firstOfPair);
        if (firstOfPair && levelRow != size.height() - 1)
            return; // the coarser row waits for its second finer row
        ++level;
        levelRow >>= 1;
    }
}

void Pyramid::Fill(int level, const QRect &area, QRgb *out, std::ptrdiff_t stride) const
{
    const QSize size = LevelSize(picture_.Width(), picture_.Height(), level);
    if (area.isEmpty())
        return;
    if (!QRect(QPoint(0, 0), size).contains(area))
        throw std::out_of_range("The area lies outside pyramid level " + std::to_string(level));
    if (level == 0) {
        for (int y = 0; y < area.height(); ++y)
            picture_.ConvertSpan(area.left(), area.top() + y, area.width(), out + y * stride);
        return;
    }
    const int channels = sums_.MeanChannels();
    if (level >= firstStored_) {
        WaitUntilBuilt();
        if (!failed_.load()) {
            const std::size_t skipped = std::size_t(area.left()) * std::size_t(channels);
            for (int y = 0; y < area.height(); ++y)
                Expand(StoredRow(level, area.top() + y) + skipped, channels, area.width(),
                       out + y * stride);
            return;
        }
    }
    SquareSums::Scratch scratch;
    std::vector<std::uint32_t> sums(std::size_t(area.width()) * std::size_t(sums_.SumChannels()));
    std::vector<std::uint8_t> means(std::size_t(area.width()) * std::size_t(channels));
    for (int y = 0; y < area.height(); ++y) {
        sums_.SumRow(level, area.top() + y, area.left(), area.width(), sums.data(), scratch);
        sums_.Means(level, area.top() + y, area.left(), area.width(), sums.data(), means.data());
        Expand(means.data(), channels, area.width(), out + y * stride);
    }
}
