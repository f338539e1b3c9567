// Text helpers (strings.h): padding, zero-filled numbers and repetition, on bytes.
#include "runtime/text/strings.h"

#include "runtime/text/number_text.h"

namespace rt {

std::string PADC(std::string_view text, int width, char fill) {
  // Must come before the cast: a negative width would turn into a huge size_t.
  if (width <= 0) return {};
  size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  size_t free = w - text.size();
  // "abc" in 8 positions leaves 5 free: 2 go before it, 3 after.
  size_t before = free / 2;
  return std::string(before, fill) + std::string(text) + std::string(free - before, fill);
}

std::string PADR(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  size_t w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(text) + std::string(w - text.size(), fill);
}

std::string PADL(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  size_t w = static_cast<size_t>(width);
  // An overlong number loses its last digits, not its first: "12345" in 3 gives "123".
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), fill) + std::string(text);
}

std::string STRZERO(double n, int width, int decimals) {
  std::string text = number_text_or_stars(n, width, decimals);
  // Noted before the loop, which overwrites the minus with a zero.
  bool negative = text.find('-') != std::string::npos;
  for (char& c : text)
    if (c == ' ' || c == '-') c = '0';
  // The sign moves ahead of the zeros: "  -5" becomes "0005", then "-005".
  if (negative) text[0] = '-';
  return text;
}

// A zero or negative count gives an empty text.
std::string REPLICATE(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Clamped before the cast, so a negative count gives an empty text, not a huge size.
std::string SPACE(int count) { return std::string(static_cast<size_t>(count > 0 ? count : 0), ' '); }

// A result of 0 does not tell an empty text or array from a value of another type.
int LEN(const Value& v) {
  if (v.is_text()) return static_cast<int>(v.text().size());
  if (v.is_array()) return static_cast<int>(length(v.array()));
  return 0;
}

}  // namespace rt
