/*
 * Builds an order's label from the title or the current directory's name, passing either through a
 * UTF-8 filter that replaces what is malformed.
 */
#include "app/cli/order_label.h"

#include <filesystem>

namespace pedido::cli {

namespace {

// The length of the well-formed character at `at`, or 0.
size_t character_length(std::string_view text, size_t at) {
  // Past the end this yields 0, which is no continuation byte, so a character cut short by the end
  // of the text counts as malformed.
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned lead = byte(at);
  if (lead < 0x80) return 1;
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
      // Moving one byte gives each bad byte its own mark: E2 82 41 becomes two U+FFFD and then A.
      ++at;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string order_label(const std::optional<std::string>& title) {
  if (title) return valid_utf8(*title);
  std::error_code error;
  std::filesystem::path here = std::filesystem::current_path(error);
  std::string name = here.filename().string();
  // The root directory has no filename, so its whole path, /, is the label.
  return valid_utf8(name.empty() ? here.string() : name);
}

}  // namespace pedido::cli
