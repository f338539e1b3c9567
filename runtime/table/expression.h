// Column expressions such as "QTD*PRECO": compiled once from their text, then
// evaluated on the current record as often as needed. The grammar is what the
// grid needs: field and variable names, number literals, + - * / and
// parentheses. A name is looked up as a field of the current table first, then
// as a named variable.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

class Expression {
 public:
  // Compiles `text`; a text that does not parse evaluates to NIL.
  static Expression compile(std::string_view text);

  Value evaluate() const;
  const std::string& text() const { return text_; }

  struct Node;

 private:
  std::string text_;
  std::shared_ptr<const Node> root_;
};

}  // namespace rt
