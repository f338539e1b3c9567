// Colour settings: five slots (standard, enhanced, border, background,
// unselected), written as a colour string "fg/bg,fg/bg,...". A colour is a
// number 0-15 (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown,
// 7 white, 8-15 their bright forms) or letters (N B G BG R RB GR W, "+" for a
// bright foreground, "*" for a bright background). An empty slot keeps its value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/screen.h"

namespace rt {

enum ColorSlot : int { kStandard = 0, kEnhanced = 1, kBorder = 2, kBackground = 3, kUnselected = 4 };

struct ColorSetting {
  std::array<Attr, 5> slots = defaults();
  static std::array<Attr, 5> defaults();
  Attr operator[](int slot) const { return slots[static_cast<size_t>(slot)]; }
  friend bool operator==(const ColorSetting&, const ColorSetting&) = default;
};

// One "fg/bg" pair, or nullopt when the text is empty or not a colour.
std::optional<Attr> parse_color_pair(std::string_view text);

// `setting` with the slots of `text` applied; "" gives the defaults.
ColorSetting apply_color_string(const ColorSetting& setting, std::string_view text);

// A colour string that, applied to any setting, gives `setting` again.
std::string color_string(const ColorSetting& setting);

}  // namespace rt
