// The label an order sheet carries: the --title given, else the name of the
// directory the order is kept in (the current one once the command line has
// entered it). Always valid UTF-8, which cairo and a workbook's XML require: a
// byte that does not belong to a well-formed character shows as U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pedido::cli {

std::string order_label(const std::optional<std::string>& title);

// `text` with every byte outside a well-formed UTF-8 character replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace pedido::cli
