// The CSV and DBF readers of the catalogue. A CSV file is read whole (a
// catalogue is small: at most 9,999 products) and parsed in place; a DBF
// table through the driver's own open and record scan, so a damaged table is
// refused for the reasons the editor gives for ITENS.dbf.
#include "app/catalog/catalog_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>

#include "app/i18n.h"
#include "runtime/console/cp437.h"
#include "runtime/core/error.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"
#include "runtime/text/utf8.h"

namespace pedido::catalog {

namespace {

// Far above 9,999 products with long descriptions; keeps a wrong file (a disk
// image given by mistake) from being read into memory whole.
constexpr size_t kLargestFile = size_t{64} << 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight bytes at a time. A word holds the bytes that follow in memory; a mark
// is a byte's high bit, and first_byte() the count of bytes before the first
// marked one (on a big-endian machine 0, so the caller looks at each byte).
constexpr uint64_t kLowBits = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
uint64_t word_at(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
size_t first_byte(uint64_t marks) {
  if constexpr (kLittleEndian) return static_cast<size_t>(std::countr_zero(marks)) / 8;
  return 0;
}
// Whether `s` holds a null byte, eight bytes at a time (a zero byte is the
// lowest to borrow in subtracting one from each byte).
bool has_null(std::string_view s) {
  size_t k = 0;
  for (; k + 8 <= s.size(); k += 8) {
    uint64_t w = word_at(s.data() + k);
    if ((w - kLowBits) & ~w & kHighBits) return true;
  }
  for (; k < s.size(); ++k)
    if (s[k] == '\0') return true;
  return false;
}

std::string_view trimmed(std::string_view s) {
  if (!s.empty() && s.front() > ' ' && s.back() > ' ') return s;  // the usual field, nothing around
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A file's bytes, in memory not cleared before the read fills it.
class FileBytes {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  // Room for `capacity` bytes, the `size` read so far kept.
  void reserve(size_t capacity) {
    if (capacity <= capacity_) return;
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = capacity;
  }
  char* end() { return data_.get() + size_; }
  size_t room() const { return capacity_ - size_; }
  size_t size() const { return size_; }
  void grow(size_t n) { size_ += n; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

// Reads `path` into `out`: all of it, or only its first read when
// `whole(first bytes)` says the rest is not wanted (a DBF table, which the
// driver reads itself). The errno of the failure, or 0.
template <typename Whole>
int read_file(const std::string& path, FileBytes& out, const Whole& whole) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  size_t expected = 0;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) expected = static_cast<size_t>(st.st_size);
  // The first read is small: a DBF table is known by it. Then room for the
  // whole file and one byte more, so that its end shows as a read of nothing.
  constexpr size_t kStep = size_t{1} << 16;
  out.reserve(std::min(expected + 1, kStep));
  int failure = 0;
  bool decided = false;
  for (;;) {
    if (out.room() == 0) out.reserve(std::min(std::max(out.size() * 2, kStep), kLargestFile + kStep));
    ssize_t n = ::read(fd, out.end(), out.room());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = errno;
      break;
    }
    out.grow(static_cast<size_t>(n));
    if (out.size() > kLargestFile) {
      failure = EFBIG;
      break;
    }
    if (n == 0) break;
    if (!decided) {
      decided = true;
      if (!whole(out.view())) {
        if (expected > kLargestFile) failure = EFBIG;
        break;
      }
      out.reserve(std::min(expected, kLargestFile) + 1);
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
    // (Kept within the text and moving on even so.)
    const auto [n, bits] = rt::utf8_lead(b);
    const size_t length = std::clamp<size_t>(n, 1, bytes.size() - i);
    char32_t cp = bits;
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3Fu);
    out += cp;
    i += length;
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
  // The bytes of `text`, trailing blanks cut; valid until the next call.
  std::string_view bytes(std::string_view text) {
    // Never more bytes out than in: written in place into room kept from
    // call to call (never cleared: each call writes what it gives back).
    // Locals throughout, as a store through a char may change any member.
    if (text.size() > room_size_) {
      room_size_ = std::max(text.size(), 2 * room_size_);
      room_ = std::make_unique_for_overwrite<char[]>(room_size_);
    }
    const uint8_t* const table = table_.data();
    const char *from = text.data(), *const end = from + text.size();
    char* const out = room_.get();
    char* to = out;
    while (from < end) {
      // Printable ASCII stays as it is: eight bytes copied at a time, and kept
      // up to the first that is not (`to` never passes `from`, so there is room).
      if (end - from >= 8) {
        uint64_t eight = word_at(from);
        uint64_t other = not_printable_ascii(eight);
        std::memcpy(to, &eight, 8);
        if (other == 0) {
          to += 8;
          from += 8;
          continue;
        }
        to += first_byte(other);
        from += first_byte(other);
      }
      auto b = static_cast<uint8_t>(*from);
      if (b < 0x80) {
        *to++ = static_cast<char>(table[b]);
        ++from;
        continue;
      }
      char32_t c;
      if (!utf8_) {
        c = rt::code_page_to_unicode(rt::CodePage::k1252, b);
        ++from;
      } else if (b < 0xE0 && end - from >= 2) {
        c = ((b & 0x1Fu) << 6) | (from[1] & 0x3Fu);
        from += 2;
      } else {
        const auto [n, bits] = rt::utf8_lead(b);
        const size_t length = std::clamp<size_t>(n, 1, static_cast<size_t>(end - from));
        c = bits;
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (from[k] & 0x3Fu);
        from += length;
      }
      *to++ = static_cast<char>(c < kTable ? table[c] : static_cast<uint8_t>(rt::ascii_stand_in(c)));
    }
    while (to > out && to[-1] == ' ') --to;
    return {out, static_cast<size_t>(to - out)};
  }

 private:
  // Marks the bytes from 0x80 up or below a blank (exact up to the first).
  static uint64_t not_printable_ascii(uint64_t eight) {
    return (eight | ((eight - kLowBits * 0x20) & ~eight)) & kHighBits;
  }

  static constexpr char32_t kTable = 0x2200;
  using Table = std::array<uint8_t, kTable>;

  // Made when a page is first asked for, from the stand-ins every page
  // shares (made once: finding a stand-in letter is a search).
  static const Table& table(rt::CodePage page) {
    static const Table stand_ins = [] {
      Table t{};
      for (char32_t c = 0; c < kTable; ++c)
        t[c] = static_cast<uint8_t>(c < 0x20 ? ' ' : c < 0x80 ? static_cast<char>(c) : rt::ascii_stand_in(c));
      return t;
    }();
    auto with_page = [](rt::CodePage p) {
      Table t = stand_ins;
      for (int b = 0x80; b < 0x100; ++b) {
        char32_t c = rt::code_page_to_unicode(p, static_cast<uint8_t>(b));
        if (c >= 0x80 && c < kTable) t[c] = static_cast<uint8_t>(b);
      }
      return t;
    };
    switch (page) {
      case rt::CodePage::k437: {
        static const Table t = with_page(rt::CodePage::k437);
        return t;
      }
      case rt::CodePage::k850: {
        static const Table t = with_page(rt::CodePage::k850);
        return t;
      }
      default: {
        static const Table t = with_page(rt::CodePage::k1252);
        return t;
      }
    }
  }

  bool utf8_;
  const Table& table_;
  std::unique_ptr<char[]> room_;
  size_t room_size_ = 0;
};

// A heading as it is compared: blanks around cut, accents and case dropped.
std::string heading_key(std::u32string_view text) {
  std::string key;
  for (char32_t c : text)
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(rt::ascii_stand_in(c))));
  return std::string(trimmed(key));
}

// ---------------------------------------------------------------- CSV rows

// Where the bytes are that end a field or open a quoted one (the separator,
// the quote, CR and LF), found 64 bytes at a time as the reading moves on, so
// that finding the next is a look at a word of bits rather than a loop over
// bytes of fields of every length.
class Stops {
 public:
  Stops(std::string_view s, char separator) : s_(s), separator_(separator) {}
  std::string_view text() const { return s_; }
  char separator() const { return separator_; }
  // The position of the first stop at or after `at`, or the end of the text.
  // REQUIRES: `at` no lower than in the call before (the reading moves on).
  size_t next(size_t at) {
    for (size_t block = at / 64; block * 64 < s_.size(); ++block) {
      uint64_t marks = bits(block);
      if (block == at / 64) marks &= ~uint64_t{0} << (at % 64);
      if (marks != 0) return block * 64 + static_cast<size_t>(std::countr_zero(marks));
    }
    return s_.size();
  }

 private:
  uint64_t bits(size_t block) {
    if (block != block_) {
      block_ = block;
      bits_ = find(block * 64);
    }
    return bits_;
  }
  // Bit k for byte `from` + k.
  uint64_t find(size_t from) const {
    const size_t n = std::min<size_t>(64, s_.size() - from);
    const char* p = s_.data() + from;
    char padded[64];
    if (n < 64) {
      std::memset(padded, 0, sizeof padded);  // no stop is a null
      std::memcpy(padded, p, n);
      p = padded;
    }
    uint64_t marks = 0;
#ifdef __SSE2__
    const __m128i sep = _mm_set1_epi8(separator_), quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sep), _mm_cmpeq_epi8(v, quote)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      marks |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit))) << (16 * k);
    }
#else
    for (size_t k = 0; k < 64; ++k) {
      char c = p[k];
      if (c == separator_ || c == '"' || c == '\r' || c == '\n') marks |= uint64_t{1} << k;
    }
#endif
    return marks;
  }

  std::string_view s_;
  char separator_;
  size_t block_ = SIZE_MAX;
  uint64_t bits_ = 0;
};

struct Row {
  int line = 0;  // where the row starts
  std::vector<std::string_view> fields;
  std::deque<std::string> unquoted;  // fields with doubled quotes, undone (stable while the row lives)
};

// Reads one row (RFC 4180) from `s` at `pos`; false at the end of the input.
// A field in quotes may hold the separator, line breaks and doubled quotes.
// `why` is set when the row is malformed.
bool read_row(Stops& stops, size_t& pos, int& line, Row& row, std::string& why) {
  const std::string_view s = stops.text();
  const char separator = stops.separator();
  row.fields.clear();
  if (!row.unquoted.empty()) row.unquoted.clear();  // (even empty, a clear costs)
  row.line = line;
  if (pos >= s.size()) return false;
  for (;;) {
    if (pos < s.size() && s[pos] == '"') {
      // Most quoted fields hold no doubled quote and are used where they are.
      std::string* text = nullptr;
      size_t at = pos + 1, start = at;
      for (;;) {
        size_t quote = stops.next(at);
        for (; quote < s.size() && s[quote] != '"'; quote = stops.next(quote + 1))
          if (s[quote] == '\n') ++line;
        if (quote == s.size()) {
          why = _("a field opened with a quote is never closed");
          pos = s.size();
          return true;
        }
        std::string_view part = s.substr(at, quote - at);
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
        why = _("text after the closing quote of a field");
        return true;
      }
    } else {
      size_t end = stops.next(pos);
      while (end < s.size() && s[end] == '"') end = stops.next(end + 1);  // a quote inside is text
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
      why = text_format(_("the heading names the column %s twice"), slot == &c.code          ? "COD"
                                                                    : slot == &c.description ? "DESCRICAO"
                                                                                             : "PRECO");
    }
    *slot = static_cast<int>(k);
  }
  if (!why.empty()) return c;
  const char* missing = c.code < 0          ? "COD"
                        : c.description < 0 ? "DESCRICAO"
                        : c.price < 0       ? "PRECO"
                                            : nullptr;
  if (missing) {
    why =
        text_format(_("the heading has no column %s (the first line must name the columns COD, DESCRICAO and "
                      "PRECO)"),
                    missing);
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
  // `given_twice` is the problem of a code given twice, with the code and the
  // line or record where it was first given.
  Collector(Reading& reading, bool every_problem, const char* given_twice)
      : reading_(reading), every_(every_problem), given_twice_(given_twice) {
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
    if (!code_ok && !problem(line, text_format(_("the code \"%s\" is not a whole number from 1 to 9999"),
                                               shown(code_text).c_str())))
      return false;
    // TRANSLATORS: the second %s is a reason such as "has more than two decimals".
    if (!price_ok &&
        !problem(line, text_format(_("the price \"%s\" %s"), shown(price_text).c_str(), why.c_str())))
      return false;
    if (!code_ok || !price_ok) return true;
    int& first = lines_[static_cast<size_t>(code)];
    if (first != 0) {
      return problem(line, text_format(given_twice_, code, first));
    }
    first = line;
    reading_.catalog->add(code, description(), cents);
    return true;
  }

 private:
  Reading& reading_;
  bool every_;
  const char* given_twice_;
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
        {line, _("not valid UTF-8, although the file starts with a UTF-8 byte order mark")});
    return;
  }
  size_t first_line_end = bytes.find_first_of("\r\n");
  std::string_view first_line = bytes.substr(0, first_line_end);
  bool binary = bytes.find('\0') != std::string_view::npos ||
                std::any_of(first_line.begin(), first_line.end(),
                            [](char c) { return static_cast<uint8_t>(c) < 0x20 && c != '\t'; });
  if (binary) {
    reading.problems.push_back({1, _("neither a CSV file nor a DBF table")});
    return;
  }
  if (trimmed(first_line).empty()) {
    reading.problems.push_back(
        {1, _("no heading: the first line must name the columns COD, DESCRICAO and PRECO")});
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
    Stops stops(bytes, k == 0 ? ',' : ';');
    read_row(stops, pos, line, heading, why);
    fields[k] = heading.fields.size();
  }
  const char separator = fields[1] > fields[0] ? ';' : ',';
  pos = 0;
  line = 1;
  why.clear();
  Stops stops(bytes, separator);
  read_row(stops, pos, line, heading, why);
  Columns columns;
  if (why.empty()) columns = find_columns(heading, utf8, why);
  if (!why.empty()) {
    reading.problems.push_back({1, why});
    return;
  }

  reading.catalog = std::make_unique<Catalog>(page);
  // A product's row takes at least four bytes ("1,,0" and its line end); the
  // descriptions take fewer bytes than the file.
  reading.catalog->reserve((bytes.size() - pos) / 4 + 1, bytes.size() - pos);
  PageWriter writer(page, utf8);
  Collector collect(reading, every_problem, _("the code %d is given twice, first in line %d"));
  Row row;
  while (read_row(stops, pos, line, row, why)) {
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
    bool go_on = collect.product(row.line, trimmed(code), trimmed(price), shown,
                                 [&]() -> std::string_view { return writer.bytes(description); });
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
        {0, opened.in_use ? _("in use by another program") : std::strerror(opened.error)});
    return;
  }
  std::string name = path.substr(path.find_last_of('/') + 1);
  rt::Table::Opened t = rt::Table::open(std::move(opened.file), name, true, false, true);
  if (!t.table) {
    std::string text = rt::error_message(t.error);
    if (std::string dos = rt::os_error_text(t.error); !dos.empty()) text += " " + dos;
    reading.problems.push_back({1, text_format(_("not a DBF table the program can read: %s"), text.c_str())});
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
          {1, text_format(w.type == rt::FieldType::Numeric
                              ? _("the table has no numeric field %s (a catalogue has the fields COD (N), "
                                  "DESCRICAO (C) and PRECO (N))")
                              : _("the table has no character field %s (a catalogue has the fields COD (N), "
                                  "DESCRICAO (C) and PRECO (N))"),
                          w.name)});
      return;
    }
  }
  reading.catalog = std::make_unique<Catalog>(page);
  const size_t records = std::min<size_t>(static_cast<size_t>(table.lastrec()), kHighestCode);
  reading.catalog->reserve(records, records * static_cast<size_t>(table.field(wanted[1].position).width));
  std::string text;  // a description with nulls inside, made readable
  Collector collect(reading, every_problem, _("the code %d is given twice, first in record %d"));
  while (!table.eof()) {
    int record = static_cast<int>(table.recno());
    std::string_view code = trimmed(table.field_text(wanted[0].position));
    std::string_view price = trimmed(table.field_text(wanted[2].position));
    std::string_view description = table.field_text(wanted[1].position);
    auto shown = [&](std::string_view field) { return rt::code_page_to_utf8(page, field); };
    bool go_on = collect.product(record, code, price, shown, [&]() -> std::string_view {
      // Trailing blanks and nulls cut; a null inside is a blank (copied only then).
      // (Eight at a time: a byte with no bit but the blank's is a blank or a null.)
      size_t n = description.size();
      while (n >= 8 && (word_at(description.data() + n - 8) & ~(kLowBits * ' ')) == 0) n -= 8;
      while (n > 0 && (description[n - 1] == ' ' || description[n - 1] == '\0')) --n;
      std::string_view kept = description.substr(0, n);
      if (!has_null(kept)) return kept;
      text.assign(kept);
      std::replace(text.begin(), text.end(), '\0', ' ');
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
  size_t i = 0;
#ifdef __SSE2__
  // The text of a Latin catalogue is ASCII and two-byte letters (lead C2..DF,
  // then one of 80..BF): checked sixteen bytes at a time with no branch on the
  // bytes, a letter cut by the end of the sixteen carried to the next. Any
  // other byte sends the whole text to the byte-by-byte reading below.
  {
    unsigned carry = 0, wrong = 0;
    size_t k = 0;
    for (; k + 16 <= s.size(); k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + k));
      const __m128i x = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));  // 80..FF as 0..7F, signed
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
      const auto lead = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(0x41)), _mm_cmpgt_epi8(_mm_set1_epi8(0x60), x))));
      const auto follow = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-1)), _mm_cmpgt_epi8(_mm_set1_epi8(0x40), x))));
      wrong |= (high ^ (lead | follow)) | (follow ^ (((lead << 1) | carry) & 0xFFFFu));
      carry = lead >> 15;
    }
    if (wrong == 0) i = k - carry;  // the rest, from the last letter's lead if it was cut
  }
#endif
  for (; i < s.size();) {
    // Most of a catalogue is ASCII: eight bytes at a time, straight to the
    // first byte that is not.
    if (i + 8 <= s.size()) {
      uint64_t high = word_at(s.data() + i) & kHighBits;
      if (high == 0) {
        i += 8;
        continue;
      }
      i += first_byte(high);
    }
    auto b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Two bytes, the Latin letters: no form of them is too long or a surrogate.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() && (static_cast<uint8_t>(s[i + 1]) & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    const auto [n, bits] = rt::utf8_lead(b);
    if (n == 0 || i + n > s.size()) return i;
    char32_t cp = bits;
    for (size_t k = 1; k < n; ++k) {
      auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (!rt::utf8_scalar(n, cp)) return i;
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
  // The reasons are translated when given: a sound price looks none up.
  auto refuse = [&](const char* reason) {
    why = _(reason);
    return false;
  };
  // TRANSLATORS: follows 'the price "12x"'.
  const char* const kRange = N_("is not a number from 0 to 999,999.99");
  if (text.empty()) return refuse(kRange);
  // The usual form first, read as the general way below reads it: one to six
  // digits, perhaps a mark (the decimal one, being alone) and one or two digits.
  size_t digits = 0;
  int64_t whole_value = 0;
  while (digits < text.size() && digits < 7 && is_digit(text[digits]))
    whole_value = whole_value * 10 + (text[digits++] - '0');
  if (digits >= 1 && digits <= 6) {
    std::string_view rest = text.substr(digits);
    bool usual = rest.empty() || ((rest[0] == ',' || rest[0] == '.') && rest.size() <= 3 &&
                                  std::all_of(rest.begin() + 1, rest.end(), is_digit));
    if (usual) {
      cents = whole_value * 100 + (rest.size() > 1 ? (rest[1] - '0') * 10 : 0) +
              (rest.size() > 2 ? rest[2] - '0' : 0);
      why.clear();
      return true;
    }
  }
  // One pass tells the marks apart: how many of each, where each is first and
  // last (a last position of 0 stands for none as well: nothing is before it).
  size_t commas = 0, points = 0, first_comma = text.size(), first_point = text.size();
  size_t last_comma = 0, last_point = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c == ',') {
      if (commas++ == 0) first_comma = k;
      last_comma = k;
    } else if (c == '.') {
      if (points++ == 0) first_point = k;
      last_point = k;
    } else if (!is_digit(c)) {
      return refuse(kRange);
    }
  }
  bool decimal_comma =
      (commas == 1 && points == 0) || (commas > 0 && points > 0 && first_point < first_comma);
  char thousands = decimal_comma ? '.' : ',';
  if ((decimal_comma ? commas : points) > 1) return refuse(kRange);
  size_t at = decimal_comma ? first_comma : first_point;
  std::string_view whole = text.substr(0, at);
  std::string_view fraction = at == text.size() ? std::string_view() : text.substr(at + 1);
  const size_t first_thousands = decimal_comma ? first_point : first_comma;
  if (at < text.size() && (decimal_comma ? last_point : last_comma) > at) return refuse(kRange);
  // Thousands marks group the whole part by three: 1.234.567,50.
  int64_t value = 0;
  int significant = 0;
  size_t group = 0;
  bool grouped = first_thousands < at, first_group = true;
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
  if (fraction.size() > 2) return refuse(N_("has more than two decimals"));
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
  FileBytes file;
  auto whole = [&](std::string_view start) { return !looks_like_dbf(start, path); };
  if (int e = read_file(path, file, whole)) {
    reading.problems.push_back({0, e == EFBIG
                                       ? _("larger than 64 MiB; a catalogue holds at most 9999 products")
                                       : std::strerror(e)});
    return reading;
  }
  std::string_view bytes = file.view();
  if (looks_like_dbf(bytes, path)) {
    read_dbf(path, page, every_problem, reading);
  } else if (bytes.empty()) {
    reading.problems.push_back(
        {1, _("no heading: the first line must name the columns COD, DESCRICAO and PRECO")});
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
