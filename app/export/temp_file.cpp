// A new file under a hidden temporary name beside its target (temp_file.h),
// given the target's name only when whole.
#include "app/export/temp_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace pedido::exports {

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What the handler needs, built before it may run: it may call only
// async-signal-safe functions, so the name is kept as bytes, not as a string.
char g_path[PATH_MAX];
volatile sig_atomic_t g_armed = 0;
std::array<struct sigaction, kEndingSignals.size()> g_old{};
std::array<bool, kEndingSignals.size()> g_installed{};

extern "C" void remove_and_end(int sig) {
  if (g_armed) {
    ::unlink(g_path);
    g_armed = 0;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  // Blocked while the handler runs: delivered on return, with its default action.
  ::raise(sig);
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

// Keeps the ending signals waiting while the handler's state changes, so that
// it never sees a name half copied nor removes a name already given away.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set = ending_set();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// REQUIRES: the ending signals held.
void arm(const std::string& path) {
  std::memcpy(g_path, path.c_str(), path.size() + 1);
  g_armed = 1;
  for (size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction old {};
    sigaction(kEndingSignals[i], nullptr, &old);
    // A signal ignored does not end the process; a program's own handler has its own plans.
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
    struct sigaction action {};
    action.sa_handler = remove_and_end;
    action.sa_mask = ending_set();
    sigaction(kEndingSignals[i], &action, &g_old[i]);
    g_installed[i] = true;
  }
}

// REQUIRES: the ending signals held.
void disarm() {
  g_armed = 0;
  for (size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (g_installed[i]) sigaction(kEndingSignals[i], &g_old[i], nullptr);
    g_installed[i] = false;
  }
}

}  // namespace

std::unique_ptr<TempFile> TempFile::create(const std::string& final_path, mode_t mode, std::string& error) {
  std::unique_ptr<TempFile> file(new TempFile);
  file->final_path_ = final_path;
  std::filesystem::path path(final_path);
  std::string name = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  if (name.size() >= sizeof g_path) {
    error = std::strerror(ENAMETOOLONG);
    return nullptr;
  }
  {
    SignalsHeld held;
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    file->fd_ = fd;
    file->path_ = name;
    arm(name);
  }
  // mkstemp makes the file private; it gets the bits its final name is to have.
  if (fchmod(file->fd_, mode) != 0) {
    error = std::strerror(errno);
    return nullptr;  // the destructor removes it
  }
  return file;
}

TempFile::~TempFile() {
  if (fd_ >= 0) ::close(fd_);
  if (settled_ || path_.empty()) return;
  SignalsHeld held;
  ::unlink(path_.c_str());
  disarm();
}

int TempFile::release_fd() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void TempFile::settle() {
  settled_ = true;
  disarm();
}

int TempFile::rename_to_final() {
  SignalsHeld held;
  if (::rename(path_.c_str(), final_path_.c_str()) != 0) return errno;
  settle();
  return 0;
}

int TempFile::link_to_final() {
  SignalsHeld held;
  if (::link(path_.c_str(), final_path_.c_str()) != 0) return errno;
  ::unlink(path_.c_str());
  settle();
  return 0;
}

void sync_directory_of(const std::string& path) {
  std::string directory = std::filesystem::path(path).parent_path().string();
  int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace pedido::exports
