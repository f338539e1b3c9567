// The command line's messages in the user's language (GNU gettext, text domain
// "pedido"). _() marks and translates a message, N_() only marks one that is
// translated later, where it is used; ngettext() picks the form for a count.
// Messages meant for machines (CSV, JSON, the numbers of --check) and the
// screen's texts are never passed through here.
#pragma once

#include <libintl.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#define _(message) ::gettext(message)
#define N_(message) message

namespace pedido {

// The text domain of the program's messages.
inline constexpr const char* kTextDomain = "pedido";

// printf into a string, for translated formats whose arguments the translator
// may reorder (%1$s).
[[gnu::format(printf, 1, 2)]] inline std::string text_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

}  // namespace pedido
