// Drives the real program through a short order in a 25x80 pseudo-terminal and
// writes three of its screens, each checked first, as cell dumps (glyph, palette
// colours, cursor) that tools/render_screen.py turns into the README's pictures,
// and the order's table, which tools/screenshot.sh exports as an order sheet.
//
//   screenshot_capture PROGRAM EMPTY_TABLE OUT_DIR   ->
//   OUT_DIR/{grid,entry,confirm,catalog-entry,catalog-list}.cells,
//                                                      OUT_DIR/ITENS.dbf
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/key_bytes.h"
#include "tests/support/pty_session.h"

namespace {

namespace fs = std::filesystem;

using e2e::kCtrlPgUp, e2e::kDel, e2e::kDown, e2e::kEnter, e2e::kEsc, e2e::kInsert, e2e::kUp;
const std::string kF2 = "\x1bOQ";

// The order: the quantity typed in the entry form and the price typed in the
// correction box afterwards (the form itself only suggests a random price).
struct Item {
  const char* quantity;
  const char* price;
};
constexpr Item kOrder[] = {{"2", "12.50"}, {"10", "4.90"},   {"1", "129.00"},
                           {"3", "7.25"},  {"1", "1350.00"}, {"24", "0.85"}};

class Run {
 public:
  Run(const std::string& program, const fs::path& dir, std::vector<std::string> args = {})
      : session_(options(program, dir, std::move(args))) {}

  // Types `keys` and waits until the program has answered them.
  void type(const std::string& keys) {
    session_.send(keys);
    if (!session_.wait_ready(5000)) fail("the program did not wait for its next key");
  }
  void expect(std::string_view text) {
    if (!session_.wait_for_text(text, 5000)) fail("the screen does not show \"" + std::string(text) + "\"");
  }
  void expect_gone(std::string_view text) {
    if (session_.find_text(text)) fail("the screen still shows \"" + std::string(text) + "\"");
  }

  // One line "cells ROWS COLS", one "cursor ROW COL VISIBLE", then a line per
  // cell: row, column, code point, foreground, background, bold, reverse.
  void dump(const fs::path& path) const {
    std::ofstream out(path);
    out << "cells " << session_.rows() << ' ' << session_.cols() << '\n'
        << "cursor " << session_.cursor_row() << ' ' << session_.cursor_col() << ' '
        << (session_.cursor_visible() ? 1 : 0) << '\n';
    for (int r = 0; r < session_.rows(); ++r)
      for (int c = 0; c < session_.cols(); ++c) {
        e2e::CellInfo cell = session_.cell(r, c);
        out << r << ' ' << c << ' ' << static_cast<unsigned long>(cell.glyph) << ' ' << cell.fg << ' '
            << cell.bg << ' ' << (cell.bold ? 1 : 0) << ' ' << (cell.reverse ? 1 : 0) << '\n';
      }
    if (!out) fail("cannot write " + path.string());
  }

  int finish() {
    std::optional<int> code = session_.wait_exit(5000);
    if (!code) fail("the program did not end after Esc");
    return *code;
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(why + "\n" + session_.screen_text());
  }

 private:
  static e2e::Options options(const std::string& program, const fs::path& dir,
                              std::vector<std::string> args) {
    e2e::Options o;
    o.argv = {program};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = dir.string();
    return o;
  }
  e2e::PtySession session_;
};

void capture(const std::string& program, const fs::path& table, const fs::path& out) {
  // The order goes into a copy: the shipped table is never touched.
  fs::path scratch = fs::temp_directory_path() / ("pedido-screenshot-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{scratch};
  fs::copy_file(table, scratch / "ITENS.dbf");
  fs::create_directories(out);

  Run run(program, scratch);
  run.expect("Incluindo produto...");
  run.type("");
  int next_code = 1;
  for (const Item& item : kOrder) {
    run.type(kEnter);  // leaves the code field: the suggestion fills the form
    run.type(item.quantity);
    run.type(kEnter);  // stored; the form opens again with the next code
    const std::string code = std::to_string(++next_code);
    run.expect("Codigo:" + std::string(4 - code.size(), ' ') + code);
  }
  run.type(kEsc);

  run.type(kCtrlPgUp);
  for (size_t i = 0; i < std::size(kOrder); ++i) {
    run.type(kEnter);
    run.expect("Alterando QTD e Preco");
    run.type(kEnter);           // the quantity stays
    run.type(kOrder[i].price);  // typed full: the read ends and both are written
    run.expect_gone("Alterando QTD e Preco");
    if (i + 1 < std::size(kOrder)) run.type(kDown);
  }

  run.type(kCtrlPgUp);
  run.type(kDown);
  run.type(kDown);  // the highlight on the third item
  run.expect("R$   1.595,15");
  run.expect("<Insert>inclui");
  run.dump(out / "grid.cells");

  run.type(kInsert);
  run.expect("Incluindo produto...");
  run.type(kEnter);  // the suggestion for item 7; the cursor waits in the quantity
  run.expect("Produto 0000000007");
  run.dump(out / "entry.cells");
  run.type(kEsc);
  run.expect_gone("Incluindo produto...");

  run.type(kDel);
  run.expect("Cuidado !!! - Apagar produto ?");
  run.dump(out / "confirm.cells");
  run.type("n");
  run.expect_gone("Cuidado !!!");

  run.type(kEsc);
  if (int status = run.finish(); status != 0) run.fail("exit code " + std::to_string(status));
  fs::copy_file(scratch / "ITENS.dbf", out / "ITENS.dbf", fs::copy_options::overwrite_existing);

  // The same order with a bakery's own products: a code looked up, and the
  // F2 list narrowed by "pao". Nothing is stored.
  std::ofstream(scratch / "produtos.csv") << "C\xC3\xB3"
                                             "digo;Descri\xC3\xA7\xC3\xA3o;Pre\xC3\xA7o\n"
                                             "101;P\xC3\xA3o franc\xC3\xAAs;0,75\n"
                                             "102;P\xC3\xA3o de queijo;3,50\n"
                                             "103;P\xC3\xA3o integral;9,90\n"
                                             "201;Caf\xC3\xA9 torrado 500 g;18,90\n"
                                             "202;Caf\xC3\xA9 expresso;4,50\n"
                                             "301;A\xC3\xA7\xC3\xBA"
                                             "car refinado 1 kg;4,99\n"
                                             "302;Manteiga com sal;11,49\n"
                                             "401;Leite integral 1 l;5,29\n";
  Run products(program, scratch, {"--codepage=850", "--catalog=produtos.csv"});
  products.expect("<F2> lista de produtos");
  products.type("");
  products.type("201" + kEnter);
  products.expect("Caf\u00E9 torrado 500 g");
  products.dump(out / "catalog-entry.cells");
  products.type(kUp);
  products.type(kUp);  // back over price and description to the code
  products.type(kF2);
  products.expect("Leite integral");
  products.type("pao");
  products.expect_gone("Leite integral");
  products.dump(out / "catalog-list.cells");
  products.type(kEsc);
  products.type(kEsc);
  products.type(kEsc);
  if (int status = products.finish(); status != 0) products.fail("exit code " + std::to_string(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PROGRAM EMPTY_TABLE OUT_DIR\n", argv[0]);
    return 2;
  }
  try {
    capture(fs::absolute(argv[1]).string(), argv[2], argv[3]);  // the program starts in the scratch directory
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screenshot_capture: %s\n", e.what());
    return 1;
  }
  return 0;
}
