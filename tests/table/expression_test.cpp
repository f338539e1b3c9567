// Column expressions over the current record and named variables.
#include "runtime/table/expression.h"

#include <gtest/gtest.h>

#include "runtime/core/call_stack.h"
#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "tests/table/table_fixture.h"

namespace tabletest {
namespace {

using ExpressionTest = TableFixture;

TEST_F(ExpressionTest, EvaluatesOnTheCurrentRecordFieldsBeforeVariables) {
  write_file("ITENS.dbf",
             start_file({item(' ', "1", "a", "12.50", "3", ""), item(' ', "2", "b", "0.10", "7", "")}));
  ASSERT_TRUE(rt::DBUSEAREA(true, "", "ITENS", "", false, false));
  rt::Frame routine("TEST");
  // Record 1 holds COD 1, PRECO 12.50 and QTD 3, record 2 holds 2, 0.10 and 7, so a QTD taken from
  // the variable would give 12500 for the first product instead of 37.5.
  rt::assign("QTD", 1000);  // hidden by the field of that name
  rt::assign("FATOR", 2);
  struct Case {
    const char* text;
    double first, second;  // on record 1, on record 2
  };
  // The operands are picked so that wrong grouping shows: QTD - COD - 1 on record 1 is (3-1)-1 =
  // 1, while grouping from the right would give 3, and -QTD + 10 is 7, not -13.
  const Case cases[] = {
      {"QTD*PRECO", 37.5, 0.7}, {"qtd * preco", 37.5, 0.7}, {"1+2*3", 7, 7},
      {"(QTD+1)*FATOR", 8, 16}, {"-QTD + 10", 7, 3},        {"PRECO/2", 6.25, 0.05},
      {"QTD - COD - 1", 1, 4},  {"2.5*FATOR", 5, 5},        {"COD", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Compiled once and evaluated on two records: the fields must be read at each evaluation, not
    // when the text is compiled.
    rt::Expression e = rt::Expression::compile(c.text);
    rt::DBGOTO(1);
    EXPECT_DOUBLE_EQ(e.evaluate().num(), c.first);
    rt::DBGOTO(2);
    EXPECT_DOUBLE_EQ(e.evaluate().num(), c.second);
  }
  EXPECT_TRUE(errors.empty());
  // The loop left the table on record 2. A computed number carries width 0, while a bare field
  // keeps the width and decimals of its column.
  rt::Value product = rt::Expression::compile("QTD*PRECO").evaluate();
  EXPECT_EQ(product.number().width, 0);
  rt::Value field = rt::Expression::compile("PRECO").evaluate();
  EXPECT_EQ(field.number().width, 9);
  EXPECT_EQ(field.number().decimals, 2);
  EXPECT_EQ(rt::Expression::compile("DESCRICAO").evaluate().text(), "b                   ");
}

TEST_F(ExpressionTest, TextThatDoesNotParseIsNil) {
  for (const char* text : {"", "QTD*", "(QTD", "QTD PRECO", "QTD)", "2..5", "QTD*#"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(rt::Expression::compile(text).evaluate().is_nil());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(ExpressionTest, BadOperandsRaise) {
  rt::Frame routine("TEST");
  rt::assign("NOME", "x");
  rt::assign("ZERO", 0);
  EXPECT_TRUE(rt::Expression::compile("NOME*2").evaluate().is_nil());
  EXPECT_EQ(rt::Expression::compile("1/ZERO").evaluate().num(), 0);
  EXPECT_TRUE(rt::Expression::compile("SEM_NOME+1").evaluate().is_nil());
  // Three expressions give four errors, because SEM_NOME+1 raises twice: once for the name, once
  // for the addition.
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(rt::error_message(errors[0]), "Error BASE/1083  Argument error: *");
  EXPECT_EQ(rt::error_message(errors[1]), "Error BASE/1340  Zero divisor: /");
  EXPECT_EQ(errors[2].number(), 1003);  // given up: NIL, which cannot be added to
  EXPECT_EQ(errors[3].number(), 1081);
}

}  // namespace
}  // namespace tabletest
