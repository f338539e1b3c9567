// The product catalogue (catalog.h): the products and their texts packed
// together, found by code through an index of one slot per code.
#include "app/catalog/catalog.h"

#include <algorithm>
#include <cctype>

#include "runtime/console/cp437.h"

namespace pedido::catalog {

// Products are gathered with add(), ordered by finish() and looked up with find(), which reaches
// them through index_. Each product holds an offset into one shared string, so the string can grow
// without upsetting earlier products. The run's catalogue sits in a single static owner that
// use_catalog() swaps and catalog_in_use() reads. fold() works apart from all this, on its own
// tables.
Catalog::Catalog(rt::CodePage page)
    : page_(page), index_(std::make_unique<std::array<uint16_t, kHighestCode + 1>>()) {
  index_->fill(0);
}

bool Catalog::add(int code, std::string_view description, int64_t cents) {
  uint16_t& slot = (*index_)[static_cast<size_t>(code)];
  if (slot != 0) return false;
  Product p;
  p.code = static_cast<uint16_t>(code);
  p.cents = static_cast<int32_t>(cents);
  p.text_at = static_cast<uint32_t>(texts_.size());
  // The length field has 16 bits: a longer description is cut to 65,535 bytes, and the append
  // below uses the same figure.
  p.text_size = static_cast<uint16_t>(std::min<size_t>(description.size(), UINT16_MAX));
  texts_.append(description.substr(0, p.text_size));
  products_.push_back(p);
  slot = static_cast<uint16_t>(products_.size());
  return true;
}

void Catalog::reserve(size_t products, size_t text_bytes) {
  // Codes are unique, so a larger estimate from the caller would only waste room.
  products_.reserve(std::min<size_t>(products, kHighestCode));
  texts_.reserve(text_bytes);
}

void Catalog::finish() {
  // A catalogue is mostly written in code order already.
  auto by_code = [](const Product& a, const Product& b) { return a.code < b.code; };
  if (!std::is_sorted(products_.begin(), products_.end(), by_code))
    std::sort(products_.begin(), products_.end(), by_code);
  // Sorting moves products, so slots are rewritten: codes 7 then 3 had slots 1 and 2, and now 3
  // has 1 and 7 has 2.
  for (size_t k = 0; k < products_.size(); ++k) (*index_)[products_[k].code] = static_cast<uint16_t>(k + 1);
  // Shrinking may move the storage; pointers from an earlier find() do not survive it.
  products_.shrink_to_fit();
  texts_.shrink_to_fit();
}

const Product* Catalog::find(int code) const {
  if (code < 1 || code > kHighestCode) return nullptr;
  uint16_t slot = (*index_)[static_cast<size_t>(code)];
  return slot == 0 ? nullptr : &products_[slot - 1u];
}

size_t Catalog::heap_bytes() const {
  return products_.capacity() * sizeof(Product) + texts_.capacity() + sizeof(*index_);
}

namespace {
std::unique_ptr<const Catalog>& slot() {
  static std::unique_ptr<const Catalog> in_use;
  return in_use;
}
}  // namespace

const Catalog* catalog_in_use() { return slot().get(); }

std::unique_ptr<const Catalog> use_catalog(std::unique_ptr<const Catalog> catalog) {
  // After the swap the parameter owns the previous catalogue, which lives on only if the caller
  // keeps the result.
  std::swap(slot(), catalog);
  return catalog;
}

const std::array<char, 256>& fold(rt::CodePage page) {
  static const auto tables = [] {
    std::array<std::array<char, 256>, 3> t{};
    const rt::CodePage pages[] = {rt::CodePage::k437, rt::CodePage::k850, rt::CodePage::k1252};
    for (size_t k = 0; k < 3; ++k) {
      for (int b = 0; b < 256; ++b) {
        // Below 0x80 every page is ASCII for letters and digits; the rest by
        // the letter the glyph is drawn from.
        char c = b < 0x80 ? static_cast<char>(b)
                          : rt::ascii_stand_in(rt::code_page_to_unicode(pages[k], static_cast<uint8_t>(b)));
        t[k][static_cast<size_t>(b)] = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
    return t;
  }();
  // The positions follow the order of pages[] above; change both together.
  return tables[page == rt::CodePage::k437 ? 0 : page == rt::CodePage::k850 ? 1 : 2];
}

}  // namespace pedido::catalog
