// Text as it goes into a CSV field and into a JSON string, each reader's rules
// in one place, so that the tests take them case by case.
#pragma once

#include <string>
#include <string_view>

namespace pedido::exports {

// `text` as one CSV field (RFC 4180): as it is, or in double quotes with each
// quote doubled when it holds a comma, a quote, a carriage return or a line feed.
std::string csv_field(std::string_view text);

// `utf8` as a JSON string in double quotes: the quote and the backslash after
// a backslash, every character below U+0020 as \u00XX, the rest as it is.
std::string json_string(std::string_view utf8);

}  // namespace pedido::exports
