// A fresh console on a headless terminal for each test, with the default
// colours, so that the console's global state does not leak between tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "runtime/console/console.h"
#include "runtime/console/headless_terminal.h"

namespace rt {

class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override { term = install(25, 80); }
  void TearDown() override {
    console().terminal.reset();
    console().on_input_lost = nullptr;
    SETCOLOR("");
  }

  // Puts a new headless terminal of the given size in charge; the console stays owner.
  HeadlessTerminal* install(int rows, int cols) {
    auto t = std::make_unique<HeadlessTerminal>(rows, cols);
    HeadlessTerminal* raw = t.get();
    install_terminal(std::move(t));
    SETCOLOR("");
    return raw;
  }

  HeadlessTerminal* term = nullptr;
};

}  // namespace rt
