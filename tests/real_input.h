// Input through the system's input queue, as a hand would give it (the cursor moves and the window under it
// gets the click), for the tests that must see what a real click does.
#pragma once

#include <windows.h>

namespace harbex_test {

// Moves the cursor to the screen point and presses and releases the left button there.
void ClickAtScreen(POINT point);

}  // namespace harbex_test
