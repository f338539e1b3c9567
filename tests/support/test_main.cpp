// The main of every test program: one runtime for the whole program, under the
// scoped ones the fixtures make.
#include <gtest/gtest.h>

#include "runtime/process/runtime.h"

int main(int argc, char** argv) {
  rt::Runtime runtime;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
