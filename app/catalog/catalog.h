// The product catalogue: the shop's own products, each a code from 1 to 9999,
// a description in the table's code page and a price in whole cents, kept in
// code order. The editor looks a typed code up in it and lists it under F2.
// It is read once, before the terminal is touched, from a CSV file or a DBF
// table (catalog_files.h), and never written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/code_page.h"

namespace pedido::catalog {

// What the entry picture "9999" admits.
inline constexpr int kHighestCode = 9999;
// What the price picture "999,999.99" shows, in cents.
inline constexpr int64_t kHighestPrice = 99'999'999;

struct Product {
  int32_t cents = 0;
  uint32_t text_at = 0;    // where the description starts in the catalogue's texts
  uint16_t text_size = 0;  // its length in bytes (a byte a character)
  uint16_t code = 0;
};

class Catalog {
 public:
  // An empty catalogue whose descriptions are in `page`.
  explicit Catalog(rt::CodePage page);

  // Adds a product; false when `code` is already there. REQUIRES: 1 <= code
  // <= kHighestCode, 0 <= cents <= kHighestPrice; `description` in page().
  bool add(int code, std::string_view description, int64_t cents);
  // Puts the products in code order and gives back the spare room. Called once,
  // after the last add.
  void finish();

  // The product with `code`, or null.
  const Product* find(int code) const;
  // The products, in code order (after finish()).
  const std::vector<Product>& products() const { return products_; }
  size_t size() const { return products_.size(); }

  std::string_view description(const Product& p) const {
    return std::string_view(texts_).substr(p.text_at, p.text_size);
  }
  static double price(const Product& p) { return static_cast<double>(p.cents) / 100.0; }
  rt::CodePage page() const { return page_; }

  // The bytes this catalogue holds on the heap, for the benchmark's account.
  size_t heap_bytes() const;

 private:
  rt::CodePage page_;
  std::vector<Product> products_;
  std::string texts_;
  // By code, the product's position + 1 in products_; 0 for none.
  std::unique_ptr<std::array<uint16_t, kHighestCode + 1>> index_;
};

// The catalogue the editor uses in this run, or null (no catalogue: the
// product suggestion makes its items up).
const Catalog* catalog_in_use();
// Hands the run its catalogue (null: none); returns the previous one.
std::unique_ptr<const Catalog> use_catalog(std::unique_ptr<const Catalog> catalog);

// Folding for the search of the F2 list: accents and case dropped, so that
// "pao" finds "Pão". fold(page)[b] is the lower-case ASCII letter (or the
// character itself) byte `b` of `page` stands for.
const std::array<char, 256>& fold(rt::CodePage page);

}  // namespace pedido::catalog
