// The catalogue's costs on its largest size, 9,999 products, each beside a
// baseline measured in the same run: loading a CSV file and a DBF table
// against one plain read of the same file; a lookup and each narrowing of the
// F2 list against one frame of a 60 Hz screen (16.7 ms), the time one screen
// update may take; the heap a product costs.
//
//   catalog_bench [REPETITIONS]
//
// Prints "name value" lines: medians in microseconds, ratios, bytes.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/catalog/catalog_files.h"
#include "app/catalog/product_filter.h"
#include "runtime/process/runtime.h"

namespace {

// The highest code that fits the four-digit COD column. Both generated files, the check after each
// load and the range of the random codes depend on it, so they change together.
constexpr int kProducts = 9999;
constexpr double kFrameMicros = 1e6 / 60;

// Times each run on its own and takes the middle of the sorted times, so a few runs disturbed by
// the system don't move the result. With 21 runs that is index 10; an even count gives the upper
// of the two middle ones. `repetitions` must be at least 1.
double median_micros(int repetitions, const std::function<void()>& work) {
  std::vector<double> times;
  for (int r = 0; r < repetitions; ++r) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// UTF-8 bytes, with no character longer than two bytes, which dbf_file() relies on. A literal is
// split where the next letter is a hex digit, as in "car", because \x would otherwise swallow it.
const char* const kWords[] = {"P\xC3\xA3o",
                              "Caf\xC3\xA9",
                              "A\xC3\xA7\xC3\xBA"
                              "car",
                              "Feij\xC3\xA3o",
                              "Arroz",
                              "Leite",
                              "Ma\xC3\xA7\xC3\xA3",
                              "Lim\xC3\xA3o",
                              "franc\xC3\xAAs",
                              "integral"};

// Three different words and the code, so no two products share a text: k = 1 picks words 7, 0 and
// 3 and ends in " 1".
std::string description(int k) {
  std::string d;
  for (int w = 0; w < 3; ++w) d += std::string(w ? " " : "") + kWords[(k * 7 + w * 3) % 10];
  return d + " " + std::to_string(k);
}

void write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string csv_file() {
  std::string s =
      "C\xC3\xB3"
      "digo;Descri\xC3\xA7\xC3\xA3o;Pre\xC3\xA7o\n";
  // The price has a decimal comma, hence the semicolons between fields. Cents run from 10 to 99
  // and need no zero padding: product 1 costs 1,11 and product 9999 costs 999,19.
  for (int k = 1; k <= kProducts; ++k)
    s += std::to_string(k) + ";\"" + description(k) + "\";" + std::to_string(k % 1000) + "," +
         std::to_string(10 + k % 90) + "\n";
  return s;
}

// A dBASE III table: COD N 4, DESCRICAO C 40, PRECO N 9.2, in code page 850.
std::string dbf_file() {
  const rt::CodePage page = rt::CodePage::k850;
  auto field = [](const char* name, char type, int width, int decimals) {
    std::string f(32, '\0');
    std::copy(name, name + std::strlen(name), f.begin());
    f[11] = type;
    f[16] = static_cast<char>(width);
    f[17] = static_cast<char>(decimals);
    return f;
  };
  // A record is 54 bytes, the first being its deletion flag. The header is 129: the 32-byte block,
  // three field descriptors and the closing "\r". A changed field must be changed here too.
  const int record = 1 + 4 + 40 + 9, header = 32 + 3 * 32 + 1;
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 126, h[2] = 1, h[3] = 1;
  // Least significant byte first, as are the two sizes below: 9999 is stored as 0F 27 00 00.
  for (int b = 0; b < 4; ++b) h[4 + b] = static_cast<char>((kProducts >> (8 * b)) & 0xFF);
  h[8] = static_cast<char>(header & 0xFF), h[9] = static_cast<char>(header >> 8);
  h[10] = record & 0xFF, h[11] = static_cast<char>(record >> 8);
  std::string s =
      h + field("COD", 'N', 4, 0) + field("DESCRICAO", 'C', 40, 0) + field("PRECO", 'N', 9, 2) + "\r";
  char text[64];
  for (int k = 1; k <= kProducts; ++k) {
    // The UTF-8 words as code page 850 bytes, as a table written in that page holds them.
    std::string d;
    for (size_t i = 0; i < description(k).size(); ++i) {
      unsigned char c = static_cast<unsigned char>(description(k)[i]);
      if (c < 0x80) {
        d += static_cast<char>(c);
        continue;
      }
      // Joins a two-byte sequence and steps over its second byte: C3 A3 gives E3. The loop below
      // then searches the upper half of the page for the byte that stands for that character.
      char32_t cp = ((c & 0x1Fu) << 6) | (description(k)[++i] & 0x3Fu);
      for (int b = 0x80; b < 0x100; ++b)
        if (rt::code_page_to_unicode(page, static_cast<uint8_t>(b)) == cp) d += static_cast<char>(b);
    }
    // Padded only after the conversion, when one character is one byte, so that DESCRICAO fills
    // exactly its 40 columns.
    d.resize(40, ' ');
    // The leading blank marks the record as not deleted. The widths add up to the 54 bytes the
    // header declares, and prices equal those in the CSV file.
    std::snprintf(text, sizeof text, " %4d%s%9.2f", k, d.c_str(), (k % 1000) + (10 + k % 90) / 100.0);
    s += text;
  }
  return s + "\x1a";
}

void plain_read(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string out;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  // An empty result would make the baseline, and the ratio built on it, meaningless.
  if (out.empty()) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::atoi(argv[1]) : 21;
  rt::Runtime runtime;
  // The process number keeps simultaneous runs out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("catalog_bench." + std::to_string(::getpid()));
  std::filesystem::create_directory(dir);
  const std::string csv = (dir / "produtos.csv").string(), dbf = (dir / "produtos.dbf").string();
  write(csv, csv_file());
  write(dbf, dbf_file());

  for (const std::string& path : {csv, dbf}) {
    const std::string kind = path == csv ? "csv" : "dbf";
    const double read = median_micros(repetitions, [&] { plain_read(path); });
    // The count is checked in every run, so a load that drops products can't pass as a fast one.
    const double load = median_micros(repetitions, [&] {
      if (pedido::catalog::read_catalog(path, rt::CodePage::k850, false).catalog->size() != kProducts)
        std::abort();
    });
    std::printf("%s_bytes %ju\n%s_plain_read_us %.1f\n%s_load_us %.1f\n%s_load_to_read %.1f\n", kind.c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(path)), kind.c_str(), read, kind.c_str(),
                load, kind.c_str(), load / read);
  }

  // Counts heap bytes in use, so what the loader has already freed is left out. `reading` stays
  // alive because `c` refers to its catalogue until the end.
  const size_t heap_before = mallinfo2().uordblks;
  pedido::catalog::Reading reading = pedido::catalog::read_catalog(csv, rt::CodePage::k850, false);
  const size_t heap_after = mallinfo2().uordblks;
  const pedido::catalog::Catalog& c = *reading.catalog;
  size_t texts = 0;
  for (const auto& p : c.products()) texts += p.text_size;
  std::printf("heap_per_product_bytes %.1f\nheap_per_product_without_texts_bytes %.1f\n",
              static_cast<double>(heap_after - heap_before) / kProducts,
              static_cast<double>(heap_after - heap_before - texts) / kProducts);

  // A fixed seed gives the same codes in every run; they lie between 1 and 9999, so each lookup
  // looks for an existing product.
  std::mt19937 random(7);
  std::vector<int> codes(100000);
  for (int& code : codes) code = static_cast<int>(random() % kProducts) + 1;
  long found = 0;
  // One lookup is too short for the clock, so a pass of 100,000 is timed and divided. Adding to
  // `found` keeps the compiler from dropping the work.
  const double lookups = median_micros(repetitions, [&] {
    for (int code : codes) found += c.find(code) != nullptr;
  });
  const double lookup = lookups / static_cast<double>(codes.size());
  std::printf("lookup_us %.4f\nlookup_to_frame %.7f\n", lookup, lookup / kFrameMicros);

  // Each key typed into the list, from the whole list to the narrowest, timed
  // alone (the list made and the keys before it typed outside the timing); and
  // Backspace, which narrows the whole list again.
  const std::string typed = "pao frances 12";
  // Times key n + 1 after n untimed ones, or the erasing of key n. Typing changes the filter, so
  // each repetition makes a new one. median_micros() would include that preparation in the time.
  auto key_micros = [&](size_t n, bool erase) {
    std::vector<double> times;
    for (int r = 0; r < repetitions; ++r) {
      pedido::catalog::ProductFilter f(c, 15);
      for (size_t k = 0; k < n; ++k) f.type(static_cast<uint8_t>(typed[k]));
      auto start = std::chrono::steady_clock::now();
      if (erase) {
        f.erase();
      } else {
        f.type(static_cast<uint8_t>(typed[n]));
      }
      times.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      // Read after the clock has stopped, so the use of the result isn't timed.
      found += static_cast<long>(f.matches().size());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  double slowest = 0;
  for (size_t n = 0; n < typed.size(); ++n) {
    const double t = key_micros(n, false);
    std::printf("narrow_key_%zu_us %.1f\n", n + 1, t);
    slowest = std::max(slowest, t);
  }
  // Types "p" and erases it, which goes back to the full list.
  const double erase = key_micros(1, true);
  slowest = std::max(slowest, erase);
  // A slowest key of 1,670 microseconds would print about 0.1, a tenth of a frame.
  std::printf("erase_first_key_us %.1f\nnarrow_slowest_to_frame %.4f\n", erase, slowest / kFrameMicros);
  std::filesystem::remove_all(dir);
  return found > 0 ? 0 : 1;
}
