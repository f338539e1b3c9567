// A named output file that is replaced only as a whole. The writer fills a
// temporary file made beside the target, so that the final rename stays on one
// file system and is atomic: readers of the target see the old file or the
// whole new one, never a part. A failure at any step leaves the target as it
// was and removes the temporary file; a killed process leaves it behind, hidden
// (".NAME.XXXXXX"), never the target half-written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace pedido::exports {

class ExportOutput {
 public:
  // Makes the temporary file for `target`. On failure returns null and sets
  // `error` to the reason ("No such file or directory").
  static std::unique_ptr<ExportOutput> create(const std::string& target, std::string& error);

  // Removes the temporary file unless it was committed.
  ~ExportOutput();
  ExportOutput(const ExportOutput&) = delete;
  ExportOutput& operator=(const ExportOutput&) = delete;

  // Where the writer writes; the stream stays this object's.
  std::FILE* stream() const { return stream_; }
  const std::string& temp_path() const { return temp_path_; }

  // Flushes what was written to disk and renames it over the target. On
  // failure sets `error`; the target is then as it was.
  bool commit(std::string& error);

 private:
  ExportOutput() = default;

  std::string target_;
  std::string temp_path_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Whether standard output is a terminal, where a binary export is refused.
bool stdout_is_terminal();

}  // namespace pedido::exports
