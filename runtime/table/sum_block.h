// A block that adds the product of numeric fields of each visited record to a
// named variable, as "T_TOTAL += PRECO * QTD" does, compiled once. Fields with
// fixed decimals make every product an exact multiple of a power of ten, so the
// sum is kept as a count of those units: exact for any number of records and
// independent of the order of the additions, which lets DBEVAL split a scan of
// the whole table across cores.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rt {

class ProductSumBlock {
 public:
  // Adds the product of `fields` (one or two numeric field names) to `variable`.
  ProductSumBlock(std::string_view variable, std::vector<std::string> fields)
      : variable_(variable), fields_(std::move(fields)) {}

  const std::string& variable() const { return variable_; }
  const std::vector<std::string>& fields() const { return fields_; }

 private:
  std::string variable_;
  std::vector<std::string> fields_;
};

}  // namespace rt
