// The order sheet's label (order_label.h): --title, else the name of the
// directory the order is kept in.
#include "app/cli/order_label.h"

#include <filesystem>

namespace pedido::cli {

namespace {

// The length of the well-formed character at `at`, or 0.
size_t character_length(std::string_view text, size_t at) {
  // Reading past the end gives 0, which is no continuation byte, so a character cut off by the end
  // of the text fails in the loop below without a length check of its own.
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  // Continuation bytes, 0xC0, 0xC1 and anything above 0xF4 cannot start a character and give 0.
  size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  unsigned second = byte(at + 1);
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

}  // namespace

std::string valid_utf8(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t length = character_length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, so a good character right after a broken one is kept: E2 82 41
      // becomes two U+FFFD and "A".
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

// Works on bytes, which needs valid input: there 0xC2 and 0xEF occur only as first bytes, so a
// match cannot begin inside another character.
std::string without_controls(std::string_view utf8) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  for (size_t at = 0; at < utf8.size(); ++at) {
    auto byte = static_cast<unsigned char>(utf8[at]);
    auto next = [&](size_t i) {
      return at + i < utf8.size() ? static_cast<unsigned char>(utf8[at + i]) : 0u;
    };
    if (byte < 0x20 || byte == 0x7F) {
      out += kReplacement;
    } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {  // U+0080-U+009F
      out += kReplacement;
      // Skips the second byte; the loop's own step takes the first.
      ++at;
    } else if (byte == 0xEF && next(1) == 0xBF && (next(2) == 0xBE || next(2) == 0xBF)) {
      out += kReplacement;
      at += 2;
    } else {
      out += utf8[at];
    }
  }
  return out;
}

std::string order_label(const std::optional<std::string>& title) {
  if (title) return without_controls(valid_utf8(*title));
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  std::string name = here.filename().string();
  // The root directory has no last component, so its whole path "/" is the label. If the current
  // directory cannot be found, the label is empty.
  return without_controls(valid_utf8(name.empty() ? here.string() : name));
}

}  // namespace pedido::cli
