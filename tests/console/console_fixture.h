// A fresh runtime on a headless terminal for each test, with the default
// colours: what one test leaves on the console does not reach the next.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "runtime/console/console.h"
#include "runtime/console/headless_terminal.h"
#include "tests/support/runtime_fixture.h"

namespace rt {

class ConsoleTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override { term = install(25, 80); }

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
