// The main of every test program: one runtime for the whole program, under the
// scoped ones the fixtures make. Every program a test starts begins in the C
// locale with no LANGUAGE, so the developer's own locale cannot turn the texts
// a test compares into another language; a test that wants a locale sets it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/process/runtime.h"

int main(int argc, char** argv) {
  ::setenv("LC_ALL", "C", 1);
  ::unsetenv("LANGUAGE");
  rt::Runtime runtime;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
