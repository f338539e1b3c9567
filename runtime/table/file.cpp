// The POSIX file (positioned I/O, whole-file lock) and the memory file with
// its injected faults.
#include "runtime/table/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>

#include "runtime/table/table_state.h"

namespace rt {

namespace {

IoResult failed(int error) { return {0, error}; }

// Writes all of `data` at `offset`, going on after a short write; a write
// that makes no progress is an error (EIO when the system names none).
IoResult write_whole(int fd, uint64_t offset, const char* data, size_t size) {
  IoResult r;
  while (r.bytes < size) {
    ssize_t n = ::pwrite(fd, data + r.bytes, size - r.bytes, static_cast<off_t>(offset + r.bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      r.error = n < 0 ? errno : EIO;
      break;
    }
    r.bytes += static_cast<size_t>(n);
  }
  return r;
}

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool concurrent_reads() const override { return true; }  // pread keeps no file position

  IoResult read_at(uint64_t offset, char* data, size_t size) override {
    IoResult r;
    while (r.bytes < size) {
      ssize_t n = ::pread(fd_, data + r.bytes, size - r.bytes, static_cast<off_t>(offset + r.bytes));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.error = errno;
        break;
      }
      if (n == 0) break;
      r.bytes += static_cast<size_t>(n);
    }
    return r;
  }

  IoResult write_at(uint64_t offset, const char* data, size_t size) override {
    return write_whole(fd_, offset, data, size);
  }

  IoResult size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return failed(errno);
    return {static_cast<uint64_t>(st.st_size), 0};
  }

  IoResult truncate(uint64_t length) override {
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno != EINTR) return failed(errno);
    }
    return {};
  }

  IoResult sync() override { return ::fdatasync(fd_) == 0 ? IoResult{} : failed(errno); }

  // Another program may delete or replace the file while we hold it (a lock
  // keeps no one from unlinking); the name is looked up again and compared.
  IoResult check_named() override {
    struct stat held {
    }, named{};
    if (::fstat(fd_, &held) != 0) return failed(errno);
    if (::stat(path_.c_str(), &named) != 0)
      return failed(errno == ENOENT || errno == ENOTDIR ? ENOENT : errno);
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino ? IoResult{} : failed(ENOENT);
  }

  void name(std::string path) { path_ = std::move(path); }

 private:
  int fd_;
  std::string path_;
};

// The file opened under `path` remembers it, for check_named.
OpenedFile named(OpenedFile opened, const std::string& path) {
  if (opened.file) static_cast<PosixFile&>(*opened.file).name(path);
  return opened;
}

// Takes both kinds of whole-file lock that other programs use to keep a file to
// themselves: a record lock over the whole file (as an open-file-description
// lock, so that a second copy of this program in the same process is refused
// too) and a BSD flock. On Linux the two do not see each other, so a holder of
// either one is only kept out by the same kind. 0, or errno of the lock refused.
int lock_whole_file(int fd, bool exclusive) {
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) return errno;
  while (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Checks that `fd` is a regular file and takes the locks; closes it (and with
// it any lock taken) on failure.
OpenedFile adopt(int fd, bool exclusive) {
  OpenedFile result;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    result.error = EACCES;
  } else {
    // O_NONBLOCK only kept a FIFO from blocking the open; regular files ignore it.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (int error = lock_whole_file(fd, exclusive)) {
      result.error = error;
      result.in_use = error == EAGAIN || error == EACCES;  // flock's EWOULDBLOCK is EAGAIN
    }
  }
  if (result.error != 0) {
    ::close(fd);
    return result;
  }
  result.file = std::make_unique<PosixFile>(fd);
  return result;
}

FileOpener& installed_opener() { return table_state().opener; }

// Ignores SIGXFSZ while it lives, so that a write past a file-size limit fails
// with EFBIG instead of ending the program.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &old_);
  }
  ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &old_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
};

// The directory part of `path` ("." for a bare name) and its last part.
std::pair<std::string, std::string> split_path(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

class PosixStagedFile : public StagedFile {
 public:
  PosixStagedFile(int fd, std::string temp, std::string path, std::string dir)
      : fd_(fd), temp_(std::move(temp)), path_(std::move(path)), dir_(std::move(dir)) {}
  ~PosixStagedFile() override { drop(); }
  PosixStagedFile(const PosixStagedFile&) = delete;
  PosixStagedFile& operator=(const PosixStagedFile&) = delete;

  IoResult write_at(uint64_t offset, const char* data, size_t size) override {
    FileSizeSignalIgnored limit_is_an_error;
    return write_whole(fd_, offset, data, size);
  }

  int put_in_place() override {
    if (fd_ < 0) return EBADF;
    int error = ::fsync(fd_) == 0 ? 0 : errno;
    if (error == 0 && ::close(std::exchange(fd_, -1)) != 0) error = errno;
    if (error == 0 && ::rename(temp_.c_str(), path_.c_str()) != 0) error = errno;
    if (error != 0) {
      drop();
      return error;
    }
    temp_.clear();
    // The new name reaches the device too; the file under it is whole either way.
    int dir = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return 0;
  }

 private:
  void drop() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

  int fd_;
  std::string temp_, path_, dir_;
};

}  // namespace

OpenedFile open_posix_file(const std::string& path, Access access, Sharing sharing) {
  int mode = access == Access::kReadOnly ? O_RDONLY : O_RDWR;
  int fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    OpenedFile failed;
    failed.error = errno;
    return failed;
  }
  // A write lock needs write access; a read-only user can only keep writers out.
  bool write_lock = sharing == Sharing::kExclusive && access == Access::kReadWrite;
  return named(adopt(fd, write_lock), path);
}

OpenedFile create_posix_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    OpenedFile failed;
    failed.error = errno;
    return failed;
  }
  OpenedFile opened = named(adopt(fd, true), path);
  // Emptied only once the lock is ours, so a file in use is left as it was.
  if (opened.file) {
    if (int error = opened.file->truncate(0).error) {
      opened.file.reset();
      opened.error = error;
    }
  }
  return opened;
}

OpenedStagedFile create_posix_staged_file(const std::string& path) {
  OpenedStagedFile result;
  auto [dir, base] = split_path(path);
  // A hidden name of this process's own; O_EXCL keeps whatever else has it.
  for (int tries = 0; tries < 100; ++tries) {
    std::string temp = (dir == "/" ? "" : dir) + "/." + base + "." + std::to_string(::getpid()) + "." +
                       std::to_string(tries);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      result.file = std::make_unique<PosixStagedFile>(fd, std::move(temp), path, dir);
      return result;
    }
    if (errno != EEXIST) {
      result.error = errno;
      return result;
    }
  }
  result.error = EEXIST;
  return result;
}

StagedFileOpener set_staged_file_opener(StagedFileOpener opener) {
  StagedFileOpener previous = std::move(table_state().staged_opener);
  table_state().staged_opener = std::move(opener);
  return previous;
}

OpenedStagedFile create_staged_file(const std::string& path) {
  if (table_state().staged_opener) return table_state().staged_opener(path);
  return create_posix_staged_file(path);
}

FileOpener set_file_opener(FileOpener opener) {
  FileOpener previous = std::move(installed_opener());
  installed_opener() = std::move(opener);
  return previous;
}

OpenedFile open_table_file(const std::string& path, Access access, Sharing sharing) {
  if (installed_opener()) return installed_opener()(path, access, sharing);
  return open_posix_file(path, access, sharing);
}

}  // namespace rt
