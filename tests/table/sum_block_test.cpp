// The exact, parallel sum of products behind the order total, against the
// record-at-a-time DBEVAL it stands for.

#include <string>
#include <vector>

#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "tests/table/table_fixture.h"

namespace tabletest {
namespace {

// Keeps the expected total in whole cents, so the reference itself carries no rounding from binary
// fractions.
class SumBlock : public TableFixture {
 protected:
  // A table of `n` items with varied prices and quantities, every seventh marked.
  void make_items(int n) {
    std::vector<std::string> records;
    for (int i = 1; i <= n; ++i) {
      // Prices run from 0.00 to 999.99. Item 1 has 7919 cents, written "79.19", and quantity 2, so
      // it adds 15838 cents. Even for item 60000 the product is about 475 million and fits an int.
      int cents = (i * 7919) % 100000;
      std::string price =
          std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
      records.push_back(item(i % 7 == 0 ? '*' : ' ', std::to_string(i % 9999), "P", price,
                             std::to_string(i % 999 + 1), "20240101"));
      // Marked items are left out, so the figure holds only for a scan with SET_DELETED on. It
      // adds up across calls; a test making several tables must reset it before each.
      if (i % 7 != 0) expected_cents_ += static_cast<long long>(cents) * (i % 999 + 1);
    }
    write_file("ITENS.dbf", start_file(records));
  }
  static double block_total(const rt::ProductSumBlock& block) {
    // Set to 0 before the scan, so that a total from an earlier call cannot show up in this one.
    rt::assign("T_TOTAL", 0);
    rt::DBEVAL(block);
    return rt::variable("T_TOTAL").num();
  }
  long long expected_cents_ = 0;
};

TEST_F(SumBlock, AgreesWithTheRecordByRecordBlockAndIsExact) {
  for (int n : {0, 1, 6, 200, 60000}) {  // 60000 records: many chunks, several threads
    expected_cents_ = 0;
    make_items(n);
    rt::SET_DELETED(true);
    rt::DBUSEAREA(true, "", "ITENS", "", false, false);
    double exact = block_total(rt::ProductSumBlock("T_TOTAL", {"PRECO", "QTD"}));
    // Compared for equality, with no tolerance: the block must give the double nearest to the
    // whole number of cents divided by 100.
    EXPECT_EQ(exact, static_cast<double>(expected_cents_) / 100) << n << " records";
    EXPECT_TRUE(rt::Eof());
    EXPECT_EQ(rt::Bof(), n == 0);

    long double by_record = 0;
    int price = rt::FIELDPOS("PRECO"), qtd = rt::FIELDPOS("QTD");
    rt::DBEVAL([&] { by_record += static_cast<long double>(rt::FIELDNUM(price)) * rt::FIELDNUM(qtd); });
    // Most prices have no exact binary form, so adding record by record gathers small errors and
    // is held only to within a cent.
    EXPECT_NEAR(static_cast<double>(by_record), exact, 0.01) << n << " records";
    rt::DBCLOSEALL();
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(SumBlock, CountsMarkedRecordsWhenTheyAreNotHidden) {
  write_file("ITENS.dbf", start_file({item(' ', "1", "A", "1.50", "2", "20240101"),
                                      item('*', "2", "B", "10.00", "1", "20240101")}));
  rt::SET_DELETED(false);
  rt::DBUSEAREA(true, "", "ITENS", "", false, false);
  // 1.50 * 2 + 10.00 * 1 = 13; with the marked record hidden, only the 3 is left.
  EXPECT_EQ(block_total(rt::ProductSumBlock("T_TOTAL", {"PRECO", "QTD"})), 13.0);
  rt::SET_DELETED(true);
  EXPECT_EQ(block_total(rt::ProductSumBlock("T_TOTAL", {"PRECO", "QTD"})), 3.0);
  rt::DBCLOSEALL();
}

TEST_F(SumBlock, WritesThePendingRecordFirstAndReadsForeignNumberTexts) {
  // Texts other tools write: fewer decimals, no point, a sign, blanks, garbage.
  write_file(
      "ITENS.dbf",
      start_file({item(' ', "1", "A", "2.5", "2", "20240101"), item(' ', "2", "B", "3", "1", "20240101"),
                  item(' ', "3", "C", "-1.25", "4", "20240101"), item(' ', "4", "D", "", "9", "20240101"),
                  item(' ', "5", "E", "abc", "9", "20240101")}));
  rt::SET_DELETED(true);
  rt::DBUSEAREA(true, "", "ITENS", "", false, false);
  rt::DBGOTO(2);
  rt::FIELD_ASSIGN("QTD", 10);  // pending until the scan leaves the record
  // 2.5 * 2, then 3 * 10 with the new quantity, then -1.25 * 4. The blank price and "abc" count as
  // 0, so their quantity of 9 adds nothing.
  EXPECT_EQ(block_total(rt::ProductSumBlock("T_TOTAL", {"PRECO", "QTD"})), 5.0 + 30.0 - 5.0);
  rt::DBCLOSEALL();
  // The file itself must hold the new quantity, not only the total.
  EXPECT_NE(read_file("ITENS.dbf").find(item(' ', "2", "B", "3", "10", "20240101")), std::string::npos);
}

TEST_F(SumBlock, AMissingFieldRaisesUnknownField) {
  write_file("ITENS.dbf", start_file({item(' ', "1", "A", "1.00", "1", "20240101")}));
  rt::DBUSEAREA(true, "", "ITENS", "", false, false);
  rt::assign("T_TOTAL", 0);
  rt::DBEVAL(rt::ProductSumBlock("T_TOTAL", {"PRECO", "VALOR"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number(), 1449);
  // The total stays at the 0 assigned above: no partial sum is stored.
  EXPECT_EQ(rt::variable("T_TOTAL").num(), 0);
  rt::DBCLOSEALL();
}

}  // namespace
}  // namespace tabletest
