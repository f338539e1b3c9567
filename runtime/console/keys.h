// Key codes as the runtime numbers them. Control keys share codes with
// their control characters (Ctrl+W and Ctrl+End are both 23, Backspace is 8).
#pragma once

namespace rt::key {

constexpr int kHome = 1, kCtrlRight = 2, kPgDn = 3, kRight = 4, kUp = 5, kEnd = 6, kDel = 7, kBackspace = 8,
              kTab = 9, kEnter = 13, kPgUp = 18, kLeft = 19, kCtrlT = 20, kCtrlU = 21, kInsert = 22,
              kCtrlEnd = 23, kCtrlW = 23, kDown = 24, kCtrlY = 25, kCtrlLeft = 26, kEsc = 27, kF1 = 28,
              kCtrlHome = 29, kCtrlPgDn = 30, kCtrlPgUp = 31, kSpace = 32, kCtrlBackspace = 127,
              kShiftTab = 271;
// The function keys after F1 have negative codes, F2 -1.
constexpr int kF2 = -1;

// Mouse: the left button pressed; the position comes with the event.
constexpr int kLeftButtonDown = 1002;

constexpr bool is_mouse(int code) { return code >= 1001 && code <= 1010; }

}  // namespace rt::key
