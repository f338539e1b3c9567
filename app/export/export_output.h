// A named output. A file (new, or existing and regular) is replaced only as a
// whole: the writer fills a temporary file made beside it (temp_file.h), so
// that the final rename stays on one file system and is atomic, and readers
// see the old file or the whole new one, never a part. A symbolic link is
// followed, and the file it names is replaced in its own directory. A
// character device, a FIFO or a terminal is written into directly, as the
// shell's `>` would; nothing else (a directory, a block device, a socket, a
// link to nothing) is taken, and no rename ever replaces what is not a
// regular file. A failure at any step leaves the target as it was and removes
// the temporary file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/export/temp_file.h"

namespace pedido::exports {

class ExportOutput {
 public:
  // Opens the output for `target`. On failure returns null and sets `error`
  // to the reason ("No such file or directory", "Is a directory").
  static std::unique_ptr<ExportOutput> create(const std::string& target, std::string& error);

  // Removes the temporary file unless it was committed.
  ~ExportOutput();
  ExportOutput(const ExportOutput&) = delete;
  ExportOutput& operator=(const ExportOutput&) = delete;

  // Where the writer writes; the stream stays this object's.
  std::FILE* stream() const { return stream_; }
  // The temporary file, or "" when the output is written into directly.
  const std::string& temp_path() const;
  // Whether the output is a terminal (written into directly).
  bool is_terminal() const { return terminal_; }

  // A file: flushes what was written to disk and renames it over the target.
  // A device or FIFO: flushes what was written. On failure sets `error`; a
  // file target is then as it was.
  bool commit(std::string& error);

 private:
  ExportOutput() = default;

  std::string place_;  // the file replaced: the target, or where its link leads
  std::unique_ptr<TempFile> temp_;
  std::FILE* stream_ = nullptr;
  bool terminal_ = false;
};

// Whether standard output is a terminal, where a binary export is refused.
bool stdout_is_terminal();

}  // namespace pedido::exports
