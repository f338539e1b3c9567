// The file under a table: positioned reads and writes, length, cut. The POSIX
// file holds an exclusive lock for its whole life; the memory file stands in
// for it in fault tests (full disk, short writes, failing reads, damaged bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rt {

// What every file operation answers: errno when it failed, else 0, and for a
// read or a write the bytes that moved (fewer than asked when it stopped early),
// for size the file's length.
struct IoResult {
  uint64_t bytes = 0;
  int error = 0;
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes at `offset`; fewer only at the end of the file or with an error.
  virtual IoResult read_at(uint64_t offset, char* data, size_t size) = 0;
  // Writes all `size` bytes at `offset`; fewer only with an error.
  virtual IoResult write_at(uint64_t offset, const char* data, size_t size) = 0;
  // The length of the file, in `bytes`.
  virtual IoResult size() = 0;
  // Cuts (or extends) the file to `length`.
  virtual IoResult truncate(uint64_t length) = 0;
  // Forces the data to the device.
  virtual IoResult sync() = 0;
  // Fails with ENOENT once the file's name no longer leads to this file: it was
  // deleted or another file took its name (writes would go nowhere anyone looks).
  virtual IoResult check_named() { return {}; }
  // Whether read_at may be called from several threads at once.
  virtual bool concurrent_reads() const { return false; }
};

// A file being opened: the file, or why not.
struct OpenedFile {
  std::unique_ptr<File> file;
  int error = 0;        // errno of the failed step
  bool in_use = false;  // another program holds a lock on it
};

enum class Access { kReadWrite, kReadOnly };
enum class Sharing { kExclusive, kShared };

// Opens an existing regular file. Exclusive use takes a write lock on the whole
// file, shared use a read lock, each both as an open-file-description record
// lock and as a flock, so another copy of this program and any holder of a
// classic record lock or of a flock are refused (in_use). A path that is not a
// regular file fails with EACCES.
[[nodiscard]] OpenedFile open_posix_file(const std::string& path, Access access, Sharing sharing);

// Creates (or empties) a regular file for exclusive read/write use.
[[nodiscard]] OpenedFile create_posix_file(const std::string& path);

// How the work-area functions open table files; tests install their own.
using FileOpener = std::function<OpenedFile(const std::string& path, Access, Sharing)>;
// Installs `opener` (empty: open_posix_file) and returns the previous one.
FileOpener set_file_opener(FileOpener opener);
// Opens through the installed opener.
[[nodiscard]] OpenedFile open_table_file(const std::string& path, Access access, Sharing sharing);

// A file written whole before it takes its name: it is written under a
// temporary name beside the name it is for, and only put_in_place gives it that
// name, so the name leads either to the file as it was before or to the whole
// new one. One dropped before it was put in place is removed.
class StagedFile {
 public:
  virtual ~StagedFile() = default;
  // Writes all `size` bytes at `offset`; fewer only with an error.
  virtual IoResult write_at(uint64_t offset, const char* data, size_t size) = 0;
  // Forces the file to the device, then gives it its name, replacing what had
  // it; 0, or errno with the name left as it was and the file removed.
  virtual int put_in_place() = 0;
};

struct OpenedStagedFile {
  std::unique_ptr<StagedFile> file;
  int error = 0;  // errno of the failed step
};

// Creates the temporary file for `path` in the directory of `path`.
OpenedStagedFile create_posix_staged_file(const std::string& path);

// How the work-area functions write staged files; tests install their own.
using StagedFileOpener = std::function<OpenedStagedFile(const std::string& path)>;
// Installs `opener` (empty: create_posix_staged_file) and returns the previous one.
StagedFileOpener set_staged_file_opener(StagedFileOpener opener);
// Creates through the installed opener.
OpenedStagedFile create_staged_file(const std::string& path);

}  // namespace rt
