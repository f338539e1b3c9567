// The catalogue on the command line: loaded for the editor, refused at its
// first problem, and checked whole by --check --catalog.
#include <cstdio>

#include "app/catalog/catalog_files.h"
#include "app/cli/commands.h"
#include "app/cli/printable.h"
#include "app/i18n.h"
#include "runtime/console/code_page.h"

namespace pedido::cli {

int check_catalog(const std::string& path, const std::string& name) {
  catalog::Reading reading = catalog::read_catalog(path, rt::text_code_page(), true);
  if (!reading.catalog) {
    for (const catalog::Problem& p : reading.problems) complain(catalog::problem_line(name, p));
    return 2;
  }
  for (const catalog::Problem& p : reading.problems)
    std::printf("%s\n", printable(catalog::problem_line(name, p)).c_str());
  const size_t n = reading.catalog->size(), k = reading.problems.size();
  // TRANSLATORS: the last line of --check --catalog, "products.csv: 12 products, 1 problem".
  std::printf(_("%s: %s, %s\n"), printable(name).c_str(),
              text_format(ngettext("%zu product", "%zu products", n), n).c_str(),
              text_format(ngettext("%zu problem", "%zu problems", k), k).c_str());
  return finish_output(stdout) && k == 0 ? 0 : 1;
}

bool load_editor_catalog(const std::string& path, const std::string& name) {
  catalog::Reading reading = catalog::read_catalog(path, rt::text_code_page(), false);
  if (!reading.catalog || !reading.problems.empty()) {
    complain(catalog::problem_line(name, reading.problems.front()));
    return false;
  }
  catalog::use_catalog(std::move(reading.catalog));
  return true;
}

}  // namespace pedido::cli
