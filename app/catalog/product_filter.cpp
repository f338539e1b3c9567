// The F2 list's model (product_filter.h): the typed text, the products it lets
// through and the window of them on screen, kept apart from the drawing.
#include "app/catalog/product_filter.h"

#include <algorithm>
#include <charconv>

namespace pedido::catalog {

// Holds references to the catalogue and its fold table, so the catalogue must outlive the filter.
// At least one line is kept, since with zero keep_in_window would put the top one past the
// highlight.
ProductFilter::ProductFilter(const Catalog& catalog, int lines)
    : catalog_(catalog), fold_(fold(catalog.page())), lines_(std::max(lines, 1)) {
  narrow(nullptr);
}

void ProductFilter::type(uint8_t key) {
  typed_ += static_cast<char>(key);
  // Keys fold through code page 437's table, descriptions through that of the catalogue's page, so
  // the two are compared as folded bytes. Each string grows by one byte, which lets erase pop one
  // from each.
  folded_ += fold(rt::CodePage::k437)[key];
  // A longer text lets through only some of what the shorter one did.
  std::vector<uint16_t> before = std::move(matches_);
  narrow(&before);
}

bool ProductFilter::erase() {
  if (typed_.empty()) return false;
  typed_.pop_back();
  folded_.pop_back();
  // A shorter text can bring back products that matches_ has already dropped, so the whole
  // catalogue is searched again.
  narrow(nullptr);
  return true;
}

const Product* ProductFilter::selected() const {
  if (matches_.empty()) return nullptr;
  return &catalog_.products()[matches_[static_cast<size_t>(selection_)]];
}

bool ProductFilter::lets_through(const Product& p) const {
  if (folded_.empty()) return true;
  char digits[8];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<int>(p.code));
  // A code matches only from its first digit: typing 12 finds code 120 but not code 312.
  if (std::string_view(digits, static_cast<size_t>(end - digits)).starts_with(folded_)) return true;
  std::string_view text = catalog_.description(p);
  if (text.size() < folded_.size()) return false;
  // Compares folded bytes in place: no copy of the description.
  const char first = folded_[0];
  // The size check above keeps this subtraction from wrapping. Ten bytes searched for three give
  // 7, so at + k reaches 9 at most, the last byte.
  const size_t last_start = text.size() - folded_.size();
  for (size_t at = 0; at <= last_start; ++at) {
    if (fold_[static_cast<uint8_t>(text[at])] != first) continue;
    size_t k = 1;
    while (k < folded_.size() && fold_[static_cast<uint8_t>(text[at + k])] == folded_[k]) ++k;
    if (k == folded_.size()) return true;
  }
  return false;
}

void ProductFilter::narrow(const std::vector<uint16_t>* from) {
  const Product* was = selected();
  uint16_t was_code = was ? was->code : 0;
  matches_.clear();
  const auto& all = catalog_.products();
  if (from) {
    for (uint16_t k : *from)
      if (lets_through(all[k])) matches_.push_back(k);
  } else {
    matches_.reserve(all.size());
    for (size_t k = 0; k < all.size(); ++k)
      if (lets_through(all[k])) matches_.push_back(static_cast<uint16_t>(k));
  }
  selection_ = 0;
  if (was_code != 0) {
    auto it = std::lower_bound(matches_.begin(), matches_.end(), was_code,
                               [&](uint16_t k, uint16_t code) { return all[k].code < code; });
    if (it != matches_.end() && all[*it].code == was_code)
      selection_ = static_cast<int>(it - matches_.begin());
  }
  keep_in_window();
}

void ProductFilter::move(int lines) {
  if (matches_.empty()) return;
  // end() asks for a move past the last match and relies on this clamp.
  selection_ = std::clamp(selection_ + lines, 0, static_cast<int>(matches_.size()) - 1);
  keep_in_window();
}

void ProductFilter::keep_in_window() {
  int count = static_cast<int>(matches_.size());
  // With 30 matches and 10 lines the top is at most 20; a list shorter than the window starts at
  // 0.
  top_ = std::clamp(top_, 0, std::max(count - lines_, 0));
  if (selection_ < top_) top_ = selection_;
  if (selection_ >= top_ + lines_) top_ = selection_ - lines_ + 1;
}

}  // namespace pedido::catalog
