// Colour strings (colors.h): read into the five slots and written back, each
// colour a number 0-15 for foreground and background.
#include "runtime/console/colors.h"

#include <cctype>

namespace rt {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A colour number, or letters with "+"/"*"; `bright` collects the modifiers.
std::optional<int> parse_color(std::string_view text, bool& plus, bool& star) {
  text = trim(text);
  // An empty side counts as black, so "/7" is black on white and "7" alone is white on black.
  if (text.empty()) return 0;
  if (std::isdigit(static_cast<unsigned char>(text[0]))) {
    int n = 0;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      n = n * 10 + (c - '0');
      // Giving up past 255 keeps a long run of digits from overflowing n.
      if (n > 255) return std::nullopt;
    }
    // Only the low four bits count, so 16 becomes 0 and 23 becomes 7.
    return n & 15;
  }
  bool r = false, g = false, b = false, n = false, w = false, u = false;
  for (char c : text) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'R':
        r = true;
        break;
      case 'G':
        g = true;
        break;
      case 'B':
        b = true;
        break;
      case 'W':
        w = true;
        break;
      case 'N':
        n = true;
        break;
      case 'U':
        u = true;
        break;  // underline: shown as blue on colour displays
      case 'I':
        n = true;
        break;  // inverse: handled as black
      case 'X':
        n = true;
        break;  // blank
      case '+':
        plus = true;
        break;
      case '*':
        star = true;
        break;
      default:
        return std::nullopt;
    }
  }
  // W outranks the other letters: "WR" is 7, not 4.
  if (w) return 7;
  // U gives blue only when no R, G or B stands beside it; "UR" is plain red, 4.
  if (u && !r && !g && !b) return 1;
  (void)n;
  return (b ? 1 : 0) | (g ? 2 : 0) | (r ? 4 : 0);
}

}  // namespace

std::array<Attr, 5> ColorSetting::defaults() {
  return {make_attr(7, 0), make_attr(0, 7), make_attr(0, 0), make_attr(0, 0), make_attr(0, 7)};
}

std::optional<Attr> parse_color_pair(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  size_t slash = text.find('/');
  std::string_view fg_text = text.substr(0, slash);
  std::string_view bg_text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
  bool plus = false, star = false;
  auto fg = parse_color(fg_text, plus, star);
  auto bg = parse_color(bg_text, star, star);
  if (!fg || !bg) return std::nullopt;
  int f = *fg | (plus ? 8 : 0);
  int b = *bg | (star ? 8 : 0);
  return make_attr(f, b);
}

ColorSetting apply_color_string(const ColorSetting& setting, std::string_view text) {
  if (trim(text).empty()) return ColorSetting{};
  ColorSetting out = setting;
  size_t slot = 0, start = 0;
  while (slot < out.slots.size() && start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // A part that is empty or unreadable leaves its slot alone but still uses up the position:
    // "7/1,,4/0" sets slots 0 and 2. Parts after the fifth are ignored.
    if (auto attr = parse_color_pair(part)) out.slots[slot] = *attr;
    ++slot;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string color_string(const ColorSetting& setting) {
  std::string out;
  // Each slot is written out as numbers, black as "0/0", because an empty part would keep the old
  // value when the string is applied.
  for (size_t i = 0; i < setting.slots.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(attr_fg(setting.slots[i])) + "/" + std::to_string(attr_bg(setting.slots[i]));
  }
  return out;
}

}  // namespace rt
