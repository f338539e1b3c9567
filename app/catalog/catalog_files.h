// Reading a catalogue file. Two kinds are read, told apart by their bytes (a
// dBASE III header) or a name ending in .dbf:
//   CSV  UTF-8 (a byte order mark allowed) or, when not valid UTF-8, Windows-1252;
//        fields per RFC 4180, separated by ',' or ';' (whichever splits the
//        heading into the columns); the heading names COD (or CODIGO),
//        DESCRICAO and PRECO in any order, case and accents ignored, other
//        columns ignored; a row of empty fields is skipped. A price with one
//        comma and no point, or a point before a comma, has a decimal comma.
//   DBF  a dBASE III table read by the program's own driver, fields COD (N),
//        DESCRICAO (C) and PRECO (N); marked records are not products; the text
//        is in the code page of the run.
// Codes are whole numbers from 1 to 9999, prices numbers from 0 to 999,999.99
// with at most two decimals. A CSV's descriptions become the table's code page,
// a letter it lacks its unaccented letter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/catalog/catalog.h"

namespace pedido::catalog {

// What is wrong with a catalogue, and where: the line of a CSV file (where the
// row starts), the record number of a DBF table, 1 for the heading or the
// header, 0 when the file could not be read at all.
struct Problem {
  int line = 0;
  std::string what;
};

struct Reading {
  // Null when the file is not a catalogue at all (missing, unreadable, neither
  // CSV nor DBF, no usable heading); the problems then hold why.
  std::unique_ptr<Catalog> catalog;
  std::vector<Problem> problems;  // in file order
};

// Reads the catalogue at `path`. With `every_problem` false the reading stops
// at the first problem (the editor refuses the file); with it true it goes on
// and leaves out the rows that have one (--check counts them all).
Reading read_catalog(const std::string& path, rt::CodePage page, bool every_problem);

// "FILE:LINE: what" (or "FILE: what" without a line), `name` as the user gave it.
std::string problem_line(const std::string& name, const Problem& problem);

// The parts of the CSV reading, for the tests and the benchmark.
namespace csv {
// Whether `bytes` is well-formed UTF-8 throughout.
bool valid_utf8(std::string_view bytes);
// The length of the longest well-formed UTF-8 start of `bytes`.
size_t valid_utf8_prefix(std::string_view bytes);
// A price field as cents: false when it is not a number from 0 to
// 999,999.99 with at most two decimals, `why` then saying what is wrong.
bool price_cents(std::string_view text, int64_t& cents, std::string& why);
// A code field: false when it is not a whole number from 1 to 9999.
bool code_number(std::string_view text, int& code);
}  // namespace csv

}  // namespace pedido::catalog
