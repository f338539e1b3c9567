// The order as a printable sheet: the grid as the editor lays it out (its
// columns, headings, pictures and rules), without the screen's frame, and the
// order total under it as the screen shows it, in the locale's charset. The
// widths follow the editor's rules: the description column is as wide as the
// field up to 20 (but never narrower than its heading), and the free positions
// of the 78 are split into margins.
#include <algorithm>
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

}  // namespace

bool write_text(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string&) {
  rt::SETCENTURY(true);
  LocaleText locale;
  // A column is as wide as its cells or its heading, whichever is wider.
  const int description_width = std::min(items.description_width(), 20);
  constexpr std::string_view kDescriptionHeading = "Descricao";
  const int description_column = std::max(description_width, static_cast<int>(kDescriptionHeading.size()));
  const Column columns[] = {{"Codigo", 6}, {kDescriptionHeading, description_column},
                            {"Preco", 10}, {"Qtd", 3},
                            {"Total", 11}, {"Data", 10}};
  int used = 0;
  for (const Column& c : columns) used += c.width;
  used += 5 * static_cast<int>(kColumnRule.size());
  const int left_margin = (kGridWidth - used) / 2;
  const int right_margin = kGridWidth - used - left_margin;

  auto emit = [&](Line& line) {
    std::string bytes = line.finish(locale);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  };
  auto rule = [&](std::string_view separator) {
    Line line(options.code_page);
    std::string_view last = separator.substr(separator.size() - 1);
    for (int i = 0; i < left_margin; ++i) line.glyphs(last);
    for (size_t k = 0; k < std::size(columns); ++k) {
      if (k > 0) line.glyphs(separator);
      for (int i = 0; i < columns[k].width; ++i) line.glyphs(last);
    }
    for (int i = 0; i < right_margin; ++i) line.glyphs(last);
    emit(line);
  };

  Line heading(options.code_page);
  heading.blanks(left_margin);
  for (size_t k = 0; k < std::size(columns); ++k) {
    if (k > 0) heading.blanks(static_cast<int>(kColumnRule.size()));
    heading.glyphs(columns[k].heading).blanks(columns[k].width - static_cast<int>(columns[k].heading.size()));
  }
  emit(heading);
  rule(kHeadingRule);

  Item item;
  while (items.next(item)) {
    std::string description = item.descricao.substr(0, static_cast<size_t>(description_width));
    description.resize(static_cast<size_t>(description_width), ' ');
    // Numbers go through the grid's own pictures; numeric cells are right-aligned.
    auto cell = [](Line& line, const std::string& text, int width) {
      line.blanks(width - static_cast<int>(text.size())).glyphs(text);
    };
    Line line(options.code_page);
    line.blanks(left_margin);
    cell(line, rt::format_number(item.cod, rt::parse_picture("@ez 99999")), 6);
    line.glyphs(kColumnRule).text(description).blanks(description_column - description_width);
    line.glyphs(kColumnRule);
    cell(line, rt::format_number(item.preco, rt::parse_picture("999,999.99")), 10);
    line.glyphs(kColumnRule);
    cell(line, rt::format_number(item.qtd, rt::parse_picture("@ez 999")), 3);
    line.glyphs(kColumnRule);
    cell(line, rt::format_number(item.total, rt::parse_picture("@ez 9999,999.99")), 11);
    line.glyphs(kColumnRule).glyphs(rt::DTOC(item.data));
    emit(line);
  }
  rule(kFootingRule);

  Line blank(options.code_page);
  emit(blank);
  Line total(options.code_page);
  total.blanks(kTotalColumn)
      .glyphs(" " + rt::format_number(items.total(), rt::parse_picture("@ez R$ 999,999.99")) + " ");
  emit(total);
  return true;
}

}  // namespace pedido::exports
