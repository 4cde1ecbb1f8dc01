// Reading what a window shows on the (Xvfb) screen, for rendering checks.
#pragma once

#include <windows.h>

#include <string>

namespace harbex_test {

// The screen's colour at the client point (x, y) of the window, as 0xRRGGBB.
COLORREF ScreenPixel(HWND window, int x, int y);

// Writes what the window shows on the screen as a 32-bit BMP file; false when it cannot be captured or written.
bool SaveWindowScreenshot(HWND window, const std::wstring& path);

}  // namespace harbex_test
