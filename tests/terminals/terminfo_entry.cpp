// A terminal type's terminfo description read without a terminal
// (terminfo_entry.h): what the tests send for its keys.
#include "tests/terminals/terminfo_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

// Last: term.h defines a macro per capability name.
#include <curses.h>
#include <term.h>

namespace terminals {

std::string TerminfoEntry::get(const std::string& name) const {
  auto it = strings.find(name);
  return it == strings.end() ? std::string() : it->second;
}

namespace {
// The capabilities the tests look at: keys, modes, attributes, colours.
constexpr const char* kNames[] = {
    "kcuu1", "kcud1", "kcub1", "kcuf1", "khome", "kend",  "kich1", "kdch1", "knp",  "kpp",  "kbs",   "kf1",
    "kcbt",  "kent",  "kNXT5", "kPRV5", "kHOM5", "kEND5", "kLFT5", "kRIT5", "kfnd", "kslt", "kmous", "smkx",
    "rmkx",  "smcup", "rmcup", "clear", "cnorm", "civis", "cvvis", "sgr0",  "sgr",  "bold", "rev",   "smul",
    "blink", "dim",   "smso",  "setaf", "setab", "op",    "XM",    "smam",  "rmam", "is2",  "rs1",   "rs2",
};
}  // namespace

TerminfoEntry read_terminfo(const std::string& type) {
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int status = 0;
  TERMINAL* saved = cur_term;
  // Given a status pointer, setupterm returns an error instead of printing a message and ending
  // the process.
  if (setupterm(type.c_str(), fd, &status) != OK || status != 1) {
    ::close(fd);
    throw std::runtime_error("no terminfo entry for " + type);
  }
  TerminfoEntry entry;
  for (const char* name : kNames) {
    const char* s = tigetstr(name);
    // tigetstr gives null for an absent string and -1 for a name that is no string capability.
    if (s && s != reinterpret_cast<const char*>(-1) && *s) entry.strings[name] = s;
  }
  entry.colors = std::max(tigetnum("colors"), 0);
  // Freed before the restore: the other way round, the saved terminal would be deleted.
  del_curterm(cur_term);
  cur_term = saved;
  ::close(fd);
  return entry;
}

}  // namespace terminals
