// Named variables with dynamic scope: creation, hiding by a private, and the
// end of a frame's variables, with routines called by name.
#include "runtime/core/variables.h"

#include <gtest/gtest.h>

#include "runtime/core/call_stack.h"
#include "runtime/core/routines.h"

namespace rt {
namespace {

TEST(Variables, LiveUntilTheirFrameEndsAndAreSeenByCallees) {
  {
    Frame outer("OUTER");
    assign("T_INCLUIR", true);
    {
      Frame inner("INNER");
      ASSERT_NE(find_variable("t_incluir"), nullptr);
      assign("t_incluir", false);  // assigns the outer one, creates nothing
      assign("M_COD", 7);
    }
    EXPECT_EQ(find_variable("M_COD"), nullptr);
    EXPECT_FALSE(variable("T_INCLUIR").logical());
  }
  EXPECT_EQ(find_variable("T_INCLUIR"), nullptr);
}

TEST(Variables, PrivateDeclarationHidesTheOuterOne) {
  Frame outer("OUTER");
  assign("X", 1);
  {
    Frame inner("INNER");
    declare_private("x", 2);
    EXPECT_EQ(variable("X").num(), 2);
  }
  EXPECT_EQ(variable("X").num(), 1);
}

TEST(Routines, FoundRegardlessOfCaseAndBlanks) {
  define_routine("F_QOR",
                 [](const std::vector<Value>& args) { return Value(static_cast<int>(args.size())); });
  EXPECT_EQ(call_routine(" f_qor ", {1, 2}).num(), 2);
  EXPECT_EQ(find_routine("nothing"), nullptr);
}

TEST(CallStack, RuntimeCallRecordsTheCallerLine) {
  Frame main("MAIN");
  std::vector<ActiveRoutine> seen;
  {
    RuntimeCall call("DBUSEAREA", std::source_location::current());
    seen = active_routines();
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, "DBUSEAREA");
  EXPECT_EQ(seen[0].line, 0);
  EXPECT_EQ(seen[1].name, "MAIN");
  EXPECT_EQ(seen[1].line, __LINE__ - 7);
}

// The browse moving the table, or reading a field, records no line of its own:
// the lines there are the runtime's source, not the program's.
TEST(CallStack, ARuntimeFunctionKeepsLineZeroWhateverItCalls) {
  Frame main("MAIN");
  const int line = __LINE__ + 1;
  RuntimeCall browse("DBEDIT", std::source_location::current());
  std::vector<ActiveRoutine> seen;
  {
    RuntimeCall skip("DBSKIP", std::source_location::current());
    seen = active_routines();
  }
  set_current_line(496);  // as a field read inside the browse notes its caller
  std::vector<ActiveRoutine> after = active_routines();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name, "DBSKIP");
  EXPECT_EQ(seen[0].line, 0);
  EXPECT_EQ(seen[1].name, "DBEDIT");
  EXPECT_EQ(seen[1].line, 0);
  EXPECT_EQ(seen[2].line, line);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].line, 0);
  EXPECT_EQ(after[1].line, line);
}

}  // namespace
}  // namespace rt
