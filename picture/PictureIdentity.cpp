#include "picture/PictureIdentity.h"

#include "picture/Picture.h"

#include <vector>

namespace {

// FNV-1a, 64 bits, taken a 32-bit word at a time: enough to tell pictures apart, not to resist
// someone who means to make two alike.
constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325u;
constexpr std::uint64_t FnvPrime = 0x100000001b3u;

std::uint64_t Mix(std::uint64_t hash, std::uint32_t word)
{
    return (hash ^ word) * FnvPrime;
}

} // namespace

PictureIdentity IdentityOf(const Picture &picture)
{
    PictureIdentity identity{picture.Width(), picture.Height(), FnvOffset};
    if (picture.IsEmpty())
        return identity;
    const int width = picture.Width();
    const int height = picture.Height();
    std::uint64_t hash = Mix(Mix(FnvOffset, static_cast<std::uint32_t>(width)), static_cast<std::uint32_t>(height));
    const int rows = height < IdentitySampleRows ? height : IdentitySampleRows;
    std::vector<QRgb> colours(static_cast<std::size_t>(width));
    for (int i = 0; i < rows; ++i) {
        // Evenly spread, the first and the last row always among them.
        const int y = rows == 1 ? 0 : static_cast<int>(std::int64_t{i} * (height - 1) / (rows - 1));
        picture.ConvertSpan(0, y, width, colours.data());
        hash = Mix(hash, static_cast<std::uint32_t>(y));
        for (const QRgb colour : colours)
            hash = Mix(hash, colour & 0xFFFFFFu); // opaque colours: the alpha byte says nothing
    }
    identity.Fingerprint = hash;
    return identity;
}
