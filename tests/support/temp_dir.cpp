// Temporary working directories and shell commands for the tests (temp_dir.h).
#include "tests/support/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

// Remembers the current directory before changing it, for the destructor to restore; that
// directory is process-wide, so nested objects must end in reverse order.
TempDir::TempDir() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pedido-test-XXXXXX").string();
  // Fills in the X's in place, so `pattern` then holds the created directory's name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // Error codes instead of exceptions, since one thrown out of a destructor would terminate the
  // test program.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path shipped_table() {
  return std::filesystem::path(PEDIDO_SOURCE_DIR) / "data" / "ITENS.dbf";
}

std::string run_command(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  int raw = pclose(pipe);
  // Exit code 3 gives 3; a shell ended by a signal gives -1.
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

}  // namespace testsupport
