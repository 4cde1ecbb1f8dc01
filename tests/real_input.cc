/*
 * Moves the cursor, then queues press and release in one SendInput call, so no other input
 * separates them.
 */
#include "tests/real_input.h"

namespace harbex_test {

void ClickAtScreen(POINT point) {
  SetCursorPos(point.x, point.y);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
}

}  // namespace harbex_test
