// The order as a printable sheet: the grid as the editor lays it out (its
// columns, headings, pictures and rules), without the screen's frame, and the
// order total under it as the screen shows it, in the locale's charset. The
// widths follow the editor's rules: the description column is as wide as the
// field up to 20 (but never narrower than its heading), and the free positions
// of the 78 are split into margins.
#include <algorithm>
#include <array>
#include <string>

#include "app/export/locale_text.h"
#include "app/export/writers.h"
#include "runtime/console/cp437.h"
#include "runtime/text/date.h"
#include "runtime/text/picture.h"

namespace pedido::exports {

namespace {

constexpr int kGridWidth = 78;    // screen columns 1 to 78
constexpr int kTotalColumn = 63;  // the total's box, screen column 64, on the sheet
constexpr std::string_view kHeadingRule = "\xCD\xD1\xCD", kColumnRule = " \xB3 ",
                           kFootingRule = "\xCD\xCF\xCD";

// A line of the sheet as characters: the grid's own glyphs are code page 437,
// the descriptions are in the table's code page.
class Line {
 public:
  explicit Line(rt::CodePage page) : page_(page) {}
  Line& glyphs(std::string_view cp437) {
    for (char b : cp437) chars_ += rt::cp437_to_unicode(static_cast<uint8_t>(b));
    return *this;
  }
  Line& text(std::string_view bytes) {
    for (char b : bytes) chars_ += rt::code_page_to_unicode(page_, static_cast<uint8_t>(b));
    return *this;
  }
  Line& blanks(int n) {
    chars_.append(static_cast<size_t>(std::max(n, 0)), U' ');
    return *this;
  }
  int width() const { return static_cast<int>(chars_.size()); }
  std::string finish(LocaleText& locale) {
    while (!chars_.empty() && chars_.back() == U' ') chars_.pop_back();
    return locale.encode(chars_) + "\n";
  }

 private:
  rt::CodePage page_;
  std::u32string chars_;
};

struct Column {
  std::string_view heading;
  int width;
};

constexpr std::string_view kDescriptionHeading = "Descricao";

// Where everything stands on the sheet: the grid's columns, the description's
// as wide as the field up to 20 but never narrower than its heading, and the
// free positions of the 78 split into margins.
struct Layout {
  explicit Layout(int field_width)
      : description_width(std::min(field_width, 20)),
        description_column(std::max(description_width, static_cast<int>(kDescriptionHeading.size()))),
        columns{{{"Codigo", 6},
                 {kDescriptionHeading, description_column},
                 {"Preco", 10},
                 {"Qtd", 3},
                 {"Total", 11},
                 {"Data", 10}}} {
    int used = 5 * static_cast<int>(kColumnRule.size());
    for (const Column& c : columns) used += c.width;
    left_margin = (kGridWidth - used) / 2;
    right_margin = kGridWidth - used - left_margin;
  }

  int description_width;   // the characters of a description shown
  int description_column;  // the column's width
  std::array<Column, 6> columns;
  int left_margin = 0, right_margin = 0;
};

// The sheet's lines, each written to the output as it is made.
class Sheet {
 public:
  Sheet(int field_width, rt::CodePage page, std::FILE* out) : layout_(field_width), page_(page), out_(out) {}

  void heading() {
    Line line(page_);
    line.blanks(layout_.left_margin);
    for (size_t k = 0; k < layout_.columns.size(); ++k) {
      const Column& column = layout_.columns[k];
      if (k > 0) line.blanks(static_cast<int>(kColumnRule.size()));
      line.glyphs(column.heading).blanks(column.width - static_cast<int>(column.heading.size()));
    }
    emit(line);
  }

  // A double line across the grid, `separator` where a column rule meets it.
  void rule(std::string_view separator) {
    Line line(page_);
    std::string_view across = separator.substr(separator.size() - 1);
    for (int i = 0; i < layout_.left_margin; ++i) line.glyphs(across);
    for (size_t k = 0; k < layout_.columns.size(); ++k) {
      if (k > 0) line.glyphs(separator);
      for (int i = 0; i < layout_.columns[k].width; ++i) line.glyphs(across);
    }
    for (int i = 0; i < layout_.right_margin; ++i) line.glyphs(across);
    emit(line);
  }

  // One row of the grid; numbers go through the grid's own pictures.
  void item(const Item& item) {
    const auto width = static_cast<size_t>(layout_.description_width);
    std::string description = item.descricao.substr(0, width);
    description.resize(width, ' ');
    Line line(page_);
    line.blanks(layout_.left_margin);
    right_aligned(line, rt::format_number(item.cod, rt::parse_picture("@ez 99999")), 6);
    line.glyphs(kColumnRule).text(description).blanks(layout_.description_column - layout_.description_width);
    line.glyphs(kColumnRule);
    right_aligned(line, rt::format_number(item.preco, rt::parse_picture("999,999.99")), 10);
    line.glyphs(kColumnRule);
    right_aligned(line, rt::format_number(item.qtd, rt::parse_picture("@ez 999")), 3);
    line.glyphs(kColumnRule);
    right_aligned(line, rt::format_number(item.total, rt::parse_picture("@ez 9999,999.99")), 11);
    line.glyphs(kColumnRule).glyphs(rt::DTOC(item.data));
    emit(line);
  }

  // A blank line, then the order total in its box's place, as the screen shows it.
  void total(const Decimal& total) {
    Line blank(page_);
    emit(blank);
    Line line(page_);
    line.blanks(kTotalColumn)
        .glyphs(" " + rt::format_number(total, rt::parse_picture("@ez R$ 999,999.99")) + " ");
    emit(line);
  }

 private:
  static void right_aligned(Line& line, const std::string& text, int width) {
    line.blanks(width - static_cast<int>(text.size())).glyphs(text);
  }
  void emit(Line& line) {
    std::string bytes = line.finish(locale_);
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
  }

  const Layout layout_;
  rt::CodePage page_;
  std::FILE* out_;
  LocaleText locale_;
};

}  // namespace

bool write_text(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string&) {
  rt::SETCENTURY(true);
  Sheet sheet(items.description_width(), options.code_page, out);
  sheet.heading();
  sheet.rule(kHeadingRule);
  Item item;
  while (items.next(item)) sheet.item(item);
  // A sheet cut short by a failed read ends without its footing and total.
  if (!items.failure().empty()) return true;
  sheet.rule(kFootingRule);
  sheet.total(items.total());
  return true;
}

}  // namespace pedido::exports
