// A terminal type's description as the terminfo database holds it, read
// without a terminal: what the tests send for each key and what each type may
// be sent.
#pragma once

#include <map>
#include <string>

namespace terminals {

struct TerminfoEntry {
  std::map<std::string, std::string> strings;  // capability name -> string
  int colors = 0;                              // -1 and absent read as 0

  // The string, or "" when the entry has none.
  std::string get(const std::string& name) const;
  bool has(const std::string& name) const { return !get(name).empty(); }
};

// The entry of `type`: its colours and the strings of the keys, modes and
// attributes the tests look at (the extended key names too).
// Throws std::runtime_error when the database has no such type.
TerminfoEntry read_terminfo(const std::string& type);

}  // namespace terminals
