// The export's output file: replaced only whole, left as it was by every
// failure, the temporary file never left behind by one.
#include "app/export/export_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pedido::exports::ExportOutput;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ExportOutput, ACommittedFileReplacesTheOldOneWhole) {
  testsupport::TempDir dir;
  put(dir / "order.pdf", "old");
  std::string error;
  auto output = ExportOutput::create((dir / "order.pdf").string(), error);
  ASSERT_TRUE(output) << error;
  // A rename cannot cross file systems, so the temporary file has to share the target's directory.
  EXPECT_EQ(fs::path(output->temp_path()).parent_path(), dir.path());
  std::fputs("new contents", output->stream());
  EXPECT_EQ(contents(dir / "order.pdf"), "old");  // nothing reaches the target before the commit
  ASSERT_TRUE(output->commit(error)) << error;
  output.reset();
  EXPECT_EQ(contents(dir / "order.pdf"), "new contents");
  EXPECT_EQ(entries(dir.path()), 1u);

  // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the mode expected below is 0644.
  mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat((dir / "order.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // as a new file, not mkstemp's private one
}

TEST(ExportOutput, AnUncommittedFileLeavesTheTargetAsItWas) {
  testsupport::TempDir dir;
  put(dir / "order.xlsx", "old");
  std::string error;
  auto output = ExportOutput::create((dir / "order.xlsx").string(), error);
  ASSERT_TRUE(output) << error;
  std::fputs("half a workbook", output->stream());
  // Destruction without a commit is how an export is given up.
  output.reset();
  EXPECT_EQ(contents(dir / "order.xlsx"), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ExportOutput, ATargetThatCannotBeWrittenIsRefusedAndLeavesNothing) {
  testsupport::TempDir dir;
  std::string error;
  EXPECT_FALSE(ExportOutput::create((dir / "missing" / "order.pdf").string(), error));
  EXPECT_EQ(error, "No such file or directory");

  // Refused before anything is written, not at the rename.
  fs::create_directory(dir / "order.pdf");
  EXPECT_FALSE(ExportOutput::create((dir / "order.pdf").string(), error));
  EXPECT_EQ(error, "Is a directory");
  EXPECT_EQ(entries(dir.path()), 1u);

  // Made a directory while the export was written: the rename is refused too.
  auto output = ExportOutput::create((dir / "order.xlsx").string(), error);
  ASSERT_TRUE(output) << error;
  std::fputs("x", output->stream());
  fs::create_directory(dir / "order.xlsx");
  EXPECT_FALSE(output->commit(error));
  EXPECT_EQ(error, "Is a directory");
  output.reset();
  EXPECT_EQ(entries(dir.path()), 2u);
}

}  // namespace
