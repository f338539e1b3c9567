// The floor for every whole-table pass: the file's bytes read once in 64 KiB
// chunks with pread (a chunk stays in a core's L2, for the kernel's copy and
// for the pass), with a trivial pass over them (the XOR of the 64-bit words),
// nothing decoded. With several threads the chunks go to whichever thread is
// free, as the program's scan hands them out; the threads are started before
// the first pass and wait between passes, as the program's pool does.
//
//   floor FILE [REPETITIONS [THREADS]]
//
// Prints the time of each pass in milliseconds, one per line.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kChunkBytes = size_t{64} << 10;

struct Pass {
  int fd = -1;
  uint64_t size = 0;
  std::atomic<uint64_t> next_chunk{0};
  std::atomic<int> failed_errno{0};
  std::atomic<uint64_t> words{0};  // folded results, so the pass is not optimised away
};

// Reads chunks until none is left, folding each into `fold`.
void read_chunks(Pass& pass, std::vector<uint64_t>& chunk) {
  char* bytes = reinterpret_cast<char*>(chunk.data());
  const uint64_t chunks = (pass.size + kChunkBytes - 1) / kChunkBytes;
  uint64_t fold = 0;
  for (uint64_t c = pass.next_chunk++; c < chunks; c = pass.next_chunk++) {
    ssize_t n = ::pread(pass.fd, bytes, kChunkBytes, static_cast<off_t>(c * kChunkBytes));
    if (n < 0) {
      pass.failed_errno = errno;
      return;
    }
    size_t got = static_cast<size_t>(n);
    std::memset(bytes + got, 0, (sizeof(uint64_t) - got % sizeof(uint64_t)) % sizeof(uint64_t));
    for (size_t i = 0; i < (got + sizeof(uint64_t) - 1) / sizeof(uint64_t); ++i) fold ^= chunk[i];
  }
  pass.words ^= fold;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s FILE [REPETITIONS [THREADS]]\n", argv[0]);
    return 2;
  }
  int repetitions = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 1;
  int threads = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 1;
  Pass pass;
  pass.fd = ::open(argv[1], O_RDONLY);
  struct stat st {};
  if (pass.fd < 0 || ::fstat(pass.fd, &st) != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  pass.size = static_cast<uint64_t>(st.st_size);

  // Each pass: the main thread and the helpers meet at the start, all read,
  // and meet again at the end.
  std::barrier meet(threads);
  std::atomic<bool> done{false};
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    helpers.emplace_back([&] {
      std::vector<uint64_t> chunk(kChunkBytes / sizeof(uint64_t) + 1);
      for (;;) {
        meet.arrive_and_wait();
        if (done) return;
        read_chunks(pass, chunk);
        meet.arrive_and_wait();
      }
    });
  }
  std::vector<uint64_t> chunk(kChunkBytes / sizeof(uint64_t) + 1);
  for (int i = 0; i < repetitions; ++i) {
    auto start = std::chrono::steady_clock::now();
    pass.next_chunk = 0;
    meet.arrive_and_wait();
    read_chunks(pass, chunk);
    meet.arrive_and_wait();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (pass.failed_errno != 0) break;
    std::printf("%.3f\n", took.count());
  }
  done = true;
  meet.arrive_and_wait();
  for (std::thread& t : helpers) t.join();
  if (pass.failed_errno != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(pass.failed_errno));
    return 1;
  }
  std::fprintf(stderr, "word fold %016llx\n", static_cast<unsigned long long>(pass.words.load()));
  return 0;
}
