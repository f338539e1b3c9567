// The order total's pass, every kernel this processor has, against the general
// reader alone: random field texts (digits, blanks, signs, points, garbage) in
// several layouts, and every numeric field of every table the fuzzer knows.

#include "runtime/table/product_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/table/dbf_format.h"
#include "runtime/text/number_units.h"

namespace {

namespace pp = rt::product_pass;

// What the pass must give: each visible record's factors read by general_units.
pp::Sum by_general_reader(const pp::Plan& plan, const char* records, int64_t count) {
  pp::Sum sum;
  for (int64_t i = 0; i < count; ++i) {
    const char* record = records + static_cast<size_t>(i) * plan.record_length;
    // A marked record is passed over before its fields are read, so garbage in it cannot spoil the
    // sum.
    if (plan.skip_marked && record[0] == rt::dbf::kMarked) continue;
    ++sum.visible;
    pp::Units product = 1;
    for (const pp::Column& c : plan.columns) {
      int64_t value = 0;
      // A character column makes the product zero but does not end the loop: a later numeric
      // column is still read, and a text it cannot read still makes the sum inexact.
      if (!c.numeric) {
        product = 0;
      } else if (!rt::general_units({record + c.offset, static_cast<size_t>(c.width)}, c.decimals, value)) {
        sum.exact = false;
        // The sum is left half done here, so with exact false neither units nor visible means
        // anything to a caller.
        return sum;
      }
      product *= value;
    }
    if (__builtin_add_overflow(sum.units, product, &sum.units)) sum.exact = false;
  }
  return sum;
}

// The __extension__ keeps pedantic warnings quiet about a type that standard C++ does not have.
__extension__ typedef unsigned __int128 Magnitude;

// Digits are made by hand, lowest first and each put in front, because std::to_string has no
// 128-bit form. The loop runs at least once, so zero gives "0".
std::string text_of(pp::Units units) {
  bool negative = units < 0;
  // The cast comes before the minus: negating the lowest signed value would overflow, while
  // unsigned arithmetic wraps to the right magnitude.
  Magnitude u = negative ? -static_cast<Magnitude>(units) : static_cast<Magnitude>(units);
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u != 0);
  return negative ? "-" + s : s;
}

// Every kernel agrees with the general reader on `count` records (padded).
void expect_kernels_agree(const pp::Plan& plan, std::vector<char> records, int64_t count,
                          const std::string& what) {
  // The vector is the function's own copy, so the kPadding blanks added after the last record do
  // not reach the caller's records.
  records.resize(static_cast<size_t>(count) * plan.record_length + pp::kPadding, ' ');
  pp::Sum want = by_general_reader(plan, records.data(), count);
  for (pp::Kernel kernel : pp::kernels_here()) {
    pp::Sum got;
    pp::add_with(kernel, plan, records.data(), count, got);
    std::string where = what + ", kernel " + std::to_string(static_cast<int>(kernel));
    // Whether the sum is exact must match in both cases; the totals are compared only when it is,
    // since the reference stops at the first text it cannot read.
    ASSERT_EQ(got.exact, want.exact) << where;
    if (!want.exact) continue;
    EXPECT_EQ(text_of(got.units), text_of(want.units)) << where;
    EXPECT_EQ(got.visible, want.visible) << where;
  }
}

// In the layouts below, negative decimals stand for a character field, which is filled with the
// letter A and takes no numeric text.
struct FieldShape {
  int width, decimals;
};

// A numeric text for a field: mostly the form the driver writes, the rest
// from texts other programs and damage leave.
std::string field_text(std::mt19937_64& rng, FieldShape f, bool odd) {
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  // The point takes one column: width 9 with 2 decimals leaves room for 8 digits.
  const int digits = f.decimals > 0 ? f.width - 1 : f.width;
  std::string written;
  {
    int used = 1 + below(digits);  // digits shown, leading zeros not written
    // A sign is given only when a digit column is left free for it.
    bool negative = below(10) == 0 && used < digits;
    std::string ds;
    for (int i = 0; i < used; ++i) ds += static_cast<char>('0' + below(10));
    // Zeros are put in front until one digit stands before the point, but each step has one chance
    // in four of stopping. With 2 decimals the digit 5 becomes "0.05", or ".05" when the padding
    // stops early and only the decimals are filled up.
    if (f.decimals > 0) {
      while (static_cast<int>(ds.size()) < f.decimals + 1 && below(4) != 0) ds.insert(ds.begin(), '0');
      if (static_cast<int>(ds.size()) < f.decimals)
        ds.insert(0, static_cast<size_t>(f.decimals) - ds.size(), '0');
      ds.insert(ds.end() - f.decimals, '.');
    }
    if (negative) ds.insert(ds.begin(), '-');
    // What does not fit is cut on the left, sign included. With width 2 and 1 decimal, "0.5"
    // becomes ".5".
    if (static_cast<int>(ds.size()) > f.width) ds.erase(0, ds.size() - static_cast<size_t>(f.width));
    written = std::string(static_cast<size_t>(f.width) - ds.size(), ' ') + ds;
  }
  if (!odd) return written;
  static const std::string kOdd = " 0123456789-+.*/:eE,x";
  std::string t = written;
  // Of the nine values drawn, 0 to 3 all lead to case 0, so a single changed character comes four
  // times in nine and each other kind once in nine.
  switch (std::max(0, below(9) - 3)) {
    case 0:  // one character changed: the hardest to tell from the written form
      // The character drawn can equal the one it replaces, so an odd text is sometimes still in
      // the written form.
      t[static_cast<size_t>(below(f.width))] =
          kOdd[static_cast<size_t>(below(static_cast<int>(kOdd.size())))];
      break;
    case 1:  // a byte of no text
      t[static_cast<size_t>(below(f.width))] = static_cast<char>(below(2) ? 0 : 0xFF);
      break;
    case 2:  // left-aligned, as some programs write
      t = t.substr(t.find_first_not_of(' ') == std::string::npos ? 0 : t.find_first_not_of(' '));
      t.resize(static_cast<size_t>(f.width), ' ');
      break;
    case 3:  // blanks
      t.assign(static_cast<size_t>(f.width), ' ');
      break;
    case 4:  // any characters of numbers
      for (char& c : t) c = kOdd[static_cast<size_t>(below(static_cast<int>(kOdd.size())))];
      break;
    default:  // fewer decimals, or a sign, where they fit
      t = std::to_string(below(1000)) + (below(2) ? ".5" : "");
      if (below(3) == 0) t = (below(2) ? "-" : "+") + t;
      // Right-aligned like a written number. A text longer than the field gets no blanks and is
      // then cut on the right: "-123.5" in width 3 becomes "-12".
      t = std::string(static_cast<size_t>(std::max(0, f.width - static_cast<int>(t.size()))), ' ') + t;
      t.resize(static_cast<size_t>(f.width));
      break;
  }
  return t;
}

TEST(ProductPass, KernelsAgreeWithTheGeneralReaderOnRandomTexts) {
  // Record layouts (fields after the mark) and the fields multiplied.
  struct Case {
    const char* name;
    std::vector<FieldShape> fields;
    std::vector<int> factors;  // indexes into fields
    int64_t records = 1000;
  };
  // The first layout, for example, puts its fields at offsets 1, 5, 25, 34 and 37 in records of 45
  // bytes, and multiplies those at 25 and 34.
  const std::vector<Case> cases = {
      {"price and quantity", {{4, 0}, {20, -1}, {9, 2}, {3, 0}, {8, -1}}, {2, 3}},
      {"quantity before price", {{3, 0}, {9, 2}}, {0, 1}},
      {"price alone", {{9, 2}, {3, 0}}, {0}},
      {"a field times itself", {{9, 2}, {3, 0}}, {0, 0}},
      {"eight digits by eight", {{8, 0}, {9, 1}}, {0, 1}, 9000},  // lanes emptied on the way
      {"narrow fields", {{1, 0}, {2, 1}, {3, 2}}, {1, 2}},
      {"apart in one window", {{5, 2}, {6, -1}, {4, 3}}, {0, 2}},
      {"at the record's end", {{6, -1}, {7, 3}, {2, 0}}, {1, 2}},
      {"too wide for vectors", {{12, 2}, {10, 0}}, {0, 1}},
      {"too far apart", {{5, 0}, {12, -1}, {5, 1}}, {0, 2}},
      {"a character field", {{9, 2}, {3, -1}}, {0, 1}},
  };
  // The seed is fixed and numbers are drawn with plain remainders, not library distributions, so
  // every run sees the same texts and a failure can be repeated.
  std::mt19937_64 rng(20240510);
  for (const Case& c : cases) {
    std::vector<pp::Column> columns;
    std::vector<uint32_t> offsets;
    // Offsets start at 1 because byte 0 of a record is its mark.
    uint32_t length = 1;
    for (FieldShape f : c.fields) {
      offsets.push_back(length);
      length += static_cast<uint32_t>(f.width);
    }
    for (int k : c.factors) {
      FieldShape f = c.fields[static_cast<size_t>(k)];
      columns.push_back({offsets[static_cast<size_t>(k)], f.width, std::max(f.decimals, 0), f.decimals >= 0});
    }
    // How many texts are not in the written form: none, one field in every
    // 32 records (alone among written ones, where a kernel's check must see
    // it), 30 % and all.
    for (int odd_percent : {0, -1, 30, 100}) {
      for (bool skip_marked : {true, false}) {
        // The 0 to 63 extra records vary the length of the tail left after whole vector blocks.
        // The sparse mix takes 20 times the records, since 20000 of them hold only 625 candidates
        // for an odd text.
        const int64_t count =
            (odd_percent < 0 ? 20 * c.records : c.records) + static_cast<int64_t>(rng() % 64);
        std::vector<char> records;
        for (int64_t i = 0; i < count; ++i) {
          records.push_back(rng() % 10 == 0 ? '*' : ' ');
          const size_t odd_field = rng() % c.fields.size();
          for (size_t k = 0; k < c.fields.size(); ++k) {
            FieldShape f = c.fields[k];
            // In the sparse mix the field picked may be a character field or one that is not
            // multiplied; such a record adds no odd factor.
            bool odd =
                odd_percent < 0 ? i % 32 == 7 && k == odd_field : static_cast<int>(rng() % 100) < odd_percent;
            std::string t =
                f.decimals < 0 ? std::string(static_cast<size_t>(f.width), 'A') : field_text(rng, f, odd);
            records.insert(records.end(), t.begin(), t.end());
          }
        }
        pp::Plan plan(columns, length, skip_marked);
        std::string mix =
            odd_percent < 0 ? "one odd text in 32 records" : std::to_string(odd_percent) + "% odd";
        expect_kernels_agree(plan, records, count,
                             std::string(c.name) + ", " + mix + (skip_marked ? ", marks skipped" : ""));
      }
    }
  }
}

TEST(ProductPass, KernelsAgreeWithTheGeneralReaderOnTheFuzzCorpus) {
  namespace fs = std::filesystem;
  int tables = 0;
  for (const char* dir : {"fuzz/corpus", "fuzz/regressions"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(PEDIDO_SOURCE_DIR) / dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // TABLE OPS LEN_LO LEN_HI 0xF5, or all table.
      if (bytes.size() >= 3 && static_cast<unsigned char>(bytes.back()) == 0xF5) {
        // The length is stored low byte first: bytes 2 and 1 mean 2 + 256 = 258 bytes of
        // operations. They are cut off with the three bytes of the trailer, unless the length
        // claims more than the file holds.
        size_t ops = static_cast<unsigned char>(bytes[bytes.size() - 3]) |
                     static_cast<size_t>(static_cast<unsigned char>(bytes[bytes.size() - 2])) << 8;
        if (ops + 3 <= bytes.size()) bytes.resize(bytes.size() - 3 - ops);
      }
      if (bytes.size() < rt::dbf::kHeaderSize) continue;
      rt::dbf::Header header = rt::dbf::decode_header(bytes.data());
      // Both checks protect the count below: a header longer than the file would wrap the unsigned
      // subtraction, and a record length of 0 would divide by zero.
      if (header.header_length > bytes.size() || header.record_length == 0) continue;
      rt::dbf::Layout layout =
          rt::dbf::decode_layout(header, std::string_view(bytes).substr(0, header.header_length));
      if (layout.status != rt::dbf::LayoutStatus::kOk) continue;
      const size_t length = header.record_length;
      // The division drops an end mark or a last record that is not whole.
      const int64_t count = static_cast<int64_t>((bytes.size() - header.header_length) / length);
      // Without a record the loop that fills the repeated copy would never end.
      if (count == 0) continue;
      ++tables;
      // The records as they are, and repeated past a few vector blocks.
      std::vector<char> once(bytes.begin() + header.header_length,
                             bytes.begin() + header.header_length + static_cast<ptrdiff_t>(count * length));
      std::vector<char> repeated;
      while (repeated.size() < 100 * length) repeated.insert(repeated.end(), once.begin(), once.end());

      std::vector<pp::Column> numeric;
      // At most six fields are taken, as the products grow with the square: six give 6 single
      // columns and 36 pairs, each run with and without skipping marks.
      for (size_t f = 0; f < layout.fields.size() && numeric.size() < 6; ++f) {
        const rt::FieldInfo& info = layout.fields[f];
        if (info.type == rt::FieldType::Numeric)
          numeric.push_back({layout.offsets[f], info.width, info.decimals, true});
      }
      std::vector<std::vector<pp::Column>> products;
      for (const pp::Column& a : numeric) {
        products.push_back({a});
        // Pairs come in both orders and include a field with itself.
        for (const pp::Column& b : numeric) products.push_back({a, b});
      }
      for (const auto& columns : products) {
        for (bool skip_marked : {true, false}) {
          pp::Plan plan(columns, length, skip_marked);
          std::string what = entry.path().filename().string() + " at " + std::to_string(columns[0].offset);
          expect_kernels_agree(plan, once, count, what);
          expect_kernels_agree(plan, repeated, static_cast<int64_t>(repeated.size() / length),
                               what + ", repeated");
        }
      }
    }
  }
  // Skipped files are not failures, so this keeps the test from passing when hardly any file could
  // be used.
  EXPECT_GT(tables, 10);
}

}  // namespace
