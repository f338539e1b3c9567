// The table tests' fixture and the independent picture of an ITENS file
// against which the driver's bytes are compared.
#include "tests/table/table_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/table/file.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "tests/support/dbfread.h"

namespace tabletest {

// The two lists grow together here, so stacks[i] holds the routines active when errors[i] was
// raised. A test that installs its own handler replaces this one, and stacks then stays as it was.
void TableFixture::SetUp() {
  dir_ = std::make_unique<testsupport::TempDir>();
  rt::set_clock([] { return rt::make_date(kYear, kMonth, kDay); });
  rt::SET_DELETED(true);
  rt::set_error_handler([this](const rt::Error& e) {
    errors.push_back(e);
    stacks.push_back(rt::active_routines());
    // An exhausted list answers Default rather than Retry, so a lasting error cannot loop forever.
    if (answers.empty()) return rt::Recovery::Default;
    rt::Recovery r = answers.front();
    answers.pop_front();
    return r;
  });
}

void TableFixture::TearDown() {
  rt::close_all_quietly();  // the tables closed before their folder goes
  dir_.reset();
}

bool open_items() { return rt::DBUSEAREA(true, "", "ITENS", "", false, false); }

std::shared_ptr<rt::MemoryFile::State> use_memory_file(std::string bytes) {
  auto state = std::make_shared<rt::MemoryFile::State>();
  state->bytes = std::move(bytes);
  // The opener ignores path, access and sharing, so any table name opens these bytes. Each open
  // gets its own MemoryFile on the one shared state, so what is written outlasts a close and can
  // be opened again.
  rt::set_file_opener([state](const std::string&, rt::Access, rt::Sharing) {
    rt::OpenedFile opened;
    opened.file = std::make_unique<rt::MemoryFile>(state);
    return opened;
  });
  return state;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The min keeps an overlong text, already reported as a failure, from wrapping the unsigned
// subtraction into a huge padding. Width 3 turns "2" into two blanks and the digit; empty text
// gives a blank field.
std::string right(std::string_view text, size_t width) {
  EXPECT_LE(text.size(), width) << text;
  return std::string(width - std::min(width, text.size()), ' ') + std::string(text);
}

std::string left(std::string_view text, size_t width) {
  EXPECT_LE(text.size(), width) << text;
  return std::string(text) + std::string(width - std::min(width, text.size()), ' ');
}

// Lowest byte first: 194 in two bytes becomes C2 00.
void put_le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The result is 32 bytes: 11 for the NUL-padded name, 1 for the type, 4 zeros, the width at offset
// 16, the decimals at 17 and 14 zeros.
std::string descriptor(std::string_view name, char type, int width, int decimals) {
  std::string d(name);
  d.resize(11, '\0');
  d += type;
  d.append(4, '\0');
  d += static_cast<char>(width);
  d += static_cast<char>(decimals);
  d.append(14, '\0');
  return d;
}

}  // namespace

// The parts add up to 1 + 4 + 20 + 9 + 3 + 8 = 45 bytes, the record length items_file puts in the
// header.
std::string item(char mark, std::string_view cod, std::string_view description, std::string_view price,
                 std::string_view quantity, std::string_view date) {
  return std::string(1, mark) + right(cod, 4) + left(description, 20) + right(price, 9) + right(quantity, 3) +
         left(date, 8);
}

std::string blank_item() { return std::string(45, ' '); }

std::string items_file(const std::vector<std::string>& records, uint32_t count, int year, int month, int day,
                       bool end_mark) {
  std::string f;
  f += '\x03';
  f += static_cast<char>(year - 1900);
  f += static_cast<char>(month);
  f += static_cast<char>(day);
  // The count is written as given, not checked against records, so a test can picture a header
  // that disagrees with the data.
  put_le(f, count, 4);
  // 194 is 32 for the fixed part, 5 * 32 for the descriptors and 2 for the closing 0D 00.
  put_le(f, 194, 2);
  put_le(f, 45, 2);
  f.append(20, '\0');
  f += descriptor("COD", 'N', 4, 0);
  f += descriptor("DESCRICAO", 'C', 20, 0);
  f += descriptor("PRECO", 'N', 9, 2);
  f += descriptor("QTD", 'N', 3, 0);
  f += descriptor("DATA", 'D', 8, 0);
  f += '\x0D';
  f += '\0';
  for (const std::string& r : records) {
    EXPECT_EQ(r.size(), 45u);
    f += r;
  }
  if (end_mark) f += '\x1A';
  return f;
}

std::string start_file(const std::vector<std::string>& records) {
  return items_file(records, static_cast<uint32_t>(records.size()), kOldYear, kOldMonth, kOldDay);
}

std::string dbfread(const std::string& path) {
  testsupport::DbfreadView view = testsupport::dbfread(path);
  EXPECT_EQ(view.error, "");
  return view.error.empty() ? view.text() : std::string();
}

}  // namespace tabletest
