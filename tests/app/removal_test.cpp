// Removal of one item and of all items, with their confirmation boxes.

#include "runtime/console/keys.h"
#include "runtime/text/strings.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using namespace rt::key;

constexpr rt::Attr kBoxColour = rt::make_attr(15, 4);
constexpr rt::Attr kSelected = rt::make_attr(15, 1);
constexpr rt::Attr kHighlight = rt::make_attr(15, 4);

class Removal : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    store_items(
        {{1, "A", 1, 1, today(), false}, {2, "B", 2, 1, today(), false}, {3, "C", 3, 1, today(), false}});
  }
  std::vector<bool> marks() {
    std::vector<bool> out;
    for (const Item& item : items_in_file()) out.push_back(item.deleted);
    return out;
  }
};

TEST_F(Removal, TheOneItemBoxAndItsGeometry) {
  term()
      .keys({kEsc, kDel})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(s.at(10, 21).ch, 0xDA);
        EXPECT_EQ(s.at(10, 58).ch, 0xBF);
        EXPECT_EQ(s.at(14, 21).ch, 0xC0);
        EXPECT_EQ(s.at(14, 58).ch, 0xD9);
        EXPECT_EQ(cells(s, 11, 25, 54), "Cuidado !!! - Apagar produto ?");
        EXPECT_EQ(cells(s, 12, 22, 57), std::string(36, ' '));
        EXPECT_EQ(cells(s, 13, 34, 38), " SIM ");
        EXPECT_EQ(cells(s, 13, 41, 45), " NAO ");
        EXPECT_EQ(s.at(13, 34).attr, kSelected);
        EXPECT_EQ(s.at(13, 41).attr, kBoxColour);
        EXPECT_EQ(s.at(10, 21).attr, kBoxColour);
        EXPECT_EQ(s.at(12, 30).attr, kBoxColour);
        EXPECT_EQ(s.at(7, 7).attr, rt::make_attr(0, 7));  // no highlight while the box is up
        EXPECT_EQ(row(s, 24), rt::PADC("Apagar produto", 80));
        EXPECT_EQ(s.cursor.shape, 0);
      })
      .keys({kEsc, kBackspace})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(s.at(10, 17).ch, 0xDA);
        EXPECT_EQ(s.at(14, 62).ch, 0xD9);
        EXPECT_EQ(cells(s, 11, 21, 58), "Cuidado !!! Apagar todos os produtos ?");
        EXPECT_EQ(cells(s, 13, 34, 38), " SIM ");
        EXPECT_EQ(cells(s, 13, 41, 45), " NAO ");
        EXPECT_EQ(row(s, 24), rt::PADC("Zerar tudo", 80));
      })
      .keys({'n'})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(s.at(7, 7).attr, kHighlight);  // back on the same item, nothing opened
        EXPECT_EQ(cells(s, 21, 64, 78), " R$       6,00 ");
      })
      .keys({kEsc});
  run();
  EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
}

struct RemovalCase {
  const char* name;
  std::vector<std::vector<int>> keys;  // each inner list is typed at once
  std::vector<bool> marks;             // removal marks afterwards
  int highlighted_row;                 // where the highlight stands afterwards
};

class RemovalCases : public Removal, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalCases, RemoveAsTheKeysSay) {
  const RemovalCase& c = GetParam();
  term().keys({kEsc});
  for (const auto& burst : c.keys) {
    if (burst.size() == 1) {
      term().keys({burst[0]});
    } else {
      term().burst({burst[0], burst[1]});
    }
  }
  term().check([&](const rt::Screen& s) { EXPECT_EQ(s.at(c.highlighted_row, 7).attr, kHighlight); });
  term().keys({kEsc});
  run();
  EXPECT_EQ(marks(), c.marks);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RemovalCases,
    ::testing::Values(
        RemovalCase{"DelThenEnterTypedAhead", {{kDel, kEnter}}, {false, false, true}, 6},
        RemovalCase{"DelThenEsc", {{kDel}, {kEsc}}, {false, false, false}, 7},
        RemovalCase{"DelThenN", {{kDel}, {'n'}}, {false, false, false}, 7},
        RemovalCase{"DelThenS", {{kDel}, {'S'}}, {false, false, true}, 6},
        RemovalCase{"DelInTheMiddleMovesToTheNext", {{kUp}, {kDel}, {kEnter}}, {false, true, false}, 6},
        RemovalCase{"TabTabComesBackToSim", {{kDel}, {kTab}, {kTab}, {kEnter}}, {false, false, true}, 6},
        RemovalCase{"LeftSelectsNao", {{kDel}, {kLeft}, {kEnter}}, {false, false, false}, 7},
        RemovalCase{"BackspaceThenEsc", {{kBackspace}, {kEsc}}, {false, false, false}, 7},
        RemovalCase{"BackspaceThenN", {{kBackspace}, {'n'}}, {false, false, false}, 7}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Removal, RemovingEveryItemOneByOneLeavesTheBlankBar) {
  term().keys({kEsc, kDel, kEnter, kDel, kEnter, kDel, kEnter}).check([](const rt::Screen& s) {
    EXPECT_EQ(cells(s, 5, 2, 7), std::string(6, ' '));
    EXPECT_EQ(cells(s, 21, 64, 78), std::string(15, ' '));
    EXPECT_EQ(s.at(21, 64).attr, rt::make_attr(0, 15));
  });
  term().keys({kInsert}).check([](const rt::Screen& s) { EXPECT_EQ(cells(s, 21, 9, 12), "   4"); });
  term().keys({kEsc, kEsc});
  run();
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, true}));
}

TEST_F(Removal, BackspaceThenSEmptiesTheTable) {
  term().keys({kEsc, kBackspace, 's'}).check([](const rt::Screen& s) {
    EXPECT_EQ(cells(s, 21, 64, 78), std::string(15, ' '));
    EXPECT_EQ(cells(s, 5, 34, 43), "      0.00");
  });
  term().keys({kEsc});
  run();
  EXPECT_TRUE(items_in_file().empty());
}

}  // namespace
}  // namespace apptest
