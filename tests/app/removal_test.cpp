// Removal of one item and of all items, with their confirmation boxes.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/console/keys.h"
#include "runtime/table/file.h"
#include "runtime/text/strings.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using namespace rt::key;

// The box and the highlight share one attribute, so the checks tell them apart by position: the
// highlight on row 6 or 7, the boxes from row 10 down.
constexpr rt::Attr kBoxColour = rt::make_attr(15, 4);
constexpr rt::Attr kSelected = rt::make_attr(15, 1);
constexpr rt::Attr kHighlight = rt::make_attr(15, 4);

// Binary mode keeps every byte, the 0x1A end mark included; a file that cannot be opened gives an
// empty string.
std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// Appends an item to the file as another program would, ignoring the lock:
// over the end mark, which it puts back after the record.
void append_behind(const std::filesystem::path& file, int cod, const char* description, double price,
                   int quantity) {
  std::string bytes = read_bytes(file);
  if (!bytes.empty() && bytes.back() == '\x1a') bytes.pop_back();
  char record[64];
  // One record is 1 + 4 + 20 + 9 + 3 + 8 = 45 bytes, led by the blank of a live item. A
  // description over 20 characters is not cut and would shift the later fields.
  std::snprintf(record, sizeof record, " %4d%-20s%9.2f%3d%s", cod, description, price, quantity, "20240510");
  write_bytes(file, bytes + record + '\x1a');
}

class Removal : public AppTest {
 protected:
  std::vector<std::string> files_in_directory() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path()))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, and the tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }
  void SetUp() override {
    AppTest::SetUp();
    // Price equals code and quantity is 1, so the total starts at 6,00; the items fill grid rows 5
    // to 7, the last one highlighted.
    store_items(
        {{1, "A", 1, 1, today(), false}, {2, "B", 2, 1, today(), false}, {3, "C", 3, 1, today(), false}});
  }
  // Read from the file, not the screen: a removed item stays in the list as true, while an emptied
  // table gives an empty vector.
  std::vector<bool> marks() {
    std::vector<bool> out;
    for (const Item& item : items_in_file()) out.push_back(item.deleted);
    return out;
  }
};

TEST_F(Removal, TheOneItemBoxAndItsGeometry) {
  // The first Esc in every script here closes the entry form the program opens with; the keys
  // after it reach the grid.
  term()
      .keys({kEsc, kDel})
      .check([](const rt::Screen& s) {
        // Frame and margins take 8 columns beyond the text: a question of 30 characters makes a
        // box 38 wide, centred from column 21 to 58.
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
        // A question of 38 characters widens the box to 46 columns; it is centred too, so the
        // buttons stay where they were.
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
    // An inner list must hold one or two keys: a third would not be typed, and an empty list would
    // be read out of range.
    if (burst.size() == 1) {
      term().keys({burst[0]});
    } else {
      term().burst({burst[0], burst[1]});
    }
  }
  // Checked before the closing Esc, while the grid is still up.
  term().check([&](const rt::Screen& s) { EXPECT_EQ(s.at(c.highlighted_row, 7).attr, kHighlight); });
  term().keys({kEsc});
  run();
  EXPECT_EQ(marks(), c.marks);
}

// Row 6 comes about in two ways: removing item 3, the last, makes the highlight fall back to item
// 2, while removing item 2 brings item 3 up under it. Row 7 means nothing was removed. Tab and
// Left both wrap round the two buttons, and a letter answers without Enter.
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
  // The removed records are still in the file, only marked, and the next code offered is 4, not 1.
  term().keys({kInsert}).check([](const rt::Screen& s) { EXPECT_EQ(cells(s, 21, 9, 12), "   4"); });
  term().keys({kEsc, kEsc});
  run();
  EXPECT_EQ(marks(), (std::vector<bool>{true, true, true}));
}

TEST_F(Removal, BackspaceThenSEmptiesTheTableAfterCopyingItBeside) {
  const std::filesystem::path table = dir_->path() / "ITENS.dbf", copy = dir_->path() / "ITENS.dbf~";
  const std::string before = read_bytes(table);
  // An older copy is put there first, so the test also shows that it is replaced.
  write_bytes(copy, "an older copy");
  term().keys({kEsc, kBackspace, 's'}).check([](const rt::Screen& s) {
    EXPECT_EQ(cells(s, 21, 64, 78), std::string(15, ' '));
    EXPECT_EQ(cells(s, 5, 34, 43), "      0.00");
  });
  term().keys({kEsc});
  run();
  // Unlike removal with Del, which marks records, this leaves none in the table, marked or not.
  EXPECT_TRUE(items_in_file().empty());
  EXPECT_EQ(read_bytes(copy), before);  // the order as it was: cp ITENS.dbf~ ITENS.dbf brings it back
  EXPECT_EQ(files_in_directory(), (std::vector<std::string>{"ITENS.dbf", "ITENS.dbf~"}));
}

// Where the copy cannot be written, nothing of it is left and the items are
// removed as without it, with no box of its own.
TEST_F(Removal, BackspaceThenSEmptiesTheTableWhenTheCopyCannotBeWritten) {
  // Only the opening of staged files is made to fail, as on a read-only file system; the table
  // itself is still emptied.
  rt::set_staged_file_opener([](const std::string&) { return rt::OpenedStagedFile{nullptr, EROFS}; });
  term().keys({kEsc, kBackspace, 's', kEsc});
  run();
  EXPECT_TRUE(errors().empty());
  EXPECT_TRUE(items_in_file().empty());
  EXPECT_EQ(files_in_directory(), (std::vector<std::string>{"ITENS.dbf"}));
}

// Another program appends an item while the box is up: confirming shows it in
// the grid and in the total, and asks again; only the second yes removes it.
TEST_F(Removal, ItemsAddedElsewhereMeanwhileAreShownAndTheBoxAsksAgain) {
  const std::filesystem::path table = dir_->path() / "ITENS.dbf";
  // The first check step only supplies the moment: the record is appended after the box is drawn
  // and before Enter answers it.
  term()
      .keys({kEsc, kBackspace})
      .check([&](const rt::Screen&) { append_behind(table, 9, "Outro programa", 5, 2); })
      .keys({kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 11, 21, 58), "Cuidado !!! Apagar todos os produtos ?");
        EXPECT_EQ(row(s, 24), rt::PADC("Zerar tudo", 80));
        // The grid moved on to the new item, on the highlight's row.
        EXPECT_EQ(cells(s, 5, 2, 7), "     2");
        EXPECT_EQ(cells(s, 7, 2, 7), "     9");
        // 1 + 2 + 3 plus 5 x 2 for the new item gives 16,00; item 1 still counts although it has
        // scrolled off the top.
        EXPECT_EQ(cells(s, 21, 64, 78), " R$      16,00 ");
      })
      .keys({'n'})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 7, 2, 7), "     9");
        EXPECT_EQ(s.at(7, 7).attr, kHighlight);
      })
      .keys({kBackspace, kEnter, kEsc});
  run();
  EXPECT_TRUE(items_in_file().empty());
  // 194 bytes of header, four records of 45 and the end mark make 375, so the copy holds the
  // appended item too.
  EXPECT_EQ(read_bytes(dir_->path() / "ITENS.dbf~").size(), 194u + 4 * 45 + 1);
}

}  // namespace
}  // namespace apptest
