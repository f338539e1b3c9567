#include "app/export/export_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pedido::exports {

namespace {

std::string reason(int errno_value) { return std::strerror(errno_value); }

// The permissions a new file gets from open(2) under the current umask.
mode_t new_file_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<ExportOutput> ExportOutput::create(const std::string& target, std::string& error) {
  std::unique_ptr<ExportOutput> output(new ExportOutput);
  output->target_ = target;
  std::filesystem::path path(target);
  std::string name = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = reason(errno);
    return nullptr;
  }
  output->temp_path_ = name;
  // mkstemp makes the file private; the export is an ordinary new file.
  if (fchmod(fd, new_file_mode()) != 0 || !(output->stream_ = fdopen(fd, "wb"))) {
    error = reason(errno);
    close(fd);
    return nullptr;
  }
  return output;
}

ExportOutput::~ExportOutput() {
  if (stream_) std::fclose(stream_);
  if (!committed_ && !temp_path_.empty()) unlink(temp_path_.c_str());
}

bool ExportOutput::commit(std::string& error) {
  // The bytes reach the disk before the name does: after a crash the target is
  // the old file or the whole new one.
  // errno stands as the writer's last failed write left it when ferror is set already.
  bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
  int flush_errno = errno;
  bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) {
    error = reason(flush_errno != 0 ? flush_errno : errno != 0 ? errno : EIO);
    return false;
  }
  if (rename(temp_path_.c_str(), target_.c_str()) != 0) {
    error = reason(errno);
    return false;
  }
  committed_ = true;
  std::string directory = std::filesystem::path(target_).parent_path().string();
  int dir_fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir_fd >= 0) {
    fsync(dir_fd);  // makes the rename itself durable where the file system allows it
    close(dir_fd);
  }
  return true;
}

}  // namespace pedido::exports
