// --check and --repair. A repair holds the table's exclusive lock from before
// its check to after its last write, so neither the editor nor another repair
// can come between; it copies the file aside before its first write and never
// touches a record's bytes: it rewrites the header's count and date and puts
// the end mark where the last whole record ends, cutting what follows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/table_check.h"
#include "app/export/items.h"
#include "app/export/temp_file.h"
#include "app/i18n.h"
#include "runtime/core/error.h"
#include "runtime/text/date.h"

namespace pedido::cli {

namespace {

const std::string kName(exports::kTableFile);
const std::string kBackup = kName + ".bak";

void print_check(const TableCheck& check) {
  for (const std::string& line : check.findings) std::printf("%s\n", line.c_str());
  std::printf("%s\n", check_summary(check, kName).c_str());
}

std::string header_date(const rt::dbf::Header& h) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", h.year + 1900, h.month, h.day);
  return text;
}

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

// Puts the end mark and the header's count right; prints each change.
bool put_right(rt::File& file, const TableCheck& check) {
  auto write_error = [&](int os_errno) {
    complain(text_format(_("%s; the file as it was is in %s"),
                         exports::error_line(rt::Error::write(kName, os_errno)).c_str(), kBackup.c_str()));
    return false;
  };
  if (check.end != TableCheck::End::kEndMark) {
    rt::IoResult r = file.write_at(check.end_mark_offset, &rt::dbf::kEndMark, 1);
    if (r.error != 0 || r.bytes != 1) return write_error(r.error);
    if (int e = file.truncate(check.end_mark_offset + 1).error) return write_error(e);
    const uint64_t cut = check.file_size - std::min(check.file_size, check.end_mark_offset + 1);
    const auto offset = static_cast<unsigned long long>(check.end_mark_offset);
    switch (check.end) {
      case TableCheck::End::kNoEndMark:
        std::printf(_("offset %llu: end mark written\n"), offset);
        break;
      case TableCheck::End::kPartialRecord: {
        const auto partial = static_cast<unsigned long long>(check.file_size - check.end_mark_offset);
        std::printf(ngettext("offset %llu: partial record of %llu byte cut, end mark written\n",
                             "offset %llu: partial record of %llu bytes cut, end mark written\n", partial),
                    offset, partial);
        break;
      }
      default:
        std::printf(ngettext("offset %llu: %llu byte after the end mark cut\n",
                             "offset %llu: %llu bytes after the end mark cut\n", cut),
                    offset, static_cast<unsigned long long>(cut));
    }
  }
  if (check.count_stale) {
    rt::dbf::Header header = check.header;
    header.record_count = static_cast<uint32_t>(check.records);
    rt::dbf::stamp_date(header, rt::DATE());
    char bytes[rt::dbf::kHeaderSize];
    rt::dbf::encode_header(header, bytes);
    rt::IoResult r = file.write_at(0, bytes, sizeof bytes);
    if (r.error != 0 || r.bytes != sizeof bytes) return write_error(r.error);
    std::printf(_("header: record count %u -> %u, date %s -> %s\n"), check.header.record_count,
                header.record_count, header_date(check.header).c_str(), header_date(header).c_str());
  }
  if (int e = file.sync().error) return write_error(e);
  return true;
}

}  // namespace

int run_check() {
  rt::OpenedFile opened = rt::open_table_file(kName, rt::Access::kReadOnly, rt::Sharing::kShared);
  if (!opened.file) {
    complain(exports::open_failure_line(kName, opened.in_use, opened.error));
    // A table in use is sound or not all the same; as for an export, it is 1.
    return opened.in_use ? 1 : 2;
  }
  TableCheck check = check_table(*opened.file, kName);
  if (!check.readable) {
    complain(check.fatal);
    return 2;
  }
  print_check(check);
  return finish_output(stdout) && check.findings.empty() ? 0 : 1;
}

int run_repair() {
  rt::OpenedFile opened = rt::open_table_file(kName, rt::Access::kReadWrite, rt::Sharing::kExclusive);
  if (!opened.file) {
    complain(exports::open_failure_line(kName, opened.in_use, opened.error));
    return opened.in_use ? 1 : 2;
  }
  rt::File& file = *opened.file;
  TableCheck before = check_table(file, kName);
  if (!before.readable) {
    complain(before.fatal);
    return 2;
  }
  if (before.count_stale || before.end != TableCheck::End::kEndMark) {
    std::string error;
    if (!back_up(file, before.file_size, error)) {
      complain(error);
      return 1;
    }
    if (!put_right(file, before)) return 1;
  }
  TableCheck after = check_table(file, kName);
  if (!after.readable) {
    complain(after.fatal);
    return 1;
  }
  print_check(after);
  return finish_output(stdout) && after.findings.empty() ? 0 : 1;
}

}  // namespace pedido::cli
