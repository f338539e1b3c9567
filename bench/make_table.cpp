// Writes a large ITENS table in the program's own layout (COD N 4, DESCRICAO
// C 20, PRECO N 9.2, QTD N 3, DATA D 8: 45-byte records after a 194-byte
// header), with a fraction of the records marked, for the benchmarks.
// Prints the exact total of PRECO * QTD over the live records, in integer cents.
//
//   make_table N MARKED_FRACTION START_VALUE OUTPUT
//
// The same arguments always give the same bytes (the header date is fixed).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kHeaderLength = 194;
constexpr int kRecordLength = 45;

// Up to 2^32 records of 999,999.99 x 999 overflow 64 bits of cents.
__extension__ typedef unsigned __int128 Cents;

// splitmix64: small, fast, and good enough to spread values.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return next() % n; }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

void put_le(unsigned char* p, uint64_t v, int size) {
  for (int i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void field(unsigned char* d, const char* name, char type, int width, int decimals) {
  std::memset(d, 0, 32);
  std::memcpy(d, name, std::strlen(name));
  d[11] = static_cast<unsigned char>(type);
  d[16] = static_cast<unsigned char>(width);
  d[17] = static_cast<unsigned char>(decimals);
}

std::vector<unsigned char> header(uint32_t count) {
  std::vector<unsigned char> h(kHeaderLength, 0);
  h[0] = 0x03;
  h[1] = 124;  // 2024-05-10
  h[2] = 5;
  h[3] = 10;
  put_le(&h[4], count, 4);
  put_le(&h[8], kHeaderLength, 2);
  put_le(&h[10], kRecordLength, 2);
  field(&h[32], "COD", 'N', 4, 0);
  field(&h[64], "DESCRICAO", 'C', 20, 0);
  field(&h[96], "PRECO", 'N', 9, 2);
  field(&h[128], "QTD", 'N', 3, 0);
  field(&h[160], "DATA", 'D', 8, 0);
  h[192] = 0x0D;
  h[193] = 0x00;
  return h;
}

// `v` right-aligned in `width` characters, blanks on the left.
void right_aligned(char* out, int width, uint64_t v) {
  int i = width - 1;
  do {
    out[i--] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && i >= 0);
  while (i >= 0) out[i--] = ' ';
}

void zero_padded(char* out, int width, uint64_t v) {
  for (int i = width - 1; i >= 0; --i, v /= 10) out[i] = static_cast<char>('0' + v % 10);
}

// Cents as "  1234.56" in 9 characters (at least "0.0x").
void price_text(char* out, uint64_t cents) {
  char integer[6];
  right_aligned(integer, 6, cents / 100);
  std::memcpy(out, integer, 6);
  out[6] = '.';
  out[7] = static_cast<char>('0' + cents / 10 % 10);
  out[8] = static_cast<char>('0' + cents % 10);
}

// Days since 1970-01-01 to year, month, day (proleptic Gregorian).
void civil(int64_t days, int& y, int& m, int& d) {
  days += 719468;
  int64_t era = days / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Mostly small amounts, now and then a large one, as real orders have.
uint64_t draw_cents(Random& r) {
  uint64_t kind = r.below(100);
  if (kind < 80) return 1 + r.below(9999);        // 0.01 .. 99.99
  if (kind < 98) return 10000 + r.below(990000);  // 100.00 .. 9,999.99
  return 1000000 + r.below(99000000);             // 10,000.00 .. 999,999.99
}

uint64_t draw_quantity(Random& r) {
  uint64_t kind = r.below(100);
  if (kind < 80) return 1 + r.below(10);
  if (kind < 95) return 11 + r.below(90);
  return 101 + r.below(899);
}

std::string decimal_cents(Cents cents) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(cents % 10)));
    cents /= 10;
  } while (cents != 0);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  digits.insert(digits.end() - 2, '.');
  return digits;
}

bool parse_count(const char* s, uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || s[0] == '-') return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t count = 0, start = 0;
  double fraction = -1;
  if (argc == 5) fraction = std::strtod(argv[2], nullptr);
  if (argc != 5 || !parse_count(argv[1], count) || !parse_count(argv[3], start) || !(fraction >= 0) ||
      fraction > 1 || count > 0xFFFFFFFFULL) {
    std::fprintf(stderr, "usage: %s N MARKED_FRACTION(0..1) START_VALUE OUTPUT\n", argv[0]);
    return 2;
  }
  FILE* out = std::fopen(argv[4], "wb");
  if (!out) {
    std::fprintf(stderr, "%s: %s\n", argv[4], std::strerror(errno));
    return 1;
  }

  std::vector<unsigned char> h = header(static_cast<uint32_t>(count));
  bool ok = std::fwrite(h.data(), 1, h.size(), out) == h.size();

  constexpr size_t kPerBlock = (1u << 20) / kRecordLength;
  std::vector<char> block(kPerBlock * kRecordLength);
  Random r{start};
  Cents total = 0;
  uint64_t marked = 0;
  const int64_t first_day = 18262;  // 2020-01-01
  for (uint64_t done = 0; done < count && ok;) {
    size_t n = static_cast<size_t>(count - done < kPerBlock ? count - done : kPerBlock);
    for (size_t i = 0; i < n; ++i) {
      uint64_t recno = done + i + 1;
      char* rec = &block[i * kRecordLength];
      uint64_t cents = draw_cents(r), qty = draw_quantity(r);
      bool is_marked = r.unit() < fraction;
      int y, m, d;
      civil(first_day + static_cast<int64_t>(r.below(1827)), y, m, d);

      rec[0] = is_marked ? '*' : ' ';
      right_aligned(rec + 1, 4, (recno - 1) % 9999 + 1);
      std::memcpy(rec + 5, "Produto ", 8);
      zero_padded(rec + 13, 10, recno);
      rec[23] = rec[24] = ' ';
      price_text(rec + 25, cents);
      right_aligned(rec + 34, 3, qty);
      zero_padded(rec + 37, 4, static_cast<uint64_t>(y));
      zero_padded(rec + 41, 2, static_cast<uint64_t>(m));
      zero_padded(rec + 43, 2, static_cast<uint64_t>(d));

      if (is_marked) {
        ++marked;
      } else {
        total += static_cast<Cents>(cents) * qty;
      }
    }
    ok = std::fwrite(block.data(), 1, n * kRecordLength, out) == n * kRecordLength;
    done += n;
  }
  ok = ok && std::fputc(0x1A, out) != EOF;
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) {
    std::fprintf(stderr, "%s: write failed\n", argv[4]);
    std::remove(argv[4]);
    return 1;
  }
  std::fprintf(stderr, "%llu records, %llu marked\n", static_cast<unsigned long long>(count),
               static_cast<unsigned long long>(marked));
  std::printf("%s\n", decimal_cents(total).c_str());
  return 0;
}
