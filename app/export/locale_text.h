// Text in the charset of the user's locale (LC_CTYPE), for output meant to be
// read or printed as it is: UTF-8 where the locale is UTF-8, else each
// character converted by the C library, or an ASCII stand-in where the
// charset has no such character.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace pedido::exports {

class LocaleText {
 public:
  // REQUIRES: setlocale has been called (main does it first).
  LocaleText();
  ~LocaleText();
  LocaleText(const LocaleText&) = delete;
  LocaleText& operator=(const LocaleText&) = delete;

  // `text` in the locale's charset.
  std::string encode(std::u32string_view text);

 private:
  const std::string& encoded(char32_t c);

  bool utf8_ = true;
  void* converter_ = nullptr;  // iconv_t from UTF-8, when the charset is another
  std::unordered_map<char32_t, std::string> cache_;
};

}  // namespace pedido::exports
