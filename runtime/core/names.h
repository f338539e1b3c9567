// Names of variables and routines compare without regard to case and ignore the
// blanks around them, as the application's language does.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// The canonical form of a name: surrounding blanks dropped, letters in capitals.
std::string canonical_name(std::string_view name);

}  // namespace rt
