#pragma once
// The number texts every figure the program shows or writes passes through.

#include <string>
#include <string_view>

// `value` in fixed form with `decimals` digits after ".", rounded half away from zero on its
// decimal expansion, padded with blanks on the left to `width` (never cut); magnitudes of
// about 1.33e36 and above in scientific form. "." whatever the locale.
std::string FixedText(long double value, int width, int decimals);

// Skips leading blanks (character 32 only), keeping at least the last character.
std::string TrimLeading(std::string_view text);
