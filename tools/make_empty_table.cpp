// Writes the empty item table that ships beside the program (data/ITENS.dbf),
// through the table driver itself, so the shipped file is what the driver makes.
//   make_empty_table PATH
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/process/runtime.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
    return 2;
  }
  rt::Runtime runtime;
  const std::string path = argv[1];
  const std::vector<rt::FieldInfo> fields = {
      {"COD", rt::FieldType::Numeric, 4, 0},   {"DESCRICAO", rt::FieldType::Character, 20, 0},
      {"PRECO", rt::FieldType::Numeric, 9, 2}, {"QTD", rt::FieldType::Numeric, 3, 0},
      {"DATA", rt::FieldType::Date, 8, 0},
  };
  rt::OpenedFile opened = rt::create_posix_file(path);
  if (!opened.file) {
    std::fprintf(stderr, "%s: cannot create (errno %d%s)\n", path.c_str(), opened.error,
                 opened.in_use ? ", in use" : "");
    return 1;
  }
  if (rt::Failure f = rt::Table::create(*opened.file, fields, path)) {
    std::fprintf(stderr, "%s\n", rt::error_message(*f).c_str());
    return 1;
  }
  return 0;
}
