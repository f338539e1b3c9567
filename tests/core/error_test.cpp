// Errors by name: the numbers, texts and recoveries each subcode gives, as a
// table of cases, and raise reaching the installed handler.
#include "runtime/core/error.h"

#include <gtest/gtest.h>

#include "runtime/core/routines.h"

namespace rt {
namespace {

TEST(Error, MessageNamesDriverSubcodeAndFile) {
  Error e = Error::open("ITENS.dbf", 2);
  EXPECT_EQ(error_message(e), "Error DBFNTX/1001  Open error: ITENS.dbf");
  EXPECT_EQ(os_error_text(e), "(DOS Error 2)");
  // Without a file name the message falls back to the operation.
  e.filename.clear();
  e.operation = "COD";
  EXPECT_EQ(error_message(e), "Error DBFNTX/1001  Open error: COD");
}

// Two errors share the number 1001; each keeps its own subsystem and text.
TEST(Error, NamesGiveSubsystemNumberAndText) {
  EXPECT_EQ(error_message(Error::undefined_function("F_QOR")), "Error BASE/1001  Undefined function: F_QOR");
  EXPECT_EQ(error_message(Error::data_width("COD")), "Error DBFNTX/1021  Data width error: COD");
  EXPECT_EQ(error_message(Error::workarea_not_in_use("DBSKIP")),
            "Error DBCMD/2001  Workarea not in use: DBSKIP");
  EXPECT_TRUE(Error::open("ITENS.dbf", kOsFileInUse).is_in_use());
  EXPECT_FALSE(Error::open("ITENS.dbf", 2).is_in_use());
  Error undefined = Error::undefined_function("X");
  // The code alone is not enough: on an error that is no open failure it must not count.
  undefined.os_code = kOsFileInUse;
  EXPECT_FALSE(undefined.is_in_use());
}

TEST(Error, HandlerAnswersAndRetryRepeats) {
  int asked = 0;
  // Answers Retry on calls 1 and 2 and Default on call 3, which ends the repeating with nil.
  auto previous =
      set_error_handler([&](const Error&) { return ++asked < 3 ? Recovery::Retry : Recovery::Default; });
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
