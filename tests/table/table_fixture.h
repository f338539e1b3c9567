// What the table tests share: a fresh current directory per test, an error
// handler that records each error and answers from a list, a fixed day, the
// exact bytes of item tables, and the third-party reader's view of a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/call_stack.h"
#include "runtime/core/error.h"
#include "runtime/table/memory_file.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_dir.h"

namespace tabletest {

// The day the tests run on: closes after an append date headers with it.
inline constexpr int kYear = 2024, kMonth = 3, kDay = 5;
// The header date of the tables the tests start from.
inline constexpr int kOldYear = 2020, kOldMonth = 1, kOldDay = 2;

class TableFixture : public testsupport::RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Answers for the next errors, in order; Default once they run out.
  std::deque<rt::Recovery> answers;
  // Every error raised, and the active routines at that moment.
  std::vector<rt::Error> errors;
  std::vector<std::vector<rt::ActiveRoutine>> stacks;

 private:
  std::unique_ptr<testsupport::TempDir> dir_;
};

// Opens ITENS of the current directory, exclusive, read and write, as the program does.
bool open_items();

// Makes every table open use a memory file holding `bytes`; the state stays the
// test's to inspect and to fault.
std::shared_ptr<rt::MemoryFile::State> use_memory_file(std::string bytes);

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

// One record of ITENS (COD N 4, DESCRICAO C 20, PRECO N 9.2, QTD N 3, DATA D 8):
// numbers right-aligned and the description left-aligned to the field widths.
std::string item(char mark, std::string_view cod, std::string_view description, std::string_view price,
                 std::string_view quantity, std::string_view date);
// A live record with every field blank, as DBAPPEND writes it.
std::string blank_item();

// The whole file of an ITENS table holding `records`, whose header says `count`
// records and the given date, with or without the end mark.
std::string items_file(const std::vector<std::string>& records, uint32_t count, int year, int month, int day,
                       bool end_mark = true);
// The same, as a table the tests start from (header count = records, old date, end mark).
std::string start_file(const std::vector<std::string>& records);

// What Debian's dbfread reads from `path`, as DbfreadView::text shows it
// (tests/support/dbfread.h); fails the test when the reader cannot read it.
std::string dbfread(const std::string& path);

}  // namespace tabletest
