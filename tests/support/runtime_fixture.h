// A fresh runtime for each test: a test starts from the state a run starts from
// (no tables, no variables, no handler, the default colours and settings) and
// what it leaves behind is dropped whole with it. Every fixture of the in-process
// tests derives from it; a test without a fixture runs in the runtime the test
// program's main makes (tests/support/test_main.cpp).
#pragma once

#include <gtest/gtest.h>

#include "runtime/process/runtime.h"

namespace testsupport {

class RuntimeTest : public ::testing::Test {
 protected:
  rt::Runtime runtime_;
};

}  // namespace testsupport
