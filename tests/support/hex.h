// Bytes as the tests compare them with what a Python reader prints: lower-case
// hex, two digits a byte, as bytes.hex() writes them.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

inline std::string hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

}  // namespace testsupport
