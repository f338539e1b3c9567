// The CSV and DBF readers of the catalogue. A CSV file is read whole (a
// catalogue is small: at most 9,999 products) and parsed in place; a DBF
// table through the driver's own open and record scan, so a damaged table is
// refused for the reasons the editor gives for ITENS.dbf.
#include "app/catalog/catalog_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>

#include "runtime/console/cp437.h"
#include "runtime/core/error.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"

namespace pedido::catalog {

namespace {

// Far above 9,999 products with long descriptions; keeps a wrong file (a disk
// image given by mistake) from being read into memory whole.
constexpr size_t kLargestFile = size_t{64} << 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads all of `path` into `out`; the errno of the failure, or 0.
int read_whole(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    out.reserve(std::min<size_t>(static_cast<size_t>(st.st_size), kLargestFile) + 1);
  int failure = 0;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = errno;
      break;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > kLargestFile) {
      failure = EFBIG;
      break;
    }
  }
  ::close(fd);
  return failure;
}

// ---------------------------------------------------------------- text

// UTF-8 (or Windows-1252) text as code points; malformed UTF-8 was ruled out
// before, so every sequence here is whole.
std::u32string decode(std::string_view bytes, bool utf8) {
  std::u32string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80 || !utf8) {
      out += b < 0x80 ? char32_t{b} : rt::code_page_to_unicode(rt::CodePage::k1252, b);
      ++i;
      continue;
    }
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t cp = b & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
    for (size_t k = 1; k < n && i + k < bytes.size(); ++k) cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
    out += cp;
    i += n;
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out += rt::utf8_encode(c);
  return out;
}

// The bytes of `page` for the characters of UTF-8 or Windows-1252 text; a
// character the page lacks is its unaccented letter (ã in code page 437 is a),
// a control a blank. A table covers the code points a shop's text uses (Latin
// letters, the punctuation of Windows-1252), so most characters cost a load.
class PageWriter {
 public:
  PageWriter(rt::CodePage page, bool utf8) : utf8_(utf8), table_(table(page)) {}
  // Writes the bytes into `out` (emptied first), trailing blanks cut.
  void bytes(std::string_view text, std::string& out) const {
    out.clear();
    for (size_t i = 0; i < text.size();) {
      auto b = static_cast<uint8_t>(text[i]);
      if (b < 0x80) {
        out += static_cast<char>(table_[b]);
        ++i;
        continue;
      }
      char32_t c;
      if (!utf8_) {
        c = rt::code_page_to_unicode(rt::CodePage::k1252, b);
        ++i;
      } else {
        size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        c = b & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
        for (size_t k = 1; k < n && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3Fu);
        i += n;
      }
      out += static_cast<char>(c < kTable ? table_[c] : static_cast<uint8_t>(rt::ascii_stand_in(c)));
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }

 private:
  static constexpr char32_t kTable = 0x2200;
  using Table = std::array<uint8_t, kTable>;

  // Made once per page: finding a stand-in letter is a search.
  static const Table& table(rt::CodePage page) {
    static const auto tables = [] {
      std::array<Table, 3> t{};
      const rt::CodePage pages[] = {rt::CodePage::k437, rt::CodePage::k850, rt::CodePage::k1252};
      for (size_t k = 0; k < 3; ++k) {
        for (char32_t c = 0; c < kTable; ++c)
          t[k][c] = static_cast<uint8_t>(c < 0x20   ? ' '
                                         : c < 0x80 ? static_cast<char>(c)
                                                    : rt::ascii_stand_in(c));
        for (int b = 0x80; b < 0x100; ++b) {
          char32_t c = rt::code_page_to_unicode(pages[k], static_cast<uint8_t>(b));
          if (c >= 0x80 && c < kTable) t[k][c] = static_cast<uint8_t>(b);
        }
      }
      return t;
    }();
    return tables[page == rt::CodePage::k437 ? 0 : page == rt::CodePage::k850 ? 1 : 2];
  }

  bool utf8_;
  const Table& table_;
};

// A heading as it is compared: blanks around cut, accents and case dropped.
std::string heading_key(std::u32string_view text) {
  std::string key;
  for (char32_t c : text)
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(rt::ascii_stand_in(c))));
  return std::string(trimmed(key));
}

// ---------------------------------------------------------------- CSV rows

struct Row {
  int line = 0;  // where the row starts
  std::vector<std::string_view> fields;
  std::deque<std::string> unquoted;  // fields with doubled quotes, undone (stable while the row lives)
};

// Reads one row (RFC 4180) from `s` at `pos`; false at the end of the input.
// A field in quotes may hold the separator, line breaks and doubled quotes.
// `why` is set when the row is malformed.
bool read_row(std::string_view s, size_t& pos, char separator, int& line, Row& row, std::string& why) {
  row.fields.clear();
  row.unquoted.clear();
  row.line = line;
  if (pos >= s.size()) return false;
  for (;;) {
    if (pos < s.size() && s[pos] == '"') {
      // Most quoted fields hold no doubled quote and are used where they are.
      std::string* text = nullptr;
      size_t at = pos + 1, start = at;
      for (;;) {
        size_t quote = s.find('"', at);
        if (quote == std::string_view::npos) {
          why = "a field opened with a quote is never closed";
          pos = s.size();
          return true;
        }
        std::string_view part = s.substr(at, quote - at);
        line += static_cast<int>(std::count(part.begin(), part.end(), '\n'));
        bool doubled = quote + 1 < s.size() && s[quote + 1] == '"';
        if (doubled && !text) text = &row.unquoted.emplace_back(s.substr(start, at - start));
        if (text) text->append(part);
        if (doubled) {
          *text += '"';
          at = quote + 2;
          continue;
        }
        row.fields.push_back(text ? std::string_view(*text) : s.substr(start, quote - start));
        pos = quote + 1;
        break;
      }
      if (pos < s.size() && s[pos] != separator && s[pos] != '\r' && s[pos] != '\n') {
        why = "text after the closing quote of a field";
        return true;
      }
    } else {
      size_t end = pos;
      while (end < s.size() && s[end] != separator && s[end] != '\r' && s[end] != '\n') ++end;
      row.fields.push_back(s.substr(pos, end - pos));
      pos = end;
    }
    if (pos >= s.size()) return true;
    if (s[pos] == separator) {
      ++pos;
      continue;
    }
    // A line break: CR LF, LF or a lone CR.
    if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') ++pos;
    ++pos;
    ++line;
    return true;
  }
}

// The columns a catalogue needs, by their position in a row.
struct Columns {
  int code = -1, description = -1, price = -1;
};

// Which columns the heading names; `why` says what is missing or doubled.
Columns find_columns(const Row& heading, bool utf8, std::string& why) {
  Columns c;
  for (size_t k = 0; k < heading.fields.size(); ++k) {
    std::string key = heading_key(decode(heading.fields[k], utf8));
    int* slot = key == "cod" || key == "codigo" ? &c.code
                : key == "descricao"            ? &c.description
                : key == "preco"                ? &c.price
                                                : nullptr;
    if (!slot) continue;
    if (*slot >= 0 && why.empty()) {
      why = "the heading names the column " +
            std::string(slot == &c.code          ? "COD"
                        : slot == &c.description ? "DESCRICAO"
                                                 : "PRECO") +
            " twice";
    }
    *slot = static_cast<int>(k);
  }
  if (!why.empty()) return c;
  const char* missing = c.code < 0          ? "COD"
                        : c.description < 0 ? "DESCRICAO"
                        : c.price < 0       ? "PRECO"
                                            : nullptr;
  if (missing) {
    why = std::string("the heading has no column ") + missing +
          " (the first line must name the columns COD, DESCRICAO and PRECO)";
  }
  return c;
}

bool empty_row(const Row& row) {
  return std::all_of(row.fields.begin(), row.fields.end(),
                     [](std::string_view f) { return trimmed(f).empty(); });
}

// Adds the products as they are read, noting the line of each code.
class Collector {
 public:
  // `unit` is what a problem's number counts: "line" or "record".
  Collector(Reading& reading, bool every_problem, const char* unit)
      : reading_(reading), every_(every_problem), unit_(unit) {
    lines_.fill(0);
  }
  // False when the reading is to stop.
  bool problem(int line, std::string what) {
    reading_.problems.push_back({line, std::move(what)});
    return every_;
  }
  // Checks and adds one product; false when the reading is to stop.
  // `shown` gives a field's text in UTF-8 for a problem's line, `description`
  // the product's description in the table's code page.
  template <typename Shown, typename Description>
  bool product(int line, std::string_view code_text, std::string_view price_text, const Shown& shown,
               const Description& description) {
    int code = 0;
    int64_t cents = 0;
    std::string why;
    bool code_ok = csv::code_number(code_text, code);
    bool price_ok = csv::price_cents(price_text, cents, why);
    if (!code_ok &&
        !problem(line, "the code \"" + shown(code_text) + "\" is not a whole number from 1 to 9999"))
      return false;
    if (!price_ok && !problem(line, "the price \"" + shown(price_text) + "\" " + why)) return false;
    if (!code_ok || !price_ok) return true;
    int& first = lines_[static_cast<size_t>(code)];
    if (first != 0) {
      return problem(line, "the code " + std::to_string(code) + " is given twice, first in " + unit_ + " " +
                               std::to_string(first));
    }
    first = line;
    reading_.catalog->add(code, description(), cents);
    return true;
  }

 private:
  Reading& reading_;
  bool every_;
  const char* unit_;
  std::array<int, kHighestCode + 1> lines_;
};

void read_csv(std::string_view bytes, rt::CodePage page, bool every_problem, Reading& reading) {
  bool bom = bytes.starts_with("\xEF\xBB\xBF");
  if (bom) bytes.remove_prefix(3);
  bool utf8 = csv::valid_utf8(bytes);
  if (bom && !utf8) {
    std::string_view good = bytes.substr(0, csv::valid_utf8_prefix(bytes));
    int line = 1 + static_cast<int>(std::count(good.begin(), good.end(), '\n'));
    reading.problems.push_back(
        {line, "not valid UTF-8, although the file starts with a UTF-8 byte order mark"});
    return;
  }
  size_t first_line_end = bytes.find_first_of("\r\n");
  std::string_view first_line = bytes.substr(0, first_line_end);
  bool binary = bytes.find('\0') != std::string_view::npos ||
                std::any_of(first_line.begin(), first_line.end(),
                            [](char c) { return static_cast<uint8_t>(c) < 0x20 && c != '\t'; });
  if (binary) {
    reading.problems.push_back({1, "neither a CSV file nor a DBF table"});
    return;
  }
  if (trimmed(first_line).empty()) {
    reading.problems.push_back(
        {1, "no heading: the first line must name the columns COD, DESCRICAO and PRECO"});
    return;
  }

  // The separator is the one of the two the heading holds more of.
  Row heading;
  size_t pos = 0;
  int line = 1;
  std::string why;
  size_t fields[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    pos = 0;
    line = 1;
    read_row(bytes, pos, k == 0 ? ',' : ';', line, heading, why);
    fields[k] = heading.fields.size();
  }
  const char separator = fields[1] > fields[0] ? ';' : ',';
  pos = 0;
  line = 1;
  why.clear();
  read_row(bytes, pos, separator, line, heading, why);
  Columns columns;
  if (why.empty()) columns = find_columns(heading, utf8, why);
  if (!why.empty()) {
    reading.problems.push_back({1, why});
    return;
  }

  reading.catalog = std::make_unique<Catalog>(page);
  PageWriter writer(page, utf8);
  std::string text;  // one product's description, the buffer kept from row to row
  Collector collect(reading, every_problem, "line");
  Row row;
  while (read_row(bytes, pos, separator, line, row, why)) {
    if (!why.empty()) {
      if (!collect.problem(row.line, why)) break;
      why.clear();
      continue;
    }
    if (empty_row(row)) continue;
    auto field = [&](int k) {
      return k < static_cast<int>(row.fields.size()) ? row.fields[static_cast<size_t>(k)] : "";
    };
    std::string_view code = field(columns.code), price = field(columns.price);
    std::string_view description = field(columns.description);
    auto shown = [&](std::string_view text_of) { return to_utf8(decode(text_of, utf8)); };
    bool go_on = collect.product(row.line, trimmed(code), trimmed(price), shown, [&]() -> std::string_view {
      writer.bytes(description, text);
      return text;
    });
    if (!go_on) break;
  }
  if (!every_problem && !reading.problems.empty()) reading.catalog.reset();
}

// ---------------------------------------------------------------- DBF

bool looks_like_dbf(std::string_view bytes, const std::string& path) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.ends_with(".dbf")) return true;
  return !bytes.empty() && (bytes[0] == '\x03' || bytes[0] == '\x83');
}

void read_dbf(const std::string& path, rt::CodePage page, bool every_problem, Reading& reading) {
  rt::OpenedFile opened = rt::open_table_file(path, rt::Access::kReadOnly, rt::Sharing::kShared);
  if (!opened.file) {
    reading.problems.push_back(
        {0, opened.in_use ? "in use by another program" : std::strerror(opened.error)});
    return;
  }
  std::string name = path.substr(path.find_last_of('/') + 1);
  rt::Table::Opened t = rt::Table::open(std::move(opened.file), name, true, false, true);
  if (!t.table) {
    std::string text = rt::error_message(t.error);
    if (std::string dos = rt::os_error_text(t.error); !dos.empty()) text += " " + dos;
    reading.problems.push_back({1, "not a DBF table the program can read: " + text});
    return;
  }
  rt::Table& table = *t.table;
  struct Wanted {
    const char* name;
    rt::FieldType type;
    int position = 0;
  };
  Wanted wanted[] = {{"COD", rt::FieldType::Numeric},
                     {"DESCRICAO", rt::FieldType::Character},
                     {"PRECO", rt::FieldType::Numeric}};
  for (Wanted& w : wanted) {
    w.position = table.field_pos(w.name);
    if (w.position == 0 || table.field(w.position).type != w.type) {
      reading.problems.push_back(
          {1, std::string("the table has no ") +
                  (w.type == rt::FieldType::Numeric ? "numeric" : "character") + " field " + w.name +
                  " (a catalogue has the fields COD (N), DESCRICAO (C) and PRECO (N))"});
      return;
    }
  }
  reading.catalog = std::make_unique<Catalog>(page);
  Collector collect(reading, every_problem, "record");
  while (!table.eof()) {
    int record = static_cast<int>(table.recno());
    std::string_view code = trimmed(table.field_text(wanted[0].position));
    std::string_view price = trimmed(table.field_text(wanted[2].position));
    std::string_view description = table.field_text(wanted[1].position);
    auto shown = [&](std::string_view field) { return rt::code_page_to_utf8(page, field); };
    bool go_on = collect.product(record, code, price, shown, [&] {
      std::string text(description);
      for (char& c : text)
        if (c == '\0') c = ' ';
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    });
    if (!go_on) break;
    if (rt::Failure f = table.skip(1)) {
      collect.problem(record, rt::error_message(*f));
      break;
    }
  }
  if (!every_problem && !reading.problems.empty()) reading.catalog.reset();
}

}  // namespace

namespace csv {

size_t valid_utf8_prefix(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2, cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3, cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4, cp = b & 0x07u;
    } else {
      return i;
    }
    if (i + n > s.size()) return i;
    for (size_t k = 1; k < n; ++k) {
      auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return i;
    i += n;
  }
  return s.size();
}

bool valid_utf8(std::string_view s) { return valid_utf8_prefix(s) == s.size(); }

bool code_number(std::string_view text, int& code) {
  // Digits, and a fraction of zeros only ("12", "0012", "12.00", "12,0").
  size_t end = 0;
  while (end < text.size() && is_digit(text[end])) ++end;
  if (end == 0 || end > 9) return false;
  if (end < text.size()) {
    if (text[end] != '.' && text[end] != ',') return false;
    if (text.substr(end + 1).find_first_not_of('0') != std::string_view::npos) return false;
  }
  int value = 0;
  for (size_t k = 0; k < end; ++k) value = value * 10 + (text[k] - '0');
  if (value < 1 || value > kHighestCode) return false;
  code = value;
  return true;
}

bool price_cents(std::string_view text, int64_t& cents, std::string& why) {
  // Nothing allocated on the way of a sound price: a catalogue has thousands.
  auto refuse = [&](const char* reason) {
    why = reason;
    return false;
  };
  const char* const kRange = "is not a number from 0 to 999,999.99";
  if (text.empty() || text.find_first_not_of("0123456789.,") != std::string_view::npos) return refuse(kRange);
  size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
  size_t points = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
  bool decimal_comma =
      (commas == 1 && points == 0) || (commas > 0 && points > 0 && text.find('.') < text.find(','));
  char mark = decimal_comma ? ',' : '.';
  char thousands = decimal_comma ? '.' : ',';
  if ((decimal_comma ? commas : points) > 1) return refuse(kRange);
  size_t at = text.find(mark);
  std::string_view whole = text.substr(0, at);
  std::string_view fraction = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  if (fraction.find(thousands) != std::string_view::npos) return refuse(kRange);
  // Thousands marks group the whole part by three: 1.234.567,50.
  int64_t value = 0;
  int significant = 0;
  size_t group = 0;
  bool grouped = whole.find(thousands) != std::string_view::npos, first_group = true;
  for (char c : whole) {
    if (c == thousands) {
      if (group == 0 || group > 3 || (!first_group && group != 3)) return refuse(kRange);
      first_group = false;
      group = 0;
      continue;
    }
    ++group;
    if (significant > 0 || c != '0') ++significant;
    value = value * 10 + (c - '0');
    if (significant > 6) return refuse(kRange);
  }
  if (grouped && (group != 3 || first_group)) return refuse(kRange);
  if (whole.empty() && fraction.empty()) return refuse(kRange);
  while (fraction.size() > 2 && fraction.back() == '0') fraction.remove_suffix(1);
  if (fraction.size() > 2) return refuse("has more than two decimals");
  value *= 100;
  if (!fraction.empty()) value += (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
  if (value > kHighestPrice) return refuse(kRange);
  cents = value;
  why.clear();
  return true;
}

}  // namespace csv

Reading read_catalog(const std::string& path, rt::CodePage page, bool every_problem) {
  Reading reading;
  std::string bytes;
  if (int e = read_whole(path, bytes)) {
    reading.problems.push_back(
        {0, e == EFBIG ? "larger than 64 MiB; a catalogue holds at most 9999 products" : std::strerror(e)});
    return reading;
  }
  if (looks_like_dbf(bytes, path)) {
    read_dbf(path, page, every_problem, reading);
  } else if (bytes.empty()) {
    reading.problems.push_back(
        {1, "no heading: the first line must name the columns COD, DESCRICAO and PRECO"});
  } else {
    read_csv(bytes, page, every_problem, reading);
  }
  if (reading.catalog) reading.catalog->finish();
  return reading;
}

std::string problem_line(const std::string& name, const Problem& problem) {
  if (problem.line <= 0) return name + ": " + problem.what;
  return name + ":" + std::to_string(problem.line) + ": " + problem.what;
}

}  // namespace pedido::catalog
