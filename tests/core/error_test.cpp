#include <gtest/gtest.h>

#include "runtime/core/error.h"
#include "runtime/core/routines.h"

namespace rt {
namespace {

TEST(Error, MessageNamesDriverSubcodeAndFile) {
  Error e;
  e.subcode = 1001;
  e.description = "Open error";
  e.filename = "ITENS.dbf";
  e.os_code = 2;
  EXPECT_EQ(error_message(e), "Error DBFNTX/1001  Open error: ITENS.dbf");
  EXPECT_EQ(os_error_text(e), "(DOS Error 2)");
  e.filename.clear();
  e.operation = "COD";
  EXPECT_EQ(error_message(e), "Error DBFNTX/1001  Open error: COD");
}

TEST(Error, HandlerAnswersAndRetryRepeats) {
  int asked = 0;
  auto previous = set_error_handler([&](const Error&) {
    return ++asked < 3 ? Recovery::Retry : Recovery::Default;
  });
  EXPECT_TRUE(call_routine("NO_SUCH_ROUTINE").is_nil());
  EXPECT_EQ(asked, 3);
  set_error_handler(previous);
}

TEST(Error, WithoutHandlerThrows) {
  auto previous = set_error_handler(nullptr);
  EXPECT_THROW(call_routine("NO_SUCH_ROUTINE"), UnhandledError);
  set_error_handler(previous);
}

}  // namespace
}  // namespace rt
