// Runs the whole program (MAIN) in a temporary directory on the headless
// terminal: a fixed clock, a fixed random source, scripted keys, and the table
// file read back afterwards with the driver and with a third-party reader.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/console/headless_terminal.h"
#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "tests/support/item.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_dir.h"

namespace apptest {

using Item = testsupport::Item;

class AppTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts items into ITENS.dbf before the run (through the driver).
  void store_items(const std::vector<Item>& items);

  // Runs MAIN until it returns (or the script runs out, which fails the test).
  void run();

  // The table as the driver reads it after the run, removed records included.
  std::vector<Item> items_in_file();

  // The third-party reader's view (tests/support/dbfread.h): a line per record, live ones first.
  std::string dbfread_dump();

  // The random factor HB_RANDOM draws from: uniform in [0, 1).
  void set_random_unit(double unit) { random_unit_ = unit; }

  static rt::Date today();

  rt::HeadlessTerminal& term() { return *terminal_; }
  const std::vector<rt::Error>& errors() const { return errors_; }

  // Row `row` of a screen as text (code page 437 bytes).
  static std::string row(const rt::Screen& s, int r) { return s.row_text(r); }
  static std::string cells(const rt::Screen& s, int r, int from, int to);

  std::unique_ptr<testsupport::TempDir> dir_;
  rt::HeadlessTerminal* terminal_ = nullptr;
  std::vector<rt::Error> errors_;
  double random_unit_ = 0.5;
};

}  // namespace apptest
