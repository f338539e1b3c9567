// The label an order sheet carries: the --title given, else the name of the
// directory the order is kept in (the current one once the command line has
// entered it). Always valid UTF-8 of visible characters, which cairo and a
// workbook's XML require: a byte that does not belong to a well-formed
// character, a control character (which XML 1.0 forbids below U+0020, and
// which no label shows) and the noncharacters U+FFFE and U+FFFF show as U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pedido::cli {

std::string order_label(const std::optional<std::string>& title);

// `text` with every byte outside a well-formed UTF-8 character replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// `utf8` (valid UTF-8) with every control character (U+0000-U+001F,
// U+007F-U+009F) and U+FFFE and U+FFFF replaced by U+FFFD.
std::string without_controls(std::string_view utf8);

}  // namespace pedido::cli
