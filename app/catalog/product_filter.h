// The model of the F2 list, apart from its drawing: the text typed so far, the
// products it lets through (those whose description holds it, accents and case
// ignored, or whose code starts with it), the highlighted one and the first one
// shown in a window of a given number of lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/catalog/catalog.h"

namespace pedido::catalog {

class ProductFilter {
 public:
  // All products, the first highlighted; `lines` is how many the window shows.
  ProductFilter(const Catalog& catalog, int lines);

  // Adds a typed character (a code page 437 byte, as keys are) to the text.
  void type(uint8_t key);
  // Takes the last typed character away; false when there was none.
  bool erase();
  const std::string& typed() const { return typed_; }

  // Positions in catalog.products() of the products let through, in code order.
  const std::vector<uint16_t>& matches() const { return matches_; }
  // The highlighted product, or null when nothing matches.
  const Product* selected() const;
  // Index in matches() of the highlighted product and of the first line shown.
  int selection() const { return selection_; }
  int top() const { return top_; }

  // Moves the highlight by `lines` (negative: up), stopping at either end.
  void move(int lines);
  void page_down() { move(lines_); }
  void page_up() { move(-lines_); }
  void home() { move(-selection_); }
  void end() { move(static_cast<int>(matches_.size())); }

 private:
  bool lets_through(const Product& p) const;
  // Narrows `from` to the products the typed text lets through; keeps the
  // highlighted product when it is still there.
  void narrow(const std::vector<uint16_t>* from);
  void keep_in_window();

  const Catalog& catalog_;
  const std::array<char, 256>& fold_;
  int lines_;
  std::string typed_;   // as typed, code page 437
  std::string folded_;  // folded, what is searched for
  std::vector<uint16_t> matches_;
  int selection_ = 0, top_ = 0;
};

}  // namespace pedido::catalog
