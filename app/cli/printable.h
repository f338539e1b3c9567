// Names from outside (a DIRECTORY, an --output file, an option as typed) as
// they may appear in a message on a terminal: a byte that would act on the
// terminal or break the line instead of showing is written as \xNN, a
// character that would reorder the line as \uNNNN.
#pragma once

#include <string>
#include <string_view>

namespace pedido::cli {

// `bytes` with every control character (C0, DEL, C1) and every byte that is
// not part of well-formed UTF-8 as \xNN, and every bidirectional control
// (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) as \uNNNN;
// printable ASCII and UTF-8 letters ("São Paulo") stay as they are.
std::string printable(std::string_view bytes);

}  // namespace pedido::cli
