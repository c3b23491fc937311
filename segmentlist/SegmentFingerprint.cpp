#include "segmentlist/SegmentFingerprint.h"

#include <bit>
#include <string_view>

namespace {

constexpr std::uint64_t OddX = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t OddY = 0xC2B2AE3D27D4EB4Full;

// SplitMix64's finaliser: every bit of the word reaches every bit of the result.
std::uint64_t Mix(std::uint64_t word)
{
    word ^= word >> 30;
    word *= 0xBF58476D1CE4E5B9ull;
    word ^= word >> 27;
    word *= 0x94D049BB133111EBull;
    return word ^ (word >> 31);
}

// One step of a chain: for a given word a one-to-one map of the state, so that two sequences
// that differ in a single word always end in different states.
std::uint64_t Step(std::uint64_t state, std::uint64_t word, std::uint64_t odd, int turn)
{
    return std::rotl((state ^ word) * odd, turn);
}

std::uint64_t TextFingerprint(std::string_view text)
{
    std::uint64_t state = text.size();
    for (unsigned char c : text)
        state = Step(state, c, OddX, 23);
    return state;
}

} // namespace

std::uint64_t SegmentFingerprint(const Segment &segment)
{
    // A chain for the eastings and one for the northings, each step waiting only for its own:
    // one multiplication a word, with no arithmetic of lengths. Pixels are not shown, so not read.
    std::uint64_t xs = 1, ys = 2;
    for (const Vertex &v : segment.Vertices) {
        xs = Step(xs, std::bit_cast<std::uint64_t>(v.MapX), OddX, 31);
        ys = Step(ys, std::bit_cast<std::uint64_t>(v.MapY), OddY, 27);
    }
    std::uint64_t whole = Mix(xs ^ std::rotl(ys, 32) ^ (segment.Vertices.size() << 1) ^ (segment.Closed ? 1 : 0));
    if (!segment.Name.empty() || !segment.Code.empty())
        whole = Mix(whole ^ Mix(TextFingerprint(segment.Name)) ^ std::rotl(TextFingerprint(segment.Code), 17));
    return whole;
}
