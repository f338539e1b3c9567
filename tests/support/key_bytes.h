// The bytes an xterm-type terminal sends for the keys the pty tests, the pty
// benchmark and the screenshot tool type (the program's key decoder takes these
// as well as the application-mode forms).
#pragma once

#include <string>

namespace e2e {

inline const std::string kEnter = "\r", kEsc = "\x1b", kBackspace = "\x7f";
inline const std::string kUp = "\x1b[A", kDown = "\x1b[B";
inline const std::string kInsert = "\x1b[2~", kDel = "\x1b[3~", kPgUp = "\x1b[5~", kPgDn = "\x1b[6~";
inline const std::string kCtrlPgUp = "\x1b[5;5~";

}  // namespace e2e
