#pragma once
// The number texts every figure the program shows or writes passes through.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// `value` in fixed form with `decimals` digits after ".", rounded half away from zero on its
// decimal expansion, padded with blanks on the left to `width` (never cut); magnitudes of
// about 1.33e36 and above in scientific form. "." whatever the locale.
std::string FixedText(long double value, int width, int decimals);

// Room for the longest text FixedText makes: 255 characters.
inline constexpr std::size_t FixedTextCapacity = 255;
using FixedTextBuffer = std::array<char, FixedTextCapacity>;

// The same text, written into `buffer` rather than a new string, for a caller that writes
// figures by the million (the boundary file). The view is valid while `buffer` is unchanged.
std::string_view FixedText(long double value, int width, int decimals, FixedTextBuffer &buffer);

// Skips leading blanks (character 32 only), keeping at least the last character.
std::string TrimLeading(std::string_view text);

// The same, as a view into `text`.
std::string_view TrimLeadingView(std::string_view text);
