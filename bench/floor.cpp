// The floor for every whole-table pass: the file's bytes read once, in 1 MiB
// blocks, with a trivial pass over them (a word-wise sum), nothing decoded.
//
//   floor FILE [REPETITIONS]
//
// Prints the time of each pass in milliseconds, one per line.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Adds the file's bytes, taken as 64-bit words, to `sum`; false when it cannot be read.
// REQUIRES: `block` holds 1 MiB plus one word (room to pad a short last read).
bool pass(const char* path, std::vector<uint64_t>& block, uint64_t& sum) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return false;
  char* bytes = reinterpret_cast<char*>(block.data());
  const size_t size = size_t{1} << 20;
  for (;;) {
    ssize_t n = ::read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    size_t got = static_cast<size_t>(n);
    std::memset(bytes + got, 0, (sizeof(uint64_t) - got % sizeof(uint64_t)) % sizeof(uint64_t));
    for (size_t i = 0; i < (got + sizeof(uint64_t) - 1) / sizeof(uint64_t); ++i) sum += block[i];
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s FILE [REPETITIONS]\n", argv[0]);
    return 2;
  }
  int repetitions = argc == 3 ? std::atoi(argv[2]) : 1;
  if (repetitions < 1) repetitions = 1;
  std::vector<uint64_t> block((1u << 20) / sizeof(uint64_t) + 1);
  uint64_t sum = 0;
  for (int i = 0; i < repetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    if (!pass(argv[1], block, sum)) {
      std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
      return 1;
    }
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
  }
  std::fprintf(stderr, "word sum %016llx\n", static_cast<unsigned long long>(sum));
  return 0;
}
