// DISPBOX (dispbox.h): a frame of single or double lines, or of the given
// characters, drawn into the screen buffer.
#include "runtime/widgets/dispbox.h"

#include "runtime/console/console.h"

namespace rt {

// Draws a box into the screen buffer's cells: the optional filling first, then the sides, then the
// corners, skipping cells off the screen. DISPBOX picks one of the two line frames and passes it
// on in the standard colour. A frame under eight bytes or a reversed rectangle draws nothing.
void draw_frame(int top, int left, int bottom, int right, std::string_view frame, Attr attr) {
  if (frame.size() < 8 || top > bottom || left > right) return;
  Screen& s = console().screen;
  auto put = [&](int r, int c, char ch) {
    if (s.contains(r, c)) s.at(r, c) = Cell{static_cast<uint8_t>(ch), attr};
  };
  if (frame.size() > 8)
    s.fill(top + 1, left + 1, bottom - 1, right - 1, static_cast<uint8_t>(frame[8]), attr);
  for (int c = left + 1; c < right; ++c) {
    put(top, c, frame[1]);
    put(bottom, c, frame[5]);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(r, left, frame[7]);
    put(r, right, frame[3]);
  }
  put(top, left, frame[0]);
  put(top, right, frame[2]);
  // In a box one row high, the bottom corners replace the top ones.
  put(bottom, right, frame[4]);
  put(bottom, left, frame[6]);
}

void DISPBOX(int top, int left, int bottom, int right, int frame_type) {
  // Every type other than 2 gives single lines.
  std::string_view frame = frame_type == 2 ? kFrameDouble : kFrameSingle;
  draw_frame(top, left, bottom, right, frame, console().colors[kStandard]);
}

}  // namespace rt
