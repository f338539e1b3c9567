// The export's output (export_output.h): standard output, or a named file
// filled under a temporary name and renamed over the target once whole.
#include "app/export/export_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/i18n.h"

namespace pedido::exports {

namespace {

std::string reason(int errno_value) { return std::strerror(errno_value); }

// The permissions a new file gets from open(2) under the current umask.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool written_into(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

// Why a target of this kind is refused.
std::string refusal(mode_t mode) {
  if (S_ISDIR(mode)) return reason(EISDIR);
  if (S_ISBLK(mode)) return _("a block device; --output takes a file, a character device or a FIFO");
  if (S_ISSOCK(mode)) return _("a socket; --output takes a file, a character device or a FIFO");
  return _("not a regular file; --output takes a file, a character device or a FIFO");
}

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<ExportOutput> ExportOutput::create(const std::string& target, std::string& error) {
  std::unique_ptr<ExportOutput> output(new ExportOutput);
  struct stat named {};
  if (lstat(target.c_str(), &named) != 0) {
    if (errno != ENOENT) {
      error = reason(errno);
      return nullptr;
    }
    output->place_ = target;
    output->temp_ = TempFile::create(target, new_file_mode(), error);
  } else {
    struct stat st = named;
    if (S_ISLNK(named.st_mode) && stat(target.c_str(), &st) != 0) {
      error = errno == ENOENT ? _("a symbolic link to a missing file") : reason(errno);
      return nullptr;
    }
    if (written_into(st.st_mode)) {
      // Neither created nor truncated: only written, as a device or a FIFO takes it.
      int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      struct stat opened {};
      if (fd < 0 || fstat(fd, &opened) != 0 || !written_into(opened.st_mode)) {
        error = fd < 0 ? reason(errno) : refusal(opened.st_mode);
        if (fd >= 0) close(fd);
        return nullptr;
      }
      output->terminal_ = isatty(fd) == 1;
      if (!(output->stream_ = fdopen(fd, "wb"))) {
        error = reason(errno);
        close(fd);
        return nullptr;
      }
      return output;
    }
    if (!S_ISREG(st.st_mode)) {
      error = refusal(st.st_mode);
      return nullptr;
    }
    output->place_ = target;
    if (S_ISLNK(named.st_mode)) {
      // The file the link leads to is replaced beside itself; the link stays a link.
      char* real = realpath(target.c_str(), nullptr);
      struct stat there {};
      bool same = real && lstat(real, &there) == 0 && there.st_dev == st.st_dev && there.st_ino == st.st_ino;
      if (real) output->place_ = real;
      std::free(real);
      if (!same) {
        error = _("a symbolic link to a file without a name of its own");
        return nullptr;
      }
    }
    // The file keeps its permission bits (a private export stays private) and,
    // where that can be given, its owner.
    output->temp_ = TempFile::create(output->place_, st.st_mode & 0777, error);
    if (output->temp_ && (st.st_uid != geteuid() || st.st_gid != getegid())) {
      int fd = output->temp_->fd();
      if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        [[maybe_unused]] int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
      }
      if (fchmod(fd, st.st_mode & 0777) != 0) {  // chown may have dropped bits
        error = reason(errno);
        return nullptr;
      }
    }
  }
  if (!output->temp_) return nullptr;
  int fd = output->temp_->fd();
  if (!(output->stream_ = fdopen(fd, "wb"))) {
    error = reason(errno);
    return nullptr;
  }
  output->temp_->release_fd();  // the stream's now
  return output;
}

ExportOutput::~ExportOutput() {
  if (stream_) std::fclose(stream_);
}

const std::string& ExportOutput::temp_path() const {
  static const std::string kNone;
  return temp_ ? temp_->path() : kNone;
}

bool ExportOutput::commit(std::string& error) {
  // The bytes reach the disk before the name does: after a crash the target is
  // the old file or the whole new one. A device or FIFO has no disk to reach.
  // errno stands as the writer's last failed write left it when ferror is set already.
  bool flushed =
      std::fflush(stream_) == 0 && !std::ferror(stream_) && (!temp_ || fsync(fileno(stream_)) == 0);
  int flush_errno = errno;
  bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) {
    error = reason(flush_errno != 0 ? flush_errno : errno != 0 ? errno : EIO);
    return false;
  }
  if (!temp_) return true;
  // What took the name meanwhile is not replaced unless it is a file.
  struct stat now {};
  if (lstat(place_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
    error = refusal(now.st_mode);
    return false;
  }
  if (int e = temp_->rename_to_final()) {
    error = reason(e);
    return false;
  }
  sync_directory_of(place_);  // makes the rename itself durable where the file system allows it
  return true;
}

}  // namespace pedido::exports
