// --check and --repair. A repair holds the table's exclusive lock from before
// its check to after its last write, so neither the editor nor another repair
// can come between; it copies the file aside before its first write, and
// writes only what table_repair.h allows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/table_check.h"
#include "app/cli/table_repair.h"
#include "app/export/items.h"
#include "app/export/temp_file.h"
#include "app/i18n.h"
#include "runtime/core/error.h"
#include "runtime/text/date.h"

namespace pedido::cli {

namespace {

const std::string kName(exports::kTableFile);
const std::string kBackup = kName + ".bak";

void print_line(const std::string& line) { std::printf("%s\n", line.c_str()); }

// Copies all of `file` into a new ITENS.dbf.bak, forced to the disk. The copy
// is made under a hidden name and gets its own only once whole, so a kill or a
// full disk midway leaves no part of a copy that a later repair would take for
// one. Refuses an existing ITENS.dbf.bak: it may be the only good copy of an
// earlier state.
bool back_up(rt::File& file, uint64_t size, std::string& error) {
  const std::string exists =
      text_format(_("%s exists; move it away to repair %s"), kBackup.c_str(), kName.c_str());
  struct stat st {};
  if (::lstat(kBackup.c_str(), &st) == 0) {
    error = exists;
    return false;
  }
  mode_t mode = ::stat(kName.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0644;
  std::unique_ptr<exports::TempFile> copy = exports::TempFile::create(kBackup, mode, error);
  if (!copy) {
    error = kBackup + ": " + error;
    return false;
  }
  const int fd = copy->fd();
  std::vector<char> buffer(size_t{1} << 20);
  int failure = 0;
  for (uint64_t at = 0; at < size && failure == 0;) {
    rt::IoResult r =
        file.read_at(at, buffer.data(), static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - at)));
    if (r.error != 0 || r.bytes == 0) {
      failure = r.error != 0 ? r.error : EIO;
      break;
    }
    for (size_t done = 0; done < r.bytes;) {
      ssize_t n = ::write(fd, buffer.data() + done, r.bytes - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<size_t>(n);
    }
    at += r.bytes;
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(copy->release_fd()) != 0 && failure == 0) failure = errno;
  // link(2), unlike rename(2), never replaces a copy made meanwhile by another hand.
  if (failure == 0) failure = copy->link_to_final();
  if (failure != 0) {
    error = failure == EEXIST ? exists : kBackup + ": " + std::strerror(failure);
    return false;
  }
  // The copy's name, too, must survive a crash that follows.
  exports::sync_directory_of(kBackup);
  return true;
}

// Why the table could not be opened for a repair, and the exit code: a table
// the user may read but not write is no damage (1), as --check reads it fine.
int refuse_to_open(const rt::OpenedFile& opened, const std::string& shown) {
  complain(exports::open_failure_line(shown, opened.in_use, opened.error));
  if (opened.in_use) return 1;
  return rt::open_table_file(kName, rt::Access::kReadOnly, rt::Sharing::kShared).file ? 1 : 2;
}

}  // namespace

int run_check(const CheckOptions& options) {
  rt::OpenedFile opened = rt::open_table_file(kName, rt::Access::kReadOnly, rt::Sharing::kShared);
  if (!opened.file) {
    complain(exports::open_failure_line(options.shown_name, opened.in_use, opened.error));
    // A table in use is sound or not all the same; as for an export, it is 1.
    return opened.in_use ? 1 : 2;
  }
  Findings findings(print_line);
  TableCheck check = check_table(*opened.file, kName, options.code_page, findings);
  if (!check.readable) {
    std::fflush(stdout);
    complain(check.fatal);
    return 2;
  }
  print_line(check_summary(check, kName));
  return finish_output(stdout) && check.problems == 0 ? 0 : 1;
}

int run_repair(const CheckOptions& options) {
  rt::OpenedFile opened = rt::open_table_file(kName, rt::Access::kReadWrite, rt::Sharing::kExclusive);
  if (!opened.file) return refuse_to_open(opened, options.shown_name);
  rt::File& file = *opened.file;
  Findings counted;
  TableCheck before = check_table(file, kName, options.code_page, counted);
  if (!before.readable) {
    complain(before.fatal);
    return 2;
  }
  if (needs_repair(before)) {
    std::string error;
    if (!back_up(file, before.file_size, error)) {
      complain(error);
      return 1;
    }
    if (int e = repair_table(file, before, rt::DATE(), print_line)) {
      std::fflush(stdout);
      complain(text_format(_("%s; the file as it was is in %s"),
                           exports::error_line(rt::Error::write(kName, e)).c_str(), kBackup.c_str()));
      return 1;
    }
  }
  Findings findings(print_line);
  TableCheck after = check_table(file, kName, options.code_page, findings);
  if (!after.readable) {
    std::fflush(stdout);
    complain(after.fatal);
    return 1;
  }
  print_line(check_summary(after, kName));
  return finish_output(stdout) && after.problems == 0 ? 0 : 1;
}

}  // namespace pedido::cli
