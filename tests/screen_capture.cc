/*
 * Copies screen rectangles into memory and writes them as bitmap files. The window functions work
 * out a rectangle in screen coordinates and pass it to CaptureScreen, which fills a ScreenImage
 * from the top row down; SaveScreenImage writes those pixels unchanged. As the source is the
 * screen and not the window, whatever covers the window is captured with it.
 */
#include "tests/screen_capture.h"

#include "tests/test_support.h"

namespace harbex_test {
namespace {

// Reads the screen rectangle into image; alpha_from_screen keeps the fourth byte as the screen gave it,
// otherwise it is made opaque.
bool CaptureScreen(const RECT& r, bool alpha_from_screen, ScreenImage& image) {
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // The negative height makes row 0 the top one, the order ScreenImage::At and SaveScreenImage
  // count on.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool captured = false;
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    captured = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != FALSE;
    // GDI may batch its calls, so the copy has to be finished before bits is read directly.
    GdiFlush();
    const DWORD* first = static_cast<const DWORD*>(bits);
    image.width = width;
    image.height = height;
    // Rows of 32-bit pixels need no padding, so the bitmap is one run of width * height values.
    image.pixels.assign(first, first + static_cast<size_t>(width) * height);
    // What GDI draws into an ordinary window reads back with a fourth byte of 0 and a blended icon with 0xFF:
    // taken as alpha, viewers would show its text, lines and fills as holes.
    if (!alpha_from_screen) {
      for (DWORD& pixel : image.pixels) pixel |= 0xFF000000;
    }
    // A bitmap still selected into a device context cannot be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return captured;
}

}  // namespace

// GetPixel gives 0x00BBGGRR, so red and blue change places: pure red comes as 0x0000FF and leaves
// as 0xFF0000.
COLORREF ScreenPixel(HWND window, int x, int y) {
  POINT point = {x, y};
  ClientToScreen(window, &point);
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  return RGB(GetBValue(c), GetGValue(c), GetRValue(c));
}

bool SaveWindowScreenshot(HWND window, const std::wstring& path) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  // Only a layered window's pixels carry alpha.
  const bool layered = (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  ScreenImage image;
  return CaptureScreen(r, layered, image) && SaveScreenImage(image, path);
}

COLORREF ScreenImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  // In an image 10 wide, (3, 2) is pixel 2 * 10 + 3 = 23; the mask drops the alpha byte.
  return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
}

bool CaptureWindowArea(HWND window, ScreenImage& image) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  return CaptureScreen(r, false, image);
}

bool CaptureClientArea(HWND window, ScreenImage& image) {
  RECT r;
  if (!GetClientRect(window, &r)) return false;
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return CaptureScreen(r, false, image);
}

bool SaveScreenImage(const ScreenImage& image, const std::wstring& path) {
  BITMAPFILEHEADER header = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = image.width;
  info.biHeight = -image.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  const size_t size = image.pixels.size() * sizeof(DWORD);
  // The pixels follow headers of 14 + 40 = 54 bytes; a 2 by 2 image adds 16, making bfSize 70.
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof(header) + sizeof(info);
  header.bfSize = static_cast<DWORD>(header.bfOffBits + size);
  std::string file(reinterpret_cast<const char*>(&header), sizeof(header));
  file.append(reinterpret_cast<const char*>(&info), sizeof(info));
  file.append(reinterpret_cast<const char*>(image.pixels.data()), size);
  return WriteFileBytes(path, file);
}

}  // namespace harbex_test
