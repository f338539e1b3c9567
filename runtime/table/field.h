// A field of a table as the runtime sees it: name, type, width and decimals.
// Shared by the file layout, the table and the work-area functions.
#pragma once

#include <string>

namespace rt {

// Field types of the table format.
enum class FieldType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

struct FieldInfo {
  std::string name;  // in capitals
  FieldType type = FieldType::Character;
  int width = 0;
  int decimals = 0;
};

}  // namespace rt
