// The workbook for the accountant, written with libxlsxwriter: a sheet of the
// live items, "Itens", and after it a sheet "Pedido" with the order's label,
// the day of the export and the order total. Every number and date is a typed
// cell, so that it reads right in any locale; the line totals are formulas
// with their values cached, so a reader that does not calculate still sees
// them, and a last row sums them.
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>

#include "app/export/brazilian_text.h"
#include "app/export/whole_order.h"
#include "app/export/writers.h"
#include "app/i18n.h"
#include "runtime/text/date.h"

namespace pedido::exports {

namespace {

enum Column : lxw_col_t { kCode, kDescription, kPrice, kQuantity, kTotal, kDate, kColumnCount };
// The columns of the sheet "Pedido": what each line is, and its value.
enum SummaryColumn : lxw_col_t { kName, kValue, kSummaryColumnCount };
constexpr std::array<const char*, kColumnCount> kHeadings = {"COD", "DESCRICAO", "PRECO",
                                                             "QTD", "TOTAL",     "DATA"};

// Rows a worksheet holds, the heading row and the sum row among them.
constexpr size_t kSheetRows = 1048576;
// The oldest date a worksheet's date cells hold; older ones are written as text.
constexpr int kFirstDateYear = 1900;
// Widths are counted in characters of the sheet's default font, 255 at most.
constexpr double kWidestColumn = 255;

// Characters a text shows: UTF-8 code points.
size_t display_length(std::string_view text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string cell_name(lxw_row_t row, lxw_col_t column) {
  return std::string(1, static_cast<char>('A' + column)) + std::to_string(row + 1);
}

// libxlsxwriter prints numbers with the C library, which follows LC_NUMERIC:
// under a decimal-comma locale it would write "4,5" into the sheet's XML, which
// no reader takes. The C locale's numbers, for this thread, while it works.
class PointDecimals {
 public:
  PointDecimals() {
    locale_t base = duplocale(uselocale(nullptr));
    point_ = base ? newlocale(LC_NUMERIC_MASK, "C", base) : nullptr;
    if (!point_ && base) freelocale(base);
    if (point_) previous_ = uselocale(point_);
  }
  ~PointDecimals() {
    if (!point_) return;
    uselocale(previous_);
    freelocale(point_);
  }
  PointDecimals(const PointDecimals&) = delete;
  PointDecimals& operator=(const PointDecimals&) = delete;
  bool active() const { return point_ != nullptr; }

 private:
  locale_t point_ = nullptr;
  locale_t previous_ = nullptr;
};

// libxlsxwriter reports its own failures on standard error, in its words and
// with its temporary file's name; the program reports them once, in its own.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

// libxlsxwriter writes to a named file only: a private temporary one, removed
// when done, whose bytes are then copied to the export's output.
class ScratchFile {
 public:
  ScratchFile() {
    std::error_code ignored;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ignored);
    path_ = ((dir.empty() ? std::filesystem::path("/tmp") : dir) / "pedido-xlsx-XXXXXX").string();
    fd_ = mkstemp(path_.data());
    if (fd_ < 0) path_.clear();
  }
  ~ScratchFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool made() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Copies the file's bytes to `out`; false with errno set when a read or a write fails.
  bool copy_to(std::FILE* out) const {
    if (lseek(fd_, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0;
      if (std::fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return false;
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The workbook's cell formats, one per number format and weight, made the
// first time a sheet asks for it.
class CellFormats {
 public:
  explicit CellFormats(lxw_workbook* workbook) : workbook_(workbook) {}

  lxw_format* get(const char* number_format, bool bold) {
    std::string key = std::string(number_format ? number_format : "") + (bold ? "/bold" : "");
    auto [at, made] = formats_.try_emplace(key, nullptr);
    if (made) {
      at->second = workbook_add_format(workbook_);
      if (number_format) format_set_num_format(at->second, number_format);
      if (bold) format_set_bold(at->second);
    }
    return at->second;
  }

 private:
  lxw_workbook* workbook_;
  std::map<std::string, lxw_format*> formats_;
};

// Writes a sheet straight through, keeping the first error for one check at
// the end and the widest text of each column for its width.
class SheetWriter {
 public:
  SheetWriter(CellFormats& formats, lxw_worksheet* sheet) : formats_(formats), sheet_(sheet) {}

  void heading() {
    for (lxw_col_t column = 0; column < kColumnCount; ++column)
      text(0, static_cast<Column>(column), kHeadings[column], format(nullptr, true));
    worksheet_freeze_panes(sheet_, 1, 0);
  }

  void item(lxw_row_t row, const Item& item) {
    number(row, kCode, item.cod, false);
    text(row, kDescription, item.descricao, nullptr);
    number(row, kPrice, item.preco, true);
    number(row, kQuantity, item.qtd, false);
    formula(row, kTotal, "=" + cell_name(row, kPrice) + "*" + cell_name(row, kQuantity), item.total, false);
    if (!item.data.empty()) date(row, kDate, item.data);
  }

  void sum(lxw_row_t row, size_t item_count, const Decimal& total) {
    text(row, kDescription, "Total do pedido", format(nullptr, true));
    if (item_count == 0) {
      keep(worksheet_write_number(sheet_, row, kTotal, total.to_double(), number_format(total, true, true)));
      widen(kTotal, brazilian_number(total));
      return;
    }
    formula(row, kTotal, "=SUM(" + cell_name(1, kTotal) + ":" + cell_name(row - 1, kTotal) + ")", total,
            true);
  }

  // The sheet "Pedido": the order's label, the day of the export and the
  // order total, which is the sum row's of `total_cell` on "Itens".
  void summary(const std::string& label, rt::Date day, const std::string& total_cell, const Decimal& total) {
    lxw_format* bold = format(nullptr, true);
    text(0, kName, "Pedido", bold);
    text(0, kValue, label, nullptr);
    text(1, kName, "Data", bold);
    date(1, kValue, day);
    text(2, kName, "Total do pedido", bold);
    formula(2, kValue, "=Itens!" + total_cell, total, true);
  }

  // Each of the first `count` columns as wide as its widest text.
  void fit_columns(lxw_col_t count) {
    for (lxw_col_t column = 0; column < count; ++column) {
      double width = std::min(static_cast<double>(widest_[column]) + 2, kWidestColumn);
      keep(worksheet_set_column(sheet_, column, column, width, nullptr));
    }
  }

  lxw_error first_error() const { return error_; }

 private:
  void keep(lxw_error error) {
    if (error_ == LXW_NO_ERROR) error_ = error;
  }
  void widen(lxw_col_t column, std::string_view shown) {
    widest_[column] = std::max(widest_[column], display_length(shown));
  }

  lxw_format* format(const char* number_format, bool bold) { return formats_.get(number_format, bold); }
  // "0", "#,##0.00": as many decimals as the field has, thousands grouped for money.
  lxw_format* number_format(const Decimal& value, bool grouped, bool bold = false) {
    std::string pattern = grouped ? "#,##0" : "0";
    if (value.decimals > 0) pattern += "." + std::string(static_cast<size_t>(value.decimals), '0');
    return format(pattern.c_str(), bold);
  }

  void text(lxw_row_t row, lxw_col_t column, const std::string& value, lxw_format* cell_format) {
    keep(worksheet_write_string(sheet_, row, column, value.c_str(), cell_format));
    widen(column, value);
  }
  void number(lxw_row_t row, lxw_col_t column, const Decimal& value, bool grouped) {
    keep(worksheet_write_number(sheet_, row, column, value.to_double(), number_format(value, grouped)));
    widen(column, grouped ? brazilian_number(value) : value.text());  // as long as any locale shows it
  }
  void formula(lxw_row_t row, lxw_col_t column, const std::string& formula, const Decimal& value, bool bold) {
    keep(worksheet_write_formula_num(sheet_, row, column, formula.c_str(), number_format(value, true, bold),
                                     value.to_double()));
    widen(column, brazilian_number(value));
  }
  void date(lxw_row_t row, lxw_col_t column, rt::Date day) {
    rt::CivilDate civil = rt::civil(day);
    if (civil.year < kFirstDateYear) {
      text(row, column, brazilian_date(day), nullptr);
      return;
    }
    lxw_datetime datetime = {civil.year, civil.month, civil.day, 0, 0, 0};
    keep(worksheet_write_datetime(sheet_, row, column, &datetime, format("dd/mm/yyyy", false)));
    widen(column, brazilian_date(day));
  }

  CellFormats& formats_;
  lxw_worksheet* sheet_;
  std::array<size_t, kColumnCount> widest_{};
  lxw_error error_ = LXW_NO_ERROR;
};

// Writes the workbook of `order` to the file at `path`.
bool write_workbook(const WholeOrder& order, const std::string& title, const std::string& path,
                    std::string& error) {
  PointDecimals point_decimals;
  if (!point_decimals.active()) {
    error = _("cannot set the C locale's numbers");
    return false;
  }
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (!workbook) {
    error = _("cannot start the workbook");
    return false;
  }
  std::string creator = "pedido";
  lxw_doc_properties properties = {};
  properties.title = const_cast<char*>(title.c_str());
  properties.author = creator.data();
  workbook_set_properties(workbook, &properties);

  CellFormats formats(workbook);
  SheetWriter items(formats, workbook_add_worksheet(workbook, "Itens"));
  items.heading();
  lxw_row_t row = 1;
  for (const Item& item : order.items) items.item(row++, item);
  items.sum(row, order.items.size(), order.total);
  items.fit_columns(kColumnCount);
  // The label where a person sees it, on a sheet of its own, so that "Itens"
  // stays the table a program reads: its headings in row 1, an item a row.
  SheetWriter summary(formats, workbook_add_worksheet(workbook, "Pedido"));
  summary.summary(title, rt::DATE(), cell_name(row, kTotal), order.total);
  summary.fit_columns(kSummaryColumnCount);

  lxw_error written = items.first_error();
  if (written == LXW_NO_ERROR) written = summary.first_error();
  lxw_error closed;
  int close_errno;
  {
    QuietStderr quiet;
    errno = 0;
    closed = workbook_close(workbook);  // writes the file and frees the workbook, whatever happens
    close_errno = errno;
  }
  if (written != LXW_NO_ERROR) {
    error = text_format(_("cannot write the workbook: %s"), lxw_strerror(written));
    return false;
  }
  if (closed == LXW_NO_ERROR) return true;
  // A failed write leaves the system's reason in errno, clearer than the library's.
  error = text_format(_("cannot write the workbook: %s"),
                      close_errno != 0 ? std::strerror(close_errno) : lxw_strerror(closed));
  return false;
}

}  // namespace

bool write_xlsx(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error) {
  WholeOrder order;
  constexpr size_t kMostItems = kSheetRows - 2;
  switch (read_whole_order(items, options.code_page, kMostItems, order)) {
    case OrderRead::kWhole:
      break;
    case OrderRead::kReadFailed:
      // A read that stopped early is the caller's to report; no workbook holds part of an order.
      return true;
    case OrderRead::kTooLong:
      error = text_format(_("the order has more than %zu items; a worksheet holds at most %zu"), kMostItems,
                          kMostItems);
      return false;
  }
  for (const Item& item : order.items) {
    if (std::string problem = description_problem(item.descricao); !problem.empty()) {
      error = text_format(_("%s: record %lld: %s"), kTableFile.data(), static_cast<long long>(item.record),
                          problem.c_str());
      return false;
    }
  }
  ScratchFile scratch;
  if (!scratch.made()) {
    error = text_format(_("cannot make a temporary file: %s"), std::strerror(errno));
    return false;
  }
  if (!write_workbook(order, options.title, scratch.path(), error)) return false;
  errno = 0;
  if (!scratch.copy_to(out)) {
    error = text_format(_("cannot write the workbook: %s"), std::strerror(errno != 0 ? errno : EIO));
    return false;
  }
  return true;
}

}  // namespace pedido::exports
