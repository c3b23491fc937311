#pragma once
// Reading a typed map co-ordinate. The decimal point is always ".", whatever the locale.

#include <string_view>

// Reads `text` as a number: leading blanks (spaces only), an optional "+" or "-", digits with
// an optional "." and more digits (either run may be empty, even both), an optional exponent
// ("E" or "e", an optional sign, at least one digit), and nothing after. A mantissa without
// digits (".", "E5") reads 0; a value too small for a double becomes 0 (or the nearest
// subnormal). Returns whether the text is valid; on invalid text `value` is set to 0, so the
// field it is stored in never keeps a stale figure. A value too large for a double raises
// FloatingPointError (Overflow).
bool ReadMapCoordinate(std::string_view text, double &value);
