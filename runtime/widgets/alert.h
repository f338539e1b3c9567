// The message box: a framed message centred on the screen with a row of buttons,
// answered from the keyboard queue (or a click) and taken away again, leaving the
// screen and the cursor as they were. The error handler asks its questions with it too.
#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Shows `message` (";" breaks lines) with `buttons` (empty texts left out; "Ok"
// when none remain) and waits without limit for a choice. `colors` is "box" or
// "box,selected" as colour pairs; by default "W+/R" and "W+/B". Returns the
// position (from 1) of the chosen button among those shown, 0 after Esc or when
// no terminal can answer. LASTKEY is the key that closed the box.
int ALERT(std::string_view message, const std::vector<std::string>& buttons = {},
          std::optional<std::string_view> colors = std::nullopt,
          std::source_location where = std::source_location::current());

}  // namespace rt
