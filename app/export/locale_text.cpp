// Text in the locale's charset (locale_text.h): UTF-8 as it is, else converted
// one character at a time through iconv, with the conversions cached.
#include "app/export/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "runtime/console/code_page.h"
#include "runtime/console/cp437.h"

namespace pedido::exports {

LocaleText::LocaleText() {
  const char* charset = nl_langinfo(CODESET);
  utf8_ = std::strcmp(charset, "UTF-8") == 0;
  if (!utf8_) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    // iconv_open reports failure as -1, not null. Leaving converter_ null then sends every
    // character to the ASCII fallback in encoded() and gives the destructor nothing to close.
    if (cd != reinterpret_cast<iconv_t>(-1)) converter_ = cd;
  }
}

LocaleText::~LocaleText() {
  if (converter_) iconv_close(static_cast<iconv_t>(converter_));
}

// The entry is created empty and filled before returning, so each character is converted once. The
// reference stays valid as the cache grows, because unordered_map does not move its elements.
const std::string& LocaleText::encoded(char32_t c) {
  auto [it, fresh] = cache_.try_emplace(c);
  if (!fresh) return it->second;
  std::string utf8 = rt::utf8_encode(c);
  if (converter_) {
    char out[16];
    char* in_p = utf8.data();
    size_t in_left = utf8.size();
    char* out_p = out;
    size_t out_left = sizeof out;
    // Resets the shared converter, so that a conversion that failed midway cannot affect this one.
    iconv(static_cast<iconv_t>(converter_), nullptr, nullptr, nullptr, nullptr);
    if (iconv(static_cast<iconv_t>(converter_), &in_p, &in_left, &out_p, &out_left) !=
            static_cast<size_t>(-1) &&
        iconv(static_cast<iconv_t>(converter_), nullptr, nullptr, &out_p, &out_left) !=
            static_cast<size_t>(-1)) {
      it->second.assign(out, static_cast<size_t>(out_p - out));
      return it->second;
    }
  }
  it->second = c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(1, rt::ascii_stand_in(c));
  return it->second;
}

std::string LocaleText::encode(std::u32string_view text) {
  std::string out;
  if (utf8_) {
    for (char32_t c : text) out += rt::utf8_encode(c);
  } else {
    for (char32_t c : text) out += encoded(c);
  }
  return out;
}

}  // namespace pedido::exports
