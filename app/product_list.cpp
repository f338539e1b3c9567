// The F2 list: a double frame over the grid's rows in the program's colours
// (the grid's standard colour, the highlight in its enhanced colour), a line
// per product with its code, description and price as the entry form shows
// them, and the typed text on the bottom edge.
#include "app/product_list.h"

#include <algorithm>
#include <string>

#include "app/catalog/product_filter.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/variables.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/dispbox.h"

namespace pedido {

namespace {

struct Box {
  int top, left, bottom, right;
  int description;  // columns given to the description
  int lines() const { return bottom - top - 1; }
};

Box box_for(int description_width) {
  // Code, description and price as the form lays them out, a blank between
  // them and at either side, within the grid's rows and the screen's width.
  Box b{};
  b.top = 3;
  b.bottom = static_cast<int>(rt::variable("LF").num());
  const int screen = rt::MAXCOL() + 1;
  b.description = std::clamp(description_width, 10, std::max(screen - 24, 10));
  const int width = b.description + 22;
  b.left = std::max((screen - width) / 2, 0);
  b.right = b.left + width - 1;
  return b;
}

void draw(const Box& box, const catalog::Catalog& products, const catalog::ProductFilter& filter) {
  const rt::ColorSetting& colors = rt::console().colors;
  const rt::Attr normal = colors[0], high = colors[1];
  rt::draw_frame(box.top, box.left, box.bottom, box.right, std::string(rt::kFrameDouble) + ' ', normal);
  const auto& matches = filter.matches();
  for (int line = 0; line < box.lines(); ++line) {
    const size_t at = static_cast<size_t>(filter.top() + line);
    if (at >= matches.size()) break;
    const catalog::Product& p = products.products()[matches[at]];
    const rt::Attr attr = static_cast<int>(at) == filter.selection() ? high : normal;
    const int row = box.top + 1 + line;
    int col = box.left + 1;
    rt::DISPOUTAT(row, col, " " + rt::PADL(std::to_string(p.code), 4) + "  ", attr);
    col += 7;
    rt::DISPOUTAT(row, col, rt::PADR(products.description(p), box.description), attr, rt::Glyphs::kTable);
    col += box.description;
    rt::DISPOUTAT(row, col, "  " + rt::TRANSFORM(rt::Value(catalog::Catalog::price(p)), "999,999.99") + " ",
                  attr);
  }
  if (!filter.typed().empty()) {
    const int room = box.right - box.left - 5;
    std::string shown = filter.typed();
    if (static_cast<int>(shown.size()) > room) shown = shown.substr(shown.size() - static_cast<size_t>(room));
    rt::DISPOUTAT(box.bottom, box.left + 2, " " + shown + " ", normal);
  }
}

}  // namespace

std::optional<int> pick_product(const catalog::Catalog& products, int description_width) {
  const Box box = box_for(description_width);
  const rt::Screen under = rt::console().screen;
  rt::SETCURSOR(rt::kCursorNone);
  catalog::ProductFilter filter(products, box.lines());
  std::optional<int> chosen;
  for (bool open = true; open;) {
    draw(box, products, filter);
    const int key = rt::INKEY(0);
    switch (key) {
      case rt::key::kUp:
        filter.move(-1);
        break;
      case rt::key::kDown:
        filter.move(1);
        break;
      case rt::key::kPgUp:
        filter.page_up();
        break;
      case rt::key::kPgDn:
        filter.page_down();
        break;
      case rt::key::kHome:
      case rt::key::kCtrlHome:
        filter.home();
        break;
      case rt::key::kEnd:
      case rt::key::kCtrlEnd:
        filter.end();
        break;
      case rt::key::kBackspace:
        filter.erase();
        break;
      case rt::key::kEnter:
        if (const catalog::Product* p = filter.selected()) {
          chosen = p->code;
          open = false;
        }
        break;
      case rt::key::kEsc:
        open = false;
        break;
      default:
        if (key >= 32 && key <= 255) filter.type(static_cast<uint8_t>(key));
    }
  }
  rt::console().screen = under;
  return chosen;
}

}  // namespace pedido
