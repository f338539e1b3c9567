// A new file under a hidden temporary name (".NAME.XXXXXX") beside the name it
// is meant to get, on the same file system, so that it gets that name whole or
// not at all. Until then the temporary name is removed by the destructor and
// by a termination signal (SIGHUP, SIGINT, SIGQUIT, SIGTERM), which then ends
// the process as it would have; only SIGKILL or a crash leave it behind, and
// never under the final name. One such file at a time per process.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace pedido::exports {

class TempFile {
 public:
  // Makes the temporary file for `final_path`, open for writing, with the
  // permission bits `mode`. On failure returns null and sets `error` to the
  // reason ("Permission denied").
  static std::unique_ptr<TempFile> create(const std::string& final_path, mode_t mode, std::string& error);

  // Closes the descriptor if still held and removes the temporary name unless
  // the file got its final one.
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  // Hands the descriptor over: the caller closes it from now on.
  int release_fd();
  const std::string& path() const { return path_; }

  // Gives the file its final name, replacing what has it (rename(2)). Returns
  // 0 or the errno.
  int rename_to_final();
  // Gives the file its final name only while no other file has it (link(2)):
  // EEXIST when one does. Returns 0 or the errno.
  int link_to_final();

 private:
  TempFile() = default;
  // Drops the temporary name from the signals' care; `path_` is then the caller's.
  void settle();

  std::string final_path_;
  std::string path_;
  int fd_ = -1;
  bool settled_ = false;
};

// Forces the directory holding `path` to the disk, so that a rename or link
// in it survives a crash; where the file system allows it.
void sync_directory_of(const std::string& path);

}  // namespace pedido::exports
