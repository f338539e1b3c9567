// The order sheet for the customer: an A4 PDF of the live items, drawn with
// cairo in DejaVu Sans, embedded so that it prints the same anywhere. Every
// page carries the order's label, the export date, the table's heading row and
// its page number; the order total follows the last item. The layout is made
// first (row heights, pages), so that each page knows the page count.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>

#include "app/export/brazilian_text.h"
#include "app/export/whole_order.h"
#include "app/export/writers.h"
#include "app/i18n.h"
#include "runtime/text/date.h"

namespace pedido::exports {

namespace {

// Lengths in points (1/72 inch). A4 with margins of 15 mm.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.890;
constexpr double kMargin = 42.52;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kBodyBottom = kPageHeight - kMargin;  // the footer stands in the margin below
constexpr double kFooterBaseline = kPageHeight - kMargin / 2;

constexpr double kTitleSize = 16;
constexpr double kTitleLineHeight = 19;
constexpr double kDateSize = 10;
constexpr double kBodySize = 9.5;
constexpr double kFooterSize = 8;
constexpr double kLineHeight = 12.5;     // one line of table text
constexpr double kRowPadding = 3;        // above and below a row's text
constexpr double kBaselineOffset = 9.4;  // from the top of a line to its baseline
constexpr double kCellPadding = 6;       // left and right of a cell's text
constexpr double kHeadingGap = 14;       // between the page heading and the table
constexpr double kMinDescriptionWidth = 120;
// The longest sheet: an order longer than this is no sheet to print, and
// laying it out would take memory without end.
constexpr size_t kMostPages = 1000;

constexpr double kHeadingShade = 0.86;
constexpr double kStripeShade = 0.955;

enum class Align { kLeft, kRight };
enum class Font { kRegular, kBold };

// The table's columns, in order.
enum Column { kCode, kDescription, kQuantity, kPrice, kTotal, kColumnCount };
constexpr std::array<std::string_view, kColumnCount> kHeadings = {"Código", "Descrição", "Qtd",
                                                                  "Preço unit. (R$)", "Total (R$)"};
constexpr std::array<Align, kColumnCount> kAligns = {Align::kRight, Align::kLeft, Align::kRight,
                                                     Align::kRight, Align::kRight};

// DejaVu Sans by name through fontconfig, refusing a substitute: the sheet is
// laid out for its metrics and embeds it.
cairo_font_face_t* find_dejavu_sans(bool bold, std::string& error) {
  FcPattern* pattern =
      FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans"));
  if (!pattern) {
    error = _("fontconfig failed");
    return nullptr;
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  int weight = 0;
  bool found = match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
               std::string_view(reinterpret_cast<const char*>(family)) == "DejaVu Sans" &&
               FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
               (weight >= FC_WEIGHT_BOLD) == bold;
  if (!found) {
    if (match) FcPatternDestroy(match);
    error = bold ? _("the font DejaVu Sans Bold is not installed (Debian package fonts-dejavu-core)")
                 : _("the font DejaVu Sans is not installed (Debian package fonts-dejavu-core)");
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return face;
}

// The document being drawn: the surface writing to the descriptor, its
// context, the two faces, and the first write error seen.
class Document {
 public:
  explicit Document(std::FILE* out) : out_(out) {}
  ~Document() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    if (regular_) cairo_font_face_destroy(regular_);
    if (bold_) cairo_font_face_destroy(bold_);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  bool open(const std::string& title, std::string& error) {
    regular_ = find_dejavu_sans(false, error);
    if (!regular_) return false;
    bold_ = find_dejavu_sans(true, error);
    if (!bold_) return false;
    surface_ = cairo_pdf_surface_create_for_stream(write_to_fd, this, kPageWidth, kPageHeight);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "pedido");
    cr_ = cairo_create(surface_);
    return status_ok(error);
  }

  // Writes the rest of the document out. False with `error` when any step failed.
  bool finish(std::string& error) {
    if (!status_ok(error)) return false;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    // A failed write does not always reach the surface's status.
    cairo_status_t status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS && write_errno_ == 0) return true;
    error = failure(status);
    return false;
  }

  double width(std::string_view text, Font font, double size) {
    use(font, size);
    std::string nul_terminated(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, nul_terminated.c_str(), &extents);
    return extents.x_advance;
  }

  // Draws `text` with its baseline at `y`, starting at `x` (left) or ending there (right).
  void text(std::string_view text, double x, double y, Font font, double size, Align align = Align::kLeft) {
    if (align == Align::kRight) x -= width(text, font, size);
    use(font, size);
    std::string nul_terminated(text);
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, nul_terminated.c_str());
  }

  void fill(double x, double y, double w, double h, double grey) {
    cairo_set_source_rgb(cr_, grey, grey, grey);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
    cairo_set_source_rgb(cr_, 0, 0, 0);
  }

  void rule(double y, double thickness) {
    cairo_set_line_width(cr_, thickness);
    cairo_move_to(cr_, kMargin, y);
    cairo_line_to(cr_, kMargin + kContentWidth, y);
    cairo_stroke(cr_);
  }

  void next_page() { cairo_show_page(cr_); }

 private:
  static cairo_status_t write_to_fd(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<Document*>(closure);
    errno = 0;
    if (std::fwrite(data, 1, length, self->out_) == length) return CAIRO_STATUS_SUCCESS;
    self->write_errno_ = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }

  void use(Font font, double size) {
    cairo_set_font_face(cr_, font == Font::kBold ? bold_ : regular_);
    cairo_set_font_size(cr_, size);
  }

  bool status_ok(std::string& error) {
    cairo_status_t status = cr_ ? cairo_status(cr_) : cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    error = failure(status);
    return false;
  }

  // A failed write's own reason (errno) is clearer than cairo's "error while writing to output stream".
  std::string failure(cairo_status_t status) const {
    return text_format(_("cannot write the sheet: %s"),
                       write_errno_ ? std::strerror(write_errno_) : cairo_status_to_string(status));
  }

  std::FILE* out_;
  int write_errno_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_font_face_t* regular_ = nullptr;
  cairo_font_face_t* bold_ = nullptr;
};

using Measure = std::function<double(std::string_view)>;

size_t code_point_length(std::string_view text, size_t at) {
  size_t end = at + 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return end - at;
}

// `text` cut into lines no wider than `width`: at blanks where it can, inside
// a word that is wider than a line by itself.
std::vector<std::string> wrap(std::string_view text, double width, const Measure& measure) {
  if (measure(text) <= width) return {std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  auto add_word = [&](std::string_view word) {
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    if (measure(candidate) <= width) {
      line = std::move(candidate);
      return;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    for (size_t at = 0; at < word.size();) {
      size_t length = code_point_length(word, at);
      std::string longer = line + std::string(word.substr(at, length));
      if (!line.empty() && measure(longer) > width) {
        lines.push_back(std::move(line));
        line = std::string(word.substr(at, length));
      } else {
        line = std::move(longer);
      }
      at += length;
    }
  };
  for (size_t start = 0; start < text.size();) {
    size_t blank = text.find(' ', start);
    size_t end = blank == std::string_view::npos ? text.size() : blank;
    if (end > start) add_word(text.substr(start, end - start));
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// One line of the table: the cells' texts, the description in as many lines as
// its column needs.
struct Row {
  std::array<std::string, kColumnCount> cells;
  std::vector<std::string> description_lines;
  double height() const {
    return static_cast<double>(std::max<size_t>(description_lines.size(), 1)) * kLineHeight + 2 * kRowPadding;
  }
};

// Which rows a page shows, and whether the total follows them there.
struct PagePlan {
  size_t first = 0, end = 0;
  bool total = false;
};

class SheetLayout {
 public:
  SheetLayout(Document& document, const WholeOrder& order, const std::string& title, rt::Date date)
      : document_(document), order_(order), title_(title), date_(date) {}

  // False when the order needs more than kMostPages pages.
  bool draw() {
    lay_out_heading();
    lay_out_rows();
    std::vector<PagePlan> pages = paginate();
    if (pages.size() > kMostPages) return false;
    for (size_t page = 0; page < pages.size(); ++page) {
      if (page > 0) document_.next_page();
      draw_page(pages[page], page + 1, pages.size());
    }
    return true;
  }

  // The most rows a page can hold, each one line high.
  static size_t most_rows_a_page() {
    return static_cast<size_t>((kBodyBottom - kMargin - kTitleLineHeight - kHeadingGap) /
                               (kLineHeight + 2 * kRowPadding));
  }

 private:
  Measure measure(Font font, double size) {
    return [this, font, size](std::string_view text) { return document_.width(text, font, size); };
  }

  void lay_out_heading() {
    date_text_ = "Data: " + brazilian_date(date_);
    double date_width = document_.width(date_text_, Font::kRegular, kDateSize);
    title_lines_ =
        wrap(title_, kContentWidth - date_width - 2 * kCellPadding, measure(Font::kBold, kTitleSize));
    if (title_lines_.empty()) title_lines_.push_back("");
    table_top_ = kMargin + static_cast<double>(title_lines_.size()) * kTitleLineHeight + kHeadingGap;
  }

  void lay_out_rows() {
    for (const Item& item : order_.items) {
      Row row;
      row.cells[kCode] = item.cod.text();
      row.cells[kDescription] = item.descricao;
      row.cells[kQuantity] = brazilian_number(item.qtd);
      row.cells[kPrice] = brazilian_number(item.preco);
      row.cells[kTotal] = brazilian_number(item.total);
      rows_.push_back(std::move(row));
    }
    total_ = brazilian_currency(order_.total);
    size_t count = order_.items.size();
    item_count_ = count == 1 ? "1 item" : std::to_string(count) + " itens";

    // Number columns as wide as their widest text; the description takes the rest.
    std::array<double, kColumnCount> widths{};
    for (int column = 0; column < kColumnCount; ++column) {
      if (column == kDescription) continue;
      double widest = document_.width(kHeadings[column], Font::kBold, kBodySize);
      for (const Row& row : rows_)
        widest = std::max(widest, document_.width(row.cells[column], Font::kRegular, kBodySize));
      widths[column] = widest + 2 * kCellPadding;
    }
    widths[kTotal] =
        std::max(widths[kTotal], document_.width(total_, Font::kBold, kBodySize) + 2 * kCellPadding);
    double others = widths[kCode] + widths[kQuantity] + widths[kPrice] + widths[kTotal];
    widths[kDescription] = std::max(kMinDescriptionWidth, kContentWidth - others);
    double x = kMargin;
    for (int column = 0; column < kColumnCount; ++column) {
      left_[column] = x;
      width_[column] = widths[column];
      x += widths[column];
    }

    Measure body = measure(Font::kRegular, kBodySize);
    for (Row& row : rows_)
      row.description_lines = wrap(row.cells[kDescription], width_[kDescription] - 2 * kCellPadding, body);
    if (rows_.empty()) {
      Row placeholder;
      placeholder.description_lines = {"Nenhum item"};
      rows_.push_back(std::move(placeholder));
    }
  }

  double row_height() const { return kLineHeight + 2 * kRowPadding; }

  // Rows fill a page down to the footer, at least one a page; the total follows
  // the last row on its page.
  std::vector<PagePlan> paginate() const {
    std::vector<PagePlan> pages;
    size_t next = 0;
    for (;;) {
      PagePlan page{next, next, false};
      double y = table_top_ + row_height();
      while (page.end < rows_.size() &&
             (page.end == page.first || y + rows_[page.end].height() <= kBodyBottom)) {
        y += rows_[page.end].height();
        ++page.end;
      }
      page.total = page.end == rows_.size() && y + row_height() <= kBodyBottom;
      // A total with no room under the last item takes that item along to the
      // next page, so that it never stands alone under the heading.
      if (page.end == rows_.size() && !page.total && page.end - page.first > 1) --page.end;
      pages.push_back(page);
      next = page.end;
      if (page.total) break;
    }
    return pages;
  }

  double cell_text_x(int column, Align align) const {
    return align == Align::kRight ? left_[column] + width_[column] - kCellPadding
                                  : left_[column] + kCellPadding;
  }

  void draw_page(const PagePlan& page, size_t number, size_t count) {
    double y = kMargin;
    for (size_t line = 0; line < title_lines_.size(); ++line)
      document_.text(title_lines_[line], kMargin, y + 15 + static_cast<double>(line) * kTitleLineHeight,
                     Font::kBold, kTitleSize);
    document_.text(date_text_, kMargin + kContentWidth, y + 15, Font::kRegular, kDateSize, Align::kRight);

    y = table_top_;
    document_.fill(kMargin, y, kContentWidth, row_height(), kHeadingShade);
    for (int column = 0; column < kColumnCount; ++column)
      document_.text(kHeadings[column], cell_text_x(column, kAligns[column]),
                     y + kRowPadding + kBaselineOffset, Font::kBold, kBodySize, kAligns[column]);
    y += row_height();

    for (size_t index = page.first; index < page.end; ++index) {
      const Row& row = rows_[index];
      if (index % 2 == 1) document_.fill(kMargin, y, kContentWidth, row.height(), kStripeShade);
      double baseline = y + kRowPadding + kBaselineOffset;
      for (int column = 0; column < kColumnCount; ++column) {
        if (column == kDescription) continue;
        document_.text(row.cells[column], cell_text_x(column, kAligns[column]), baseline, Font::kRegular,
                       kBodySize, kAligns[column]);
      }
      for (size_t line = 0; line < row.description_lines.size(); ++line)
        document_.text(row.description_lines[line], cell_text_x(kDescription, Align::kLeft),
                       baseline + static_cast<double>(line) * kLineHeight, Font::kRegular, kBodySize);
      y += row.height();
    }

    if (page.total) {
      document_.rule(y, 0.8);
      double baseline = y + kRowPadding + kBaselineOffset;
      document_.text(item_count_, cell_text_x(kDescription, Align::kLeft), baseline, Font::kRegular,
                     kBodySize);
      document_.text("Total do pedido", cell_text_x(kPrice, Align::kRight), baseline, Font::kBold, kBodySize,
                     Align::kRight);
      document_.text(total_, cell_text_x(kTotal, Align::kRight), baseline, Font::kBold, kBodySize,
                     Align::kRight);
    }

    std::string footer = "Página " + std::to_string(number) + " de " + std::to_string(count);
    document_.text(footer, kMargin + kContentWidth, kFooterBaseline, Font::kRegular, kFooterSize,
                   Align::kRight);
  }

  Document& document_;
  const WholeOrder& order_;
  const std::string& title_;
  rt::Date date_;
  std::vector<std::string> title_lines_;
  std::string date_text_;
  double table_top_ = 0;
  std::vector<Row> rows_;
  std::string total_;
  std::string item_count_;
  std::array<double, kColumnCount> left_{};
  std::array<double, kColumnCount> width_{};
};

}  // namespace

bool write_pdf(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error) {
  WholeOrder order;
  const std::string too_long = text_format(
      _("the order needs more than %zu pages; a sheet holds at most %zu"), kMostPages, kMostPages);
  switch (read_whole_order(items, options.code_page, kMostPages * SheetLayout::most_rows_a_page(), order)) {
    case OrderRead::kWhole:
      break;
    case OrderRead::kReadFailed:
      // A read that stopped early is the caller's to report; no sheet shows part of an order.
      return true;
    case OrderRead::kTooLong:
      error = too_long;
      return false;
  }
  Document document(out);
  if (!document.open(options.title, error)) return false;
  if (!SheetLayout(document, order, options.title, rt::DATE()).draw()) {
    error = too_long;
    return false;
  }
  return document.finish(error);
}

}  // namespace pedido::exports
