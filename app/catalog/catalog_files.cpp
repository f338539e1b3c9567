// The CSV and DBF readers of the catalogue. A CSV file is read whole (a
// catalogue is small: at most 9,999 products) and parsed in place; a DBF
// table through the driver's own open and record scan, so a damaged table is
// refused for the reasons the editor gives for ITENS.dbf.
#include "app/catalog/catalog_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>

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

// The bytes of `page` for the characters of `text`; a character the page
// lacks is its unaccented letter (ã in code page 437 is a), a control a blank.
class PageWriter {
 public:
  explicit PageWriter(rt::CodePage page) {
    for (int b = 0x80; b < 0x100; ++b)
      high_.push_back({rt::code_page_to_unicode(page, static_cast<uint8_t>(b)), static_cast<uint8_t>(b)});
    std::sort(high_.begin(), high_.end());
  }
  std::string bytes(std::u32string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
      if (c < 0x20) {
        out += ' ';
      } else if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        auto it = std::lower_bound(high_.begin(), high_.end(), std::pair<char32_t, uint8_t>{c, 0});
        out += it != high_.end() && it->first == c ? static_cast<char>(it->second) : rt::ascii_stand_in(c);
      }
    }
    return out;
  }

 private:
  std::vector<std::pair<char32_t, uint8_t>> high_;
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
  std::vector<std::string> unquoted;  // storage for fields with doubled quotes
};

// Reads one row (RFC 4180) from `s` at `pos`; false at the end of the input.
// A field in quotes may hold the separator, line breaks and doubled quotes.
// `why` is set when the row is malformed.
bool read_row(std::string_view s, size_t& pos, char separator, int& line, Row& row, std::string& why) {
  row.fields.clear();
  row.unquoted.clear();
  row.line = line;
  if (pos >= s.size()) return false;
  row.unquoted.reserve(8);
  for (;;) {
    if (pos < s.size() && s[pos] == '"') {
      std::string text;
      size_t at = pos + 1;
      for (;;) {
        size_t quote = s.find('"', at);
        if (quote == std::string_view::npos) {
          why = "a field opened with a quote is never closed";
          pos = s.size();
          return true;
        }
        std::string_view part = s.substr(at, quote - at);
        line += static_cast<int>(std::count(part.begin(), part.end(), '\n'));
        text.append(part);
        if (quote + 1 < s.size() && s[quote + 1] == '"') {
          text += '"';
          at = quote + 2;
          continue;
        }
        pos = quote + 1;
        break;
      }
      row.unquoted.push_back(std::move(text));
      row.fields.push_back(row.unquoted.back());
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
  bool product(int line, std::string_view code_text, std::string_view price_text,
               const std::string& shown_code, const std::string& shown_price,
               const std::function<std::string()>& description) {
    int code = 0;
    int64_t cents = 0;
    std::string why;
    bool code_ok = csv::code_number(code_text, code);
    bool price_ok = csv::price_cents(price_text, cents, why);
    if (!code_ok && !problem(line, "the code \"" + shown_code + "\" is not a whole number from 1 to 9999"))
      return false;
    if (!price_ok && !problem(line, "the price \"" + shown_price + "\" " + why)) return false;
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
  PageWriter writer(page);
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
    bool go_on = collect.product(row.line, trimmed(code), trimmed(price), to_utf8(decode(code, utf8)),
                                 to_utf8(decode(price, utf8)), [&] {
                                   std::string text = writer.bytes(decode(description, utf8));
                                   while (!text.empty() && text.back() == ' ') text.pop_back();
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
    bool go_on = collect.product(record, code, price, rt::code_page_to_utf8(page, code),
                                 rt::code_page_to_utf8(page, price), [&] {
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
  const std::string range = "is not a number from 0 to 999,999.99";
  why = range;
  if (text.empty() || text.find_first_not_of("0123456789.,") != std::string_view::npos) return false;
  size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
  size_t points = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
  bool decimal_comma =
      (commas == 1 && points == 0) || (commas > 0 && points > 0 && text.find('.') < text.find(','));
  char mark = decimal_comma ? ',' : '.';
  char thousands = decimal_comma ? '.' : ',';
  if (static_cast<size_t>(std::count(text.begin(), text.end(), mark)) > 1) return false;
  size_t at = text.find(mark);
  std::string_view whole = text.substr(0, at);
  std::string_view fraction = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  if (fraction.find(thousands) != std::string_view::npos) return false;
  // Thousands marks group the whole part by three: 1.234.567,50.
  std::string digits;
  if (whole.find(thousands) != std::string_view::npos) {
    size_t start = 0;
    for (bool first = true;; first = false) {
      size_t next = whole.find(thousands, start);
      std::string_view group =
          whole.substr(start, next == std::string_view::npos ? whole.npos : next - start);
      if (group.empty() || group.size() > 3 || (!first && group.size() != 3)) return false;
      digits.append(group);
      if (next == std::string_view::npos) break;
      start = next + 1;
    }
  } else {
    digits.assign(whole);
  }
  if (digits.empty() && fraction.empty()) return false;
  while (fraction.size() > 2 && fraction.back() == '0') fraction.remove_suffix(1);
  if (fraction.size() > 2) {
    why = "has more than two decimals";
    return false;
  }
  size_t lead = digits.find_first_not_of('0');
  digits = lead == std::string::npos ? "" : digits.substr(lead);
  if (digits.size() > 6) return false;
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  value *= 100;
  if (!fraction.empty()) value += (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
  if (value > kHighestPrice) return false;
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
