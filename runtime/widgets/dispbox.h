// Frames drawn on the screen buffer.
#pragma once

#include <string_view>

#include "runtime/console/screen.h"

namespace rt {

// Single-line and double-line frames, eight code page 437 bytes each: the corners
// and sides clockwise from the top left (top-left, top, top-right, right,
// bottom-right, bottom, bottom-left, left).
inline constexpr std::string_view kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

// Draws `frame` on the outermost rows and columns of the rectangle in `attr`;
// a ninth byte, when present, fills the inside.
void draw_frame(int top, int left, int bottom, int right, std::string_view frame, Attr attr);

// DISPBOX with a frame type (1 single, 2 double) in the current standard colour.
void DISPBOX(int top, int left, int bottom, int right, int frame_type);

}  // namespace rt
