// Reading what a window shows on the (Xvfb) screen, for rendering checks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harbex_test {

// The screen's colour at the client point (x, y) of the window, as 0xRRGGBB.
COLORREF ScreenPixel(HWND window, int x, int y);

// Writes what the window shows on the screen as a 32-bit BMP file; false when it cannot be captured or written.
// The fourth byte of each pixel is the window's alpha where the window is layered (its shadow or rounded corners
// stay see-through in the file) and opaque otherwise.
bool SaveWindowScreenshot(HWND window, const std::wstring& path);

// What the screen showed in a rectangle, read at once.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<DWORD> pixels;  // rows from the top, 0xAARRGGBB with the alpha made opaque

  // The colour at (x, y) as 0xRRGGBB; CLR_INVALID outside the image.
  COLORREF At(int x, int y) const;
};

// The screen under the window's whole rectangle (its frame too, where one is drawn); false when it cannot be
// read.
bool CaptureWindowArea(HWND window, ScreenImage& image);

// The screen under the window's client area; false when it cannot be read. Without a window manager this is
// all that shows of a window with a caption: nobody draws its frame.
bool CaptureClientArea(HWND window, ScreenImage& image);

// Writes the image as a 32-bit BMP file; false when it cannot be written.
bool SaveScreenImage(const ScreenImage& image, const std::wstring& path);

}  // namespace harbex_test
