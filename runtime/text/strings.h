// Text helpers the application uses: padding, zero-filled numbers, repetition.
// Texts are bytes; lengths count bytes (one screen cell each).
#pragma once

#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

// `text` centred in `width` positions: half the free positions, rounded down,
// before it and the rest after; a longer text is cut to its first `width` bytes.
std::string PADC(std::string_view text, int width, char fill = ' ');

// `text` padded on the right, or cut, to `width` positions.
std::string PADR(std::string_view text, int width, char fill = ' ');

// `text` padded on the left, or cut (keeping its first bytes), to `width` positions.
std::string PADL(std::string_view text, int width, char fill = ' ');

// `n` as a text of `width` digits with leading zeros (rounded to `decimals`).
std::string STRZERO(double n, int width, int decimals = 0);

std::string REPLICATE(std::string_view text, int count);
std::string SPACE(int count);

// Length of a text in bytes, or of an array in elements; 0 for anything else.
int LEN(const Value& v);

}  // namespace rt
