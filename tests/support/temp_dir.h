// A temporary working directory for a test: created fresh, made the current
// directory (the table is opened by name in the current directory), and removed
// with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The shipped empty table.
std::filesystem::path shipped_table();

// Runs a shell command and returns what it printed on standard output; sets
// `status` to its exit status.
std::string run_command(const std::string& command, int* status = nullptr);

}  // namespace testsupport
