#pragma once
// The figures the program writes (FixedText) must read back as co-ordinates: a point saved in a
// boundary file and typed again lands where it was, within the rounding of its decimals.

#include <string>
#include <string_view>

// Empty when `text`, which FixedText wrote for the finite `value` with `width` and `decimals`,
// reads back within that rounding; otherwise what went wrong.
std::string FixedTextReadBackFault(std::string_view text, double value, int width, int decimals);
