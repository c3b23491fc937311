#pragma once
// What tells one picture from another cheaply: its size and a fingerprint of its decoded colours
// on a sample of rows spread from the top row to the bottom one. The same picture decoded again,
// copied, or saved in another format with the same colours has the same identity; another scan,
// or the same sheet cut or enlarged, almost surely has not. Computing it touches only the sampled
// rows, so it costs little even on the largest sheets.

#include <cstdint>

class Picture;

struct PictureIdentity {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint64_t Fingerprint = 0;
    friend bool operator==(const PictureIdentity &, const PictureIdentity &) = default;
};

// Rows sampled at most: all of them in a picture this tall or less.
inline constexpr int IdentitySampleRows = 128;

PictureIdentity IdentityOf(const Picture &picture);
