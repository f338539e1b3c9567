// Names compared as the application's language compares them (names.h):
// upper case, surrounding blanks cut.
#include "runtime/core/names.h"

#include <cctype>

namespace rt {

std::string canonical_name(std::string_view name) {
  size_t begin = 0, end = name.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(name[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(name[end - 1]))) --end;
  std::string out(name.substr(begin, end - begin));
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace rt
